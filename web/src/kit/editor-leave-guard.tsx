// The "Save your changes?" guard that every editor asks before anything replaces it.
import { Save, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useLanguage } from '../i18n/language';
import { ModalDialog } from './modal-dialog';

export interface EditorLeaveGuardOptions {
  dirty: boolean;
  busy?: boolean;
  save: () => Promise<boolean>;
  discard: () => Promise<boolean>;
}

export interface EditorLeaveGuard {
  requestClose: () => Promise<boolean>;
  dialog: ReactNode;
}

async function settleAction(action: () => Promise<boolean>): Promise<boolean> {
  try {
    return (await action()) === true;
  } catch {
    // A failed save or discard keeps the form open with its changes.
    return false;
  }
}

export function useEditorLeaveGuard({
  dirty,
  busy = false,
  save,
  discard,
}: EditorLeaveGuardOptions): EditorLeaveGuard {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);
  const [running, setRunning] = useState(false);
  const latest = useRef({ dirty, busy, save, discard });
  useLayoutEffect(() => {
    latest.current = { dirty, busy, save, discard };
  });
  const waiting = useRef<((answer: boolean) => void) | null>(null);
  const runningRef = useRef(false);
  // Closing the dialog gives the focus back to what had it before (often the panel's close
  // button), so the action runs only once it is closed: a save that finds a field with a problem
  // then leaves the focus on that field.
  const closed = useRef<(() => void) | null>(null);
  const shown = useRef(false);
  useEffect(() => {
    shown.current = open;
    if (open) return;
    closed.current?.();
    closed.current = null;
  }, [open]);

  const settle = useCallback((answer: boolean) => {
    const resolve = waiting.current;
    waiting.current = null;
    resolve?.(answer);
  }, []);

  const requestClose = useCallback(async (): Promise<boolean> => {
    const current = latest.current;
    if (current.busy || runningRef.current || waiting.current) return false;
    if (!current.dirty) {
      runningRef.current = true;
      try {
        return await settleAction(current.discard);
      } finally {
        runningRef.current = false;
      }
    }
    setOpen(true);
    return new Promise<boolean>((resolve) => {
      waiting.current = resolve;
    });
  }, []);

  const run = useCallback(
    async (which: 'save' | 'discard') => {
      if (runningRef.current || !waiting.current) return;
      runningRef.current = true;
      setRunning(true);
      if (shown.current) {
        await new Promise<void>((resolve) => {
          closed.current = resolve;
          setOpen(false);
        });
      }
      const answer = await settleAction(latest.current[which]);
      runningRef.current = false;
      setRunning(false);
      settle(answer);
    },
    [settle],
  );

  const keepEditing = useCallback(() => {
    if (runningRef.current) return;
    setOpen(false);
    settle(false);
  }, [settle]);

  // A prompt left waiting when the editor goes away means the user stays (there is nowhere to go).
  useEffect(
    () => () => {
      // An action waiting for the dialog to close goes on: the dialog goes with the editor.
      closed.current?.();
      closed.current = null;
      if (!runningRef.current) settle(false);
    },
    [settle],
  );

  const dialog = (
    <ModalDialog
      isOpen={open}
      onClose={keepEditing}
      size="lg"
      className="unsaved-changes-dialog"
      title={t('editorLeave.title', 'Save your changes?')}
      closeOnBackdropClick={false}
      busy={running}
      actions={
        <>
          <button
            type="button"
            className="editor-action-button secondary-button"
            disabled={running}
            onClick={() => void run('discard')}
          >
            <X aria-hidden="true" size={16} />
            {t('editorLeave.discard', 'Discard changes')}
          </button>
          <button
            type="button"
            className="editor-action-button primary-button"
            disabled={running}
            onClick={() => void run('save')}
          >
            <Save aria-hidden="true" size={16} />
            {t('editorLeave.save', 'Save and continue')}
          </button>
        </>
      }
    >
      <p>
        {t('editorLeave.message', 'Save this form before continuing, or discard your changes.')}
      </p>
    </ModalDialog>
  );

  return { requestClose, dialog };
}
