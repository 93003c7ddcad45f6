// The custom title bar of the frameless window: brand, the four application menus with their
// keyboard model, the restart-to-update button, the drag area, the window buttons and the
// global keyboard shortcuts.
import { RotateCw } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import {
  appMenus,
  commandAvailable,
  creationCommandFor,
  matchShortcut,
  shortcutGroups,
  type MenuCommand,
  type MenuId,
} from './app-menus';
import { BrandMark } from './brand-mark';
import type { DesktopChrome } from './desktop-chrome';
import { KeyboardShortcutsDialog } from './keyboard-shortcuts-dialog';
import { isModalDialogOpen } from '../kit/scroll-lock';
import './desktop-frame.css';

export const WINDOW_ACTION_FAILED = 'Window action unavailable. Try again.';
export const QUIT_BLOCKED = 'Save or close the open form before quitting Talvor.';

export interface DesktopTitleBarProps {
  chrome: DesktopChrome;
  title: string;
  currentModule?: string;
  ready: boolean;
  updateReady: boolean;
  onRestartUpdate: () => void;
}

type FocusTarget = 'first' | 'last' | 'none';

const POPUP_WIDTH = 304;
const MENU_LETTERS: Readonly<Record<string, MenuId>> = {
  f: 'file',
  e: 'edit',
  v: 'view',
  h: 'help',
};

/** An entity panel or a modal dialog is open in the page. */
function formOpen(): boolean {
  return isModalDialogOpen() || document.querySelector('dialog[open]') !== null;
}

function isRichText(element: Element | null): boolean {
  return element instanceof HTMLElement && element.isContentEditable;
}

function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (isRichText(target)) return true;
  return (
    target.closest(
      'input, textarea, select, [role="textbox"], [contenteditable]:not([contenteditable="false"])',
    ) !== null
  );
}

