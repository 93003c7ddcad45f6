// Whether a click on a notification brings Talvor back: asked of the desktop each time the
// settings open, since some notification servers take no actions at all.
import { useEffect, useState } from 'react';
import { notifications } from '../store/bridge';

/** null until the desktop answers, or when it cannot tell. */
export function useNotificationClicks(open: boolean): boolean | null {
  const [clicks, setClicks] = useState<boolean | null>(null);
  useEffect(() => {
    if (!open) return;
    let current = true;
    notifications.actionsAvailable().then(
      (available) => {
        if (current) setClicks(available === true);
      },
      () => {
        if (current) setClicks(null);
      },
    );
    return () => {
      current = false;
    };
  }, [open]);
  return clicks;
}
