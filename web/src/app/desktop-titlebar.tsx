// The custom title bar of the frameless window: brand, the four application menus with their
// keyboard model, the restart-to-update button, the drag area, the window buttons and the
// global keyboard shortcuts. Its behaviour lives in the hooks and parts under `titlebar/`.
import { RotateCw } from 'lucide-react';
import { useRef } from 'react';
import { creationCommandFor, shortcutGroups } from './app-menus';
import { BrandMark } from './brand-mark';
import type { DesktopChrome } from './desktop-chrome';
import { KeyboardShortcutsDialog } from './keyboard-shortcuts-dialog';
import { useRememberedFocus } from './titlebar/focus';
import { useGlobalShortcuts } from './titlebar/global-shortcuts';
import { MenuBar } from './titlebar/menu-bar';
import { useMenuBar } from './titlebar/menu-bar-state';
import { useMenuCommands } from './titlebar/menu-commands';
import { useWindowActions } from './titlebar/window-actions';
import { WindowControls } from './titlebar/window-controls';
import './desktop-frame.css';

export { QUIT_BLOCKED, WINDOW_ACTION_FAILED } from './titlebar/window-actions';

export interface DesktopTitleBarProps {
  chrome: DesktopChrome;
  title: string;
  currentModule?: string;
  ready: boolean;
  updateReady: boolean;
  onRestartUpdate: () => void;
}

export function DesktopTitleBar({
  chrome,
  title,
  currentModule = 'tasks',
  ready,
  updateReady,
  onRestartUpdate,
}: DesktopTitleBarProps) {
  const barRef = useRef<HTMLDivElement>(null);
  const frame = useWindowActions(chrome);
  const menus = useMenuBar(barRef);
  const { rememberFocus, takeRemembered } = useRememberedFocus(barRef, menus.popupRef);
  const { runCommand, shortcutsOpen, toggleShortcuts, closeShortcuts } = useMenuCommands({
    chrome,
    ready,
    closeMenu: menus.closeMenu,
    takeRemembered,
    windowAction: frame.windowAction,
    showError: frame.showError,
  });
  useGlobalShortcuts({
    ready,
    shortcutsOpen,
    closeMenu: menus.closeMenu,
    openMenuWith: menus.openMenuWith,
    focusMenuBar: menus.focusMenuBar,
    rememberFocus,
    runCommand,
    toggleShortcuts,
    quitBlocked: frame.quitBlocked,
    watchQuitKeys: chrome.onQuitKeys,
  });

  return (
    <div className="desktop-titlebar" ref={barRef}>
      <div
        className="desktop-titlebar-brand"
        data-talvor-drag-region=""
        onMouseDown={frame.onDragPress}
      >
        <BrandMark size={26} />
        <span>Talvor</span>
      </div>
      <MenuBar
        menus={menus}
        ready={ready}
        creation={creationCommandFor(currentModule)}
        rememberFocus={rememberFocus}
        runCommand={runCommand}
      />
      {updateReady ? (
        <button type="button" className="desktop-restart-update" onClick={onRestartUpdate}>
          <RotateCw aria-hidden="true" size={14} />
          Restart to update
        </button>
      ) : null}
      <div
        className="desktop-titlebar-drag"
        data-talvor-drag-region=""
        onMouseDown={frame.onDragPress}
      >
        <span className="desktop-titlebar-title">{title}</span>
      </div>
      {frame.windowError ? (
        <p className="desktop-window-error" role="alert">
          {frame.windowError}
        </p>
      ) : null}
      <WindowControls
        maximized={frame.maximized}
        onMinimize={frame.minimize}
        onToggleMaximize={frame.toggleMaximize}
        onClose={frame.close}
      />
      {shortcutsOpen ? (
        <KeyboardShortcutsDialog groups={shortcutGroups} onClose={closeShortcuts} />
      ) : null}
    </div>
  );
}
