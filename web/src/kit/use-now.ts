// The current time as ISO text, renewed as each minute begins and whenever the window comes back.
import { useEffect, useState } from 'react';

const MINUTE_MS = 60_000;

/**
 * Milliseconds from `now` to just past the next minute: what is shown of the time (due texts,
 * overdue marks, clocks) changes no more often than that. A renewal redraws every screen that
 * shows the time, so while the window is hidden there is none until it is shown again.
 */
export function untilNextMinute(now: number): number {
  return MINUTE_MS - (now % MINUTE_MS) + 5;
}

export function useNow(): string {
  const [now, setNow] = useState(() => new Date().toISOString());
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      if (document.visibilityState === 'hidden') return;
      timer = setTimeout(renew, untilNextMinute(Date.now()));
    };
    const renew = () => {
      setNow(new Date().toISOString());
      schedule();
    };
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') schedule();
      else renew();
    };
    schedule();
    window.addEventListener('focus', renew);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      if (timer !== undefined) clearTimeout(timer);
      window.removeEventListener('focus', renew);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, []);
  return now;
}
