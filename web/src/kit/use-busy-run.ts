// One change at a time behind a busy flag, and the text of the last one that failed: the block a
// screen or an editor runs its commands through.
import { useCallback, useRef, useState, type RefObject } from 'react';
import { userMessage } from './user-message';

export interface BusyRun {
  busy: boolean;
  /** Set at once, where the state would show the change only after the next render. */
  busyRef: RefObject<boolean>;
  error: string;
  setError: (message: string) => void;
  /**
   * Runs `action` unless one runs already (then answers false at once), with the error cleared
   * before it and set to its failure's user message after; answers whether it succeeded.
   */
  run: (action: () => Promise<unknown> | unknown) => Promise<boolean>;
}

export function useBusyRun(): BusyRun {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const busyRef = useRef(false);

  const run = useCallback(async (action: () => Promise<unknown> | unknown): Promise<boolean> => {
    if (busyRef.current) return false;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      await action();
      return true;
    } catch (failure) {
      setError(userMessage(failure));
      return false;
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);

  return { busy, busyRef, error, setError, run };
}
