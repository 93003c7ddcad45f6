// A press on a title-bar menu is an outside press for every popover of the page, so a popover
// closes before the menu's command about it arrives. This keeps what a flag was when the press that
// opened the menu began, until the menu's work is done: a command that toggles the popover then
// acts on the state the person saw.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

export const MENU_BAR_SELECTOR = '.desktop-app-menus';
export const MENU_POPUP_SELECTOR = '.desktop-menu-popup';

/**
 * Answers `value` as it was at the press on a closed title-bar menu, while the person is still in
 * that menu; false once they press or type anywhere else, or after `forget`.
 */
export function useValueAtMenuPress(value: boolean): { atPress: boolean; forget: () => void } {
  const [atPress, setAtPress] = useState(false);
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  });

  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      const bar = target?.closest(MENU_BAR_SELECTOR);
      if (!target || !bar) {
        setAtPress(false);
        return;
      }
      if (target.closest(MENU_POPUP_SELECTOR)) return;
      // A press that switches or closes an open menu belongs to the interaction already under way.
      if (bar.querySelector('[aria-expanded="true"]')) return;
      setAtPress(latest.current);
    };
    const onKey = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target?.closest(MENU_POPUP_SELECTOR)) setAtPress(false);
    };
    // Capturing, so the press is seen before the popovers close on it.
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('keydown', onKey, true);
    };
  }, []);

  return { atPress, forget: () => setAtPress(false) };
}
