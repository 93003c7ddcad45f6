// The current time as ISO text, renewed on a timer and whenever the window comes back.
import { useEffect, useState } from 'react';

export const NOW_REFRESH_MS = 30_000;

/**
 * A renewal redraws every screen that shows the time (due texts, overdue marks, clocks), so while
 * the window is hidden there is none; showing it renews at once and starts the timer again.
 */
export function useNow(): string {
  const [now, setNow] = useState(() => new Date().toISOString());
  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | undefined;
    const renew = () => setNow(new Date().toISOString());
    const run = () => {
      if (timer !== undefined) clearInterval(timer);
      timer =
        document.visibilityState === 'hidden' ? undefined : setInterval(renew, NOW_REFRESH_MS);
    };
    const onVisibility = () => {
      if (document.visibilityState !== 'hidden') renew();
      run();
    };
    run();
    window.addEventListener('focus', renew);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      if (timer !== undefined) clearInterval(timer);
      window.removeEventListener('focus', renew);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, []);
  return now;
}
