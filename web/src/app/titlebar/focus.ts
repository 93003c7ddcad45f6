// What the title bar knows about the page's focus: whether a form or typing owns the keys, and the
// element (with its selection) that had focus before the menus took it, for Edit commands.
import { useCallback, useRef, type RefObject } from 'react';
import { isModalDialogOpen, watchModalDialogs } from '../../kit/scroll-lock';

export interface RememberedFocus {
  element: Element | null;
  range: Range | null;
}

/** An entity panel or a modal dialog is open in the page. */
export function formOpen(): boolean {
  return isModalDialogOpen() || document.querySelector('dialog[open]') !== null;
}

/**
 * Calls `onClosed` once no form is open any more, and stops there; answers how to stop earlier.
 * A form closes by its dialog closing or leaving the page, or by a modal letting the page go.
 */
export function whenFormsClosed(onClosed: () => void): () => void {
  let done = false;
  const observer = new MutationObserver(() => check());
  const stopModal = watchModalDialogs(() => check());
  const stop = () => {
    done = true;
    observer.disconnect();
    stopModal();
  };
  function check() {
    if (done || formOpen()) return;
    stop();
    onClosed();
  }
  observer.observe(document.documentElement, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['open'],
  });
  check();
  return stop;
}

export function isRichText(element: Element | null): boolean {
  return element instanceof HTMLElement && element.isContentEditable;
}

export function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (isRichText(target)) return true;
  return (
    target.closest(
      'input, textarea, select, [role="textbox"], [contenteditable]:not([contenteditable="false"])',
    ) !== null
  );
}

/**
 * Remembers the focus outside the bar and its menu popup so that a command can give it back.
 * `takeRemembered` hands it out once: a later command starts from wherever focus is.
 */
export function useRememberedFocus(
  barRef: RefObject<HTMLElement | null>,
  popupRef: RefObject<HTMLElement | null>,
) {
  const remembered = useRef<RememberedFocus>({ element: null, range: null });

  // Focus arriving by Tab has already left its element, so the focus event names the element it
  // came from; a key or a mouse press on the bar reads the focused element itself.
  const rememberFocus = useCallback(
    (from: Element | null = document.activeElement) => {
      const active = from;
      if (active && barRef.current?.contains(active)) return;
      if (active && popupRef.current?.contains(active)) return;
      const selection = document.getSelection();
      remembered.current = {
        element: active,
        range: selection && selection.rangeCount > 0 ? selection.getRangeAt(0).cloneRange() : null,
      };
    },
    [barRef, popupRef],
  );

  const takeRemembered = useCallback((): RememberedFocus => {
    const taken = remembered.current;
    remembered.current = { element: null, range: null };
    return taken;
  }, []);

  return { rememberFocus, takeRemembered };
}
