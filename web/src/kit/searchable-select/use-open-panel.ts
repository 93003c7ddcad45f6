// A searchable select's open panel: placed by its trigger and kept there, shown as a popover where
// the browser has them, focused, closed by a press or focus outside, its active option in view.
import { useEffect, useLayoutEffect } from 'react';
import { placeSelectPanel } from './select-placement';
import type { SelectState } from './use-select-state';

export function useOpenPanel(select: SelectState, searchable: boolean) {
  const { open, popoverSupported, activeDescendant, triggerRef, panelRef, inputRef, listRef } =
    select;
  const { close, setOpen } = select;
  const { creatingRef } = select.create;

  useLayoutEffect(() => {
    if (!open) return;
    const trigger = triggerRef.current;
    const panel = panelRef.current;
    if (!trigger || !panel) return;
    const place = () => placeSelectPanel(trigger, panel, searchable);
    place();
    const usesPopover = popoverSupported && typeof panel.showPopover === 'function';
    if (usesPopover && !panel.matches(':popover-open')) panel.showPopover();
    (searchable ? inputRef.current : listRef.current)?.focus({ preventScroll: true });

    const outside = (target: EventTarget | null) =>
      !(target instanceof Node) || !(panel.contains(target) || trigger.contains(target));
    const onPress = (event: PointerEvent) => {
      if (outside(event.target)) close(false);
    };
    const onFocus = (event: FocusEvent) => {
      if (outside(event.target)) close(false);
    };
    const onToggle = (event: Event) => {
      if ((event as ToggleEvent).newState !== 'closed') return;
      // A running create keeps the panel: its outcome is shown there.
      if (creatingRef.current) panel.showPopover();
      else setOpen(false);
    };
    const resizes = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    resizes?.observe(panel);
    window.addEventListener('resize', place);
    document.addEventListener('scroll', place, true);
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('focusin', onFocus);
    panel.addEventListener('toggle', onToggle);
    return () => {
      resizes?.disconnect();
      window.removeEventListener('resize', place);
      document.removeEventListener('scroll', place, true);
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('focusin', onFocus);
      panel.removeEventListener('toggle', onToggle);
    };
    // Once per opening: the refs and setOpen stay the same, and close reads only those.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, popoverSupported, searchable]);

  useEffect(() => {
    if (!open || !activeDescendant) return;
    document.getElementById(activeDescendant)?.scrollIntoView?.({ block: 'nearest' });
  }, [open, activeDescendant]);
}
