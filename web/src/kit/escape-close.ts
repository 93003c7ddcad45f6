// Escape as the close request of a surface that the platform does not close by itself (a
// non-modal dialog, a side panel): the key is the surface's only when nothing nearer took it.
import { useEffect, useRef } from 'react';
import { isModalDialogOpen } from './scroll-lock';

function popoverOpen(): boolean {
  try {
    return document.querySelector(':popover-open') !== null;
  } catch {
    return false;
  }
}

/**
 * Whether an Escape press closes `surface`: not handled yet (a menu or a field that took it
 * prevents its default), not ending an input method's composition or a dead key's accent, with
 * the focus inside the surface, and with no modal dialog or open popover above it.
 */
export function escapeCloses(event: KeyboardEvent, surface: Element): boolean {
  if (event.key !== 'Escape' || event.defaultPrevented) return false;
  // Engines report a key taken by the input method as code 229, some without isComposing.
  if (event.isComposing || event.keyCode === 229) return false;
  if (!surface.contains(document.activeElement)) return false;
  return !isModalDialogOpen() && !popoverOpen();
}

/** Closes `surface` on Escape while `open`, as `escapeCloses` decides. */
export function useEscapeClose(surface: Element | null, open: boolean, close: () => void) {
  const latest = useRef(close);
  useEffect(() => {
    latest.current = close;
  });
  useEffect(() => {
    if (!surface || !open) return;
    // On the document, after the page's own handlers: whatever took the key first keeps it.
    const onKey = (event: KeyboardEvent) => {
      if (!escapeCloses(event, surface)) return;
      event.preventDefault();
      latest.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [surface, open]);
}
