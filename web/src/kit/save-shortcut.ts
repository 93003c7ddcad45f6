// The key that saves an open form: Ctrl+S (Cmd+S) alone, wherever the focus is in the form's
// dialog or panel. With Shift or Alt the same letter is another command (the rich editor's
// strike-through, the menu's "Sync now"), never a save.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export function isSaveShortcut(event: KeyPress): boolean {
  return (
    (event.ctrlKey || event.metaKey) &&
    !event.shiftKey &&
    !event.altKey &&
    event.key.toLowerCase() === 's'
  );
}

/** The nearest dialog, panel or inline editor frame around a form, else the form. */
function surfaceOf(form: Element): Element {
  return form.closest('dialog, .modal-dialog-inline, .inline-editor-frame') ?? form;
}

/**
 * Whether a Ctrl+S aimed at `target` belongs to the form: the focus is in the form's dialog,
 * panel or inline frame (its footer's buttons included) but not in a dialog opened over it, or
 * nothing has the focus (after a press on blank space, or once the focused control went away,
 * as "Restore draft" does) while the form's dialog is the only one open.
 */
export function saveShortcutReaches(form: Element, target: EventTarget | null): boolean {
  const surface = surfaceOf(form);
  if (target instanceof Node && target !== document.body && target !== document.documentElement) {
    if (!surface.contains(target)) return false;
    const element = target instanceof Element ? target : target.parentElement;
    const dialog = element?.closest('dialog') ?? null;
    return dialog === null || dialog === surface || !surface.contains(dialog);
  }
  if (!(surface instanceof HTMLDialogElement) || !surface.open) return false;
  const open = document.querySelectorAll('dialog[open]');
  return open.length === 1 && open[0] === surface;
}

/**
 * Saves the form in `formRef` on Ctrl+S wherever the focus is in it (see `saveShortcutReaches`).
 * The form's own fields see the key first; one that took it leaves it alone, and so does the
 * innermost of two nested forms for the outer one.
 */
export function useSaveShortcut(
  formRef: RefObject<Element | null>,
  save: () => void,
  enabled = true,
): void {
  const latest = useRef(save);
  useLayoutEffect(() => {
    latest.current = save;
  });
  useEffect(() => {
    if (!enabled) return;
    const onKey = (event: KeyboardEvent) => {
      const form = formRef.current;
      if (event.defaultPrevented || !form?.isConnected || !isSaveShortcut(event)) return;
      if (!saveShortcutReaches(form, event.target)) return;
      event.preventDefault();
      latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [formRef, enabled]);
}
