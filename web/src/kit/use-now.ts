// The current time as ISO text, renewed on a timer and whenever the window comes back.
import { useEffect, useState } from 'react';

export const NOW_REFRESH_MS = 30_000;

export function useNow(): string {
  const [now, setNow] = useState(() => new Date().toISOString());
  useEffect(() => {
    const renew = () => setNow(new Date().toISOString());
    const timer = setInterval(renew, NOW_REFRESH_MS);
    window.addEventListener('focus', renew);
    document.addEventListener('visibilitychange', renew);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', renew);
      document.removeEventListener('visibilitychange', renew);
    };
  }, []);
  return now;
}
