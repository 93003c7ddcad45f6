// The quick assistant panel and the keyboard: the panel takes the focus when it opens, so that
// Escape and what is typed next reach it rather than the screen behind, and closing it gives the
// focus back to its launcher instead of leaving the window without one.
import { useEffect, useRef, type RefObject } from 'react';
import { useEscapeClose } from '../../kit/escape-close';

export function usePanelKeys(
  panel: HTMLElement | null,
  shown: boolean,
  close: () => void,
  launcher: RefObject<HTMLButtonElement | null>,
) {
  useEscapeClose(panel, shown, close);
  const wasShown = useRef(false);
  useEffect(() => {
    if (!panel) return;
    if (shown) {
      wasShown.current = true;
      if (!panel.contains(document.activeElement)) panel.focus({ preventScroll: true });
      return;
    }
    if (!wasShown.current) return;
    wasShown.current = false;
    // The engine may not have moved the focus out of the hidden panel yet.
    const active = document.activeElement;
    if (active === null || active === document.body || panel.contains(active)) {
      launcher.current?.focus({ preventScroll: true });
    }
  }, [panel, shown, launcher]);
}
