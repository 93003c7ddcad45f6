// Runs a menu command from the menus or a shortcut: focus and selection go back to where they
// were before the menus took them, the quit is held while a form is open, and the keyboard
// shortcuts dialog opens here rather than in the window.
import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { commandAvailable, type MenuCommand } from '../app-menus';
import type { DesktopChrome } from '../desktop-chrome';
import { formOpen, isRichText, type RememberedFocus } from './focus';
import { QUIT_BLOCKED } from './window-actions';

interface MenuCommandsOptions {
  chrome: DesktopChrome;
  ready: boolean;
  closeMenu: (focusButton?: boolean) => void;
  takeRemembered: () => RememberedFocus;
  windowAction: (run: () => Promise<unknown>) => Promise<void>;
  showError: (message: string) => void;
}

export function useMenuCommands({
  chrome,
  ready,
  closeMenu,
  takeRemembered,
  windowAction,
  showError,
}: MenuCommandsOptions) {
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const latest = useRef({ ready, chrome });
  useLayoutEffect(() => {
    latest.current = { ready, chrome };
  });

  const runCommand = useCallback(
    async (command: MenuCommand) => {
      if (!commandAvailable(command, latest.current.ready)) return;
      if (command.id === 'quit' && formOpen()) {
        closeMenu(true);
        showError(QUIT_BLOCKED);
        return;
      }
      closeMenu(false);
      const { element, range } = takeRemembered();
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
      await windowAction(() => latest.current.chrome.command(command.id));
    },
    [closeMenu, takeRemembered, windowAction, showError],
  );

  const toggleShortcuts = useCallback(() => setShortcutsOpen((open) => !open), []);
  const closeShortcuts = useCallback(() => setShortcutsOpen(false), []);

  return { runCommand, shortcutsOpen, toggleShortcuts, closeShortcuts };
}
