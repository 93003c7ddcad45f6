// The title bar's menu bar: the four menu buttons with their roving tab stop and the open menu's
// popup of commands, each with its shortcut.
import type { RefObject } from 'react';
import { appMenus, commandAvailable, type AppMenu, type MenuCommand } from '../app-menus';
import type { MenuBarState } from './menu-bar-state';

interface MenuBarProps {
  menus: MenuBarState;
  ready: boolean;
  /** The command that Ctrl+N runs on the current screen, shown with that shortcut. */
  creation: string | null;
  rememberFocus: (from?: Element | null) => void;
  runCommand: (command: MenuCommand) => Promise<void>;
}

export function MenuBar({ menus, ready, creation, rememberFocus, runCommand }: MenuBarProps) {
  const { openMenu, tabStop, setTabStop, popupRef, closeMenu, openMenuWith, onPopupKey } = menus;
  const shownMenu = appMenus.find((menu) => menu.id === openMenu) ?? null;
  return (
    <div
      className="desktop-app-menus"
      role="menubar"
      aria-label="Application menus"
      data-keys={menus.fromKeys ? '' : undefined}
      onPointerDown={menus.pointerUsed}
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
          ref={(element) => menus.registerButton(menu.id, element)}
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
          onKeyDown={(event) => menus.onButtonKey(menu.id, event)}
        >
          {menu.label}
        </button>
      ))}
      {shownMenu ? (
        <MenuPopup
          menu={shownMenu}
          popupRef={popupRef}
          onKeyDown={onPopupKey}
          ready={ready}
          creation={creation}
          runCommand={runCommand}
        />
      ) : null}
    </div>
  );
}

interface MenuPopupProps {
  menu: AppMenu;
  popupRef: RefObject<HTMLDivElement | null>;
  onKeyDown: (event: React.KeyboardEvent<HTMLDivElement>) => void;
  ready: boolean;
  creation: string | null;
  runCommand: (command: MenuCommand) => Promise<void>;
}

function MenuPopup({ menu, popupRef, onKeyDown, ready, creation, runCommand }: MenuPopupProps) {
  return (
    <div
      ref={popupRef}
      className="desktop-menu-popup"
      role="menu"
      aria-labelledby={`desktop-menu-${menu.id}`}
      popover="manual"
      onKeyDown={onKeyDown}
    >
      {menu.groups.map((group, groupIndex) => (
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
  );
}
