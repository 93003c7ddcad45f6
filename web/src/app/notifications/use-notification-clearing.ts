// Clearing notifications from the centre: the confirmation asked first, one clearing at a time,
// and the error with the ids to retry. What a clearing answers after the panel opened or closed
// since it began is dropped: it belongs to an earlier look at the list.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { useLanguage } from '../../i18n/language';
import { userMessage } from '../../kit/user-message';
import type { NotificationItem } from './notification-items';

export interface NotificationClearing {
  /** The items the open confirmation would clear, or null while none is asked. */
  confirmation: readonly NotificationItem[] | null;
  ask: (items: readonly NotificationItem[]) => void;
  cancel: () => void;
  clear: (ids: readonly string[]) => Promise<void>;
  /** Clears again the ids whose clearing failed last. */
  retry: () => void;
  busy: boolean;
  error: string;
}

export function useNotificationClearing(
  isOpen: boolean,
  onDismissItems: (ids: string[]) => Promise<void>,
  /** Takes the focus once a clearing is done, away from the rows that went. */
  focusAfter: RefObject<HTMLElement | null>,
): NotificationClearing {
  const { t } = useLanguage();
  const [confirmation, setConfirmation] = useState<readonly NotificationItem[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [failedIds, setFailedIds] = useState<string[] | null>(null);
  const busyRef = useRef(false);
  const generation = useRef(0);

  // Opening or closing starts afresh: what an earlier opening was doing no longer applies.
  const [seenOpen, setSeenOpen] = useState(isOpen);
  if (seenOpen !== isOpen) {
    setSeenOpen(isOpen);
    setError('');
    if (!isOpen) setConfirmation(null);
  }
  useEffect(() => {
    generation.current += 1;
  }, [isOpen]);

  const dismiss = useCallback(
    async (ids: readonly string[], retry = false) => {
      if (busyRef.current || ids.length === 0) return;
      busyRef.current = true;
      setBusy(true);
      if (!retry) {
        setError('');
        setFailedIds(null);
      }
      const started = generation.current;
      try {
        await onDismissItems([...ids]);
        if (generation.current === started) {
          setConfirmation(null);
          setError('');
          setFailedIds(null);
          focusAfter.current?.focus();
        }
      } catch (failure) {
        if (generation.current === started) {
          setFailedIds([...ids]);
          setError(
            userMessage(
              failure,
              t('notifications.updateFailed', "Couldn't update notifications. Please try again."),
            ),
          );
        }
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [onDismissItems, t, focusAfter],
  );

  const cancel = () => {
    if (busyRef.current) return;
    setConfirmation(null);
    setError('');
    setFailedIds(null);
  };

  return {
    confirmation,
    ask: (items) => setConfirmation([...items]),
    cancel,
    clear: (ids) => dismiss(ids),
    retry: () => void (failedIds ? dismiss(failedIds, true) : undefined),
    busy,
    error,
  };
}