function Glyph({ path }: { path: string }) {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true" focusable="false">
      <path d={path} fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

const supportsPopover = (element: HTMLElement | null) =>
  element !== null && typeof element.showPopover === 'function';

export function DesktopTitleBar({
  chrome,
  title,
  currentModule = 'tasks',
  ready,
  updateReady,
  onRestartUpdate,
}: DesktopTitleBarProps) {
  const [maximized, setMaximized] = useState(false);
  const [openMenu, setOpenMenu] = useState<MenuId | null>(null);
  const [tabStop, setTabStop] = useState(0);
  const [windowError, setWindowError] = useState('');
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [focusTarget, setFocusTarget] = useState<FocusTarget>('none');
  const mounted = useRef(true);
  const barRef = useRef<HTMLDivElement>(null);
  const popupRef = useRef<HTMLDivElement>(null);
  const buttonRefs = useRef(new Map<MenuId, HTMLButtonElement>());
  const remembered = useRef<{ element: Element | null; range: Range | null }>({
    element: null,
    range: null,
  });
  const latest = useRef({ ready, shortcutsOpen, openMenu, chrome });
  useLayoutEffect(() => {
    latest.current = { ready, shortcutsOpen, openMenu, chrome };
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The maximized flag is read once, then again after every resize; a failed read is ignored.
  useEffect(() => {
    let active = true;
    const read = () =>
      chrome.isMaximized().then(
        (value) => {
          if (active) setMaximized(value);
        },
        () => undefined,
      );
    void read();
    const stop = chrome.onResize(() => void read());
    return () => {
      active = false;
      stop();
    };
  }, [chrome]);

  // Focus arriving by Tab has already left its element, so the focus event names the element it
  // came from; a key or a mouse press on the bar reads the focused element itself.
  const rememberFocus = useCallback((from: Element | null = document.activeElement) => {
    const active = from;
    if (active && barRef.current?.contains(active)) return;
    if (active && popupRef.current?.contains(active)) return;
    const selection = document.getSelection();
    remembered.current = {
      element: active,
      range: selection && selection.rangeCount > 0 ? selection.getRangeAt(0).cloneRange() : null,
    };
  }, []);

  const closeMenu = useCallback((focusButton = false) => {
    const menu = latest.current.openMenu;
    setOpenMenu(null);
    setFocusTarget('none');
    if (focusButton && menu) buttonRefs.current.get(menu)?.focus();
  }, []);

  const openMenuWith = useCallback((id: MenuId, target: FocusTarget) => {
    setOpenMenu(id);
    setFocusTarget(target);
    setTabStop(appMenus.findIndex((menu) => menu.id === id));
  }, []);

  const windowAction = useCallback(async (run: () => Promise<unknown>) => {
    setWindowError('');
    try {
      await run();
    } catch {
      if (mounted.current) setWindowError(WINDOW_ACTION_FAILED);
    }
  }, []);

  const runCommand = useCallback(
    async (command: MenuCommand) => {
      if (!commandAvailable(command, latest.current.ready)) return;
      if (command.id === 'quit' && formOpen()) {
        closeMenu(true);
        setWindowError(QUIT_BLOCKED);
        return;
      }
      closeMenu(false);
      const { element, range } = remembered.current;
      // Each command uses the remembered focus once; a later one starts from wherever focus is.
      remembered.current = { element: null, range: null };
      if (element instanceof HTMLElement && element.isConnected) {
        element.focus({ preventScroll: true });
      }
      if (command.id === 'shortcuts') {
        setShortcutsOpen(true);
        return;
      }
      if (command.editing && isRichText(element) && range && range.startContainer.isConnected) {
        const selection = document.getSelection();
        selection?.removeAllRanges();
        selection?.addRange(range);
      }
      setWindowError('');
      try {
        await latest.current.chrome.command(command.id);
      } catch {
        if (mounted.current) setWindowError(WINDOW_ACTION_FAILED);
      }
    },
    [closeMenu],
  );

  // Global keys: one listener for the whole window.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing || event.repeat) return;
      const command = matchShortcut(event);
      if (event.getModifierState?.('AltGraph')) return;
      const typing = isTyping(event.target);
      if (command?.id === 'shortcuts') {
        if (latest.current.shortcutsOpen || !isModalDialogOpen()) {
          event.preventDefault();
          closeMenu(false);
          setShortcutsOpen((open) => !open);
        }
        return;
      }
      if (command) {
        if (commandAvailable(command, latest.current.ready) && !typing && !formOpen()) {
          event.preventDefault();
          rememberFocus();
          void runCommand(command);
        }
        return;
      }
      if (isModalDialogOpen()) return;
      const plain = !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey;
      if (event.key === 'F10' && plain) {
        event.preventDefault();
        rememberFocus();
        buttonRefs.current.get('file')?.focus();
        setTabStop(0);
        return;
      }
      if (event.altKey && !event.ctrlKey && !event.metaKey) {
        const letter =
          /^Key([A-Z])$/.exec(event.code)?.[1]?.toLowerCase() ?? event.key.toLowerCase();
        const menu = Object.hasOwn(MENU_LETTERS, letter) ? MENU_LETTERS[letter] : null;
        if (menu) {
          event.preventDefault();
          rememberFocus();
          openMenuWith(menu, 'first');
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [closeMenu, openMenuWith, rememberFocus, runCommand]);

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
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('focusin', onPress, true);
    window.addEventListener('blur', onBlur);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('focusin', onPress, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [openMenu, closeMenu]);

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

  const menuIndex = (id: MenuId) => appMenus.findIndex((menu) => menu.id === id);
  const neighbour = (id: MenuId, step: number) =>
    appMenus[(menuIndex(id) + step + appMenus.length) % appMenus.length].id;

  const onButtonKey = (id: MenuId, event: React.KeyboardEvent<HTMLButtonElement>) => {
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

  const onDragPress = (event: React.MouseEvent) => {
    if (event.button !== 0) return;
    if (event.detail === 2) {
      void windowAction(async () => setMaximized(await chrome.toggleMaximize()));
    } else {
      chrome.startDragging().catch(() => undefined);
    }
  };

  const creation = creationCommandFor(currentModule);
  const shownMenu = appMenus.find((menu) => menu.id === openMenu) ?? null;

  return (
    <div className="desktop-titlebar" ref={barRef}>
      <div className="desktop-titlebar-brand" data-talvor-drag-region="" onMouseDown={onDragPress}>
        <BrandMark size={26} />
        <span>Talvor</span>
      </div>
      <div
        className="desktop-app-menus"
        role="menubar"
        aria-label="Application menus"
        onFocus={(event) => {
          const from = event.relatedTarget;
          if (!(from instanceof Node) || !event.currentTarget.contains(from)) {
            if (!(from instanceof Node && popupRef.current?.contains(from))) {
              rememberFocus(from instanceof Element ? from : null);
            }
          }
        }}
      >
        {appMenus.map((menu, index) => (
          <button
            key={menu.id}
            ref={(element) => {
              if (element) buttonRefs.current.set(menu.id, element);
              else buttonRefs.current.delete(menu.id);
            }}
            type="button"
            id={`desktop-menu-${menu.id}`}
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={openMenu === menu.id}
            aria-keyshortcuts={`Alt+${menu.label.charAt(0)}`}
            className={openMenu === menu.id ? 'desktop-menu-button is-open' : 'desktop-menu-button'}
            tabIndex={index === tabStop ? 0 : -1}
            onMouseDown={(event) => {
              event.preventDefault();
              rememberFocus();
            }}
            onFocus={() => setTabStop(index)}
            onClick={() => {
              if (openMenu === menu.id) closeMenu(true);
              else openMenuWith(menu.id, 'none');
            }}
            onPointerEnter={() => {
              if (openMenu && openMenu !== menu.id) openMenuWith(menu.id, 'none');
            }}
            onKeyDown={(event) => onButtonKey(menu.id, event)}
          >
            {menu.label}
          </button>
        ))}
        {shownMenu ? (
          <div
            ref={popupRef}
            className="desktop-menu-popup"
            role="menu"
            aria-labelledby={`desktop-menu-${shownMenu.id}`}
            popover="manual"
            onKeyDown={onPopupKey}
          >
            {shownMenu.groups.map((group, groupIndex) => (
              <div key={groupIndex} role="group" className="desktop-menu-group">
                {groupIndex > 0 ? <hr className="desktop-menu-rule" /> : null}
                {group.map((command) => {
                  const shortcut = command.id === creation ? 'Ctrl+N' : command.shortcut;
                  return (
                    <button
                      key={command.id}
                      type="button"
                      role="menuitem"
                      className="desktop-menu-item"
                      disabled={!commandAvailable(command, ready)}
                      onPointerEnter={(event) => event.currentTarget.focus()}
                      onClick={() => void runCommand(command)}
                    >
                      <span>{command.label}</span>
                      {shortcut ? <kbd className="desktop-key">{shortcut}</kbd> : null}
                    </button>
                  );
                })}
              </div>
            ))}
          </div>
        ) : null}
      </div>
      {updateReady ? (
        <button type="button" className="desktop-restart-update" onClick={onRestartUpdate}>
          <RotateCw aria-hidden="true" size={14} />
          Restart to update
        </button>
      ) : null}
      <div className="desktop-titlebar-drag" data-talvor-drag-region="" onMouseDown={onDragPress}>
        <span className="desktop-titlebar-title">{title}</span>
      </div>
      {windowError ? (
        <p className="desktop-window-error" role="alert">
          {windowError}
        </p>
      ) : null}
      <div
        className="desktop-window-controls"
        role="group"
        aria-labelledby="desktop-window-controls-legend"
      >
        <span id="desktop-window-controls-legend" className="talvor-visually-hidden">
          Window controls
        </span>
        <button
          type="button"
          className="desktop-window-button"
          aria-label="Minimize window"
          data-tooltip="Minimize"
          onClick={() => void windowAction(() => chrome.minimize())}
        >
          <Glyph path="M1 6.5h10" />
        </button>
        <button
          type="button"
          className="desktop-window-button"
          aria-label={maximized ? 'Restore window' : 'Maximize window'}
          data-tooltip={maximized ? 'Restore' : 'Maximize'}
          onClick={() => void windowAction(async () => setMaximized(await chrome.toggleMaximize()))}
        >
          <Glyph path={maximized ? 'M3.5 3.5v-2h7v7h-2M1.5 3.5h7v7h-7z' : 'M1.5 1.5h9v9h-9z'} />
        </button>
        <button
          type="button"
          className="desktop-window-button desktop-window-close"
          aria-label="Close window"
          data-tooltip="Close to tray"
          onClick={() => void windowAction(() => chrome.close())}
        >
          <Glyph path="m1.5 1.5 9 9m0-9-9 9" />
        </button>
      </div>
      {shortcutsOpen ? (
        <KeyboardShortcutsDialog groups={shortcutGroups} onClose={() => setShortcutsOpen(false)} />
      ) : null}
    </div>
  );
}
