// The menu bar's state and keyboard model: which menu is open, the roving tab stop across the
// menu buttons, arrow/Home/End/Escape/Tab navigation, closing on outside presses, and the popup's
// placement in the top layer with focus on its first or last item.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { appMenus, type MenuId } from '../app-menus';

type FocusTarget = 'first' | 'last' | 'none';

const POPUP_WIDTH = 304;

const menuIndex = (id: MenuId) => appMenus.findIndex((menu) => menu.id === id);
const neighbour = (id: MenuId, step: number) =>
  appMenus[(menuIndex(id) + step + appMenus.length) % appMenus.length].id;

const supportsPopover = (element: HTMLElement | null) =>
  element !== null && typeof element.showPopover === 'function';

export function useMenuBar(barRef: RefObject<HTMLElement | null>) {
  const [openMenu, setOpenMenu] = useState<MenuId | null>(null);
  const [tabStop, setTabStop] = useState(0);
  const [focusTarget, setFocusTarget] = useState<FocusTarget>('none');
  // Whether the keys brought the focus to the buttons (F10, arrows, Escape out of a menu): only
  // then does a focused button show it, as script focus after F10 is not :focus-visible here.
  const [fromKeys, setFromKeys] = useState(false);
  const popupRef = useRef<HTMLDivElement>(null);
  const buttonRefs = useRef(new Map<MenuId, HTMLButtonElement>());
  // Read by the stable callbacks below, which handlers registered once call later.
  const latestOpenMenu = useRef(openMenu);
  useLayoutEffect(() => {
    latestOpenMenu.current = openMenu;
  });

  const closeMenu = useCallback((focusButton = false) => {
    const menu = latestOpenMenu.current;
    setOpenMenu(null);
    setFocusTarget('none');
    if (focusButton && menu) buttonRefs.current.get(menu)?.focus();
  }, []);

  const openMenuWith = useCallback((id: MenuId, target: FocusTarget) => {
    setOpenMenu(id);
    setFocusTarget(target);
    setTabStop(menuIndex(id));
  }, []);

  /** Moves focus to the File button without opening it, as F10 does. */
  const focusMenuBar = useCallback(() => {
    setFromKeys(true);
    buttonRefs.current.get('file')?.focus();
    setTabStop(0);
  }, []);

  const registerButton = (id: MenuId, element: HTMLButtonElement | null) => {
    if (element) buttonRefs.current.set(id, element);
    else buttonRefs.current.delete(id);
  };

  // An open menu closes on a press or focus elsewhere and when the window loses focus.
  useEffect(() => {
    if (!openMenu) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node &&
      (barRef.current?.contains(target) === true || popupRef.current?.contains(target) === true);
    const onPress = (event: Event) => {
      if (!inside(event.target)) closeMenu(false);
    };
    const onBlur = () => closeMenu(false);
    // A menu opened with the mouse leaves the focus where it was, so its keys arrive elsewhere:
    // Escape closes it before anything under it sees the key, and the arrows enter it.
    const onKey = (event: KeyboardEvent) => {
      const menu = latestOpenMenu.current;
      if (!menu || event.defaultPrevented || inside(event.target)) return;
      let target: FocusTarget | null = null;
      if (event.key === 'ArrowDown' || event.key === 'Home') target = 'first';
      else if (event.key === 'ArrowUp' || event.key === 'End') target = 'last';
      else if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      if (target) openMenuWith(menu, target);
      else closeMenu(false);
    };
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('focusin', onPress, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('focusin', onPress, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [openMenu, closeMenu, openMenuWith, barRef]);

  // Shows the popup in the top layer where popovers exist, places it and focuses the wanted item.
  useLayoutEffect(() => {
    const popup = popupRef.current;
    const button = openMenu ? buttonRefs.current.get(openMenu) : undefined;
    if (!popup || !button) return;
    const place = () => {
      const rect = button.getBoundingClientRect();
      const width = Math.min(POPUP_WIDTH, window.innerWidth - 16);
      const left = Math.max(8, Math.min(rect.left, window.innerWidth - 8 - width));
      popup.style.left = `${left}px`;
      popup.style.top = `${rect.bottom + 5}px`;
    };
    place();
    if (supportsPopover(popup)) {
      try {
        if (!popup.matches(':popover-open')) popup.showPopover();
      } catch {
        // A popover that cannot open still shows as a positioned element.
        popup.classList.add('fallback-open');
      }
    }
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [openMenu]);

  useEffect(() => {
    const popup = popupRef.current;
    if (!popup || !openMenu || focusTarget === 'none') return;
    const items = [
      ...popup.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)'),
    ];
    const item = focusTarget === 'first' ? items[0] : items[items.length - 1];
    item?.focus();
  }, [openMenu, focusTarget]);

  const onButtonKey = (id: MenuId, event: React.KeyboardEvent<HTMLButtonElement>) => {
    setFromKeys(true);
    switch (event.key) {
      case 'ArrowRight':
      case 'ArrowLeft': {
        event.preventDefault();
        const next = neighbour(id, event.key === 'ArrowRight' ? 1 : -1);
        setTabStop(menuIndex(next));
        buttonRefs.current.get(next)?.focus();
        if (openMenu) openMenuWith(next, 'none');
        break;
      }
      case 'ArrowDown':
      case 'Home':
        event.preventDefault();
        openMenuWith(id, 'first');
        break;
      case 'ArrowUp':
      case 'End':
        event.preventDefault();
        openMenuWith(id, 'last');
        break;
      case 'Escape':
        if (openMenu) {
          event.preventDefault();
          closeMenu(true);
        }
        break;
      case 'Tab':
        if (openMenu) closeMenu(false);
        break;
    }
  };

  const onPopupKey = (event: React.KeyboardEvent<HTMLDivElement>) => {
    if (!openMenu) return;
    setFromKeys(true);
    const items = [
      ...event.currentTarget.querySelectorAll<HTMLButtonElement>(
        '[role="menuitem"]:not(:disabled)',
      ),
    ];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const focus = (index: number) => items[(index + items.length) % items.length]?.focus();
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        focus(at + 1);
        break;
      case 'ArrowUp':
        event.preventDefault();
        focus(at < 0 ? -1 : at - 1);
        break;
      case 'Home':
        event.preventDefault();
        focus(0);
        break;
      case 'End':
        event.preventDefault();
        focus(-1);
        break;
      case 'ArrowLeft':
      case 'ArrowRight':
        event.preventDefault();
        openMenuWith(neighbour(openMenu, event.key === 'ArrowRight' ? 1 : -1), 'first');
        break;
      case 'Escape':
      case 'Tab':
        event.preventDefault();
        event.stopPropagation();
        closeMenu(true);
        break;
    }
  };

  return {
    openMenu,
    fromKeys,
    pointerUsed: () => setFromKeys(false),
    tabStop,
    setTabStop,
    popupRef,
    registerButton,
    closeMenu,
    openMenuWith,
    focusMenuBar,
    onButtonKey,
    onPopupKey,
  };
}

export type MenuBarState = ReturnType<typeof useMenuBar>;
