// The window-wide keys of the title bar, on one listener: the command shortcuts (of which only
// Ctrl+Q acts while typing), Ctrl+/ for the shortcuts dialog, F10 to reach the menu bar and Alt
// with a menu's letter to open that menu; and Ctrl+Q as the desktop tells of it, ahead of the
// keys typed before it.
import { useEffect, useLayoutEffect, useRef } from 'react';
import {
  commandAvailable,
  findMenuCommand,
  matchShortcut,
  type MenuCommand,
  type MenuId,
} from '../app-menus';
import { isModalDialogOpen } from '../../kit/scroll-lock';
import { formOpen, isTyping } from './focus';

const MENU_LETTERS: Readonly<Record<string, MenuId>> = {
  f: 'file',
  e: 'edit',
  v: 'view',
  h: 'help',
};

interface GlobalShortcutsOptions {
  ready: boolean;
  shortcutsOpen: boolean;
  closeMenu: (focusButton?: boolean) => void;
  openMenuWith: (id: MenuId, target: 'first') => void;
  focusMenuBar: () => void;
  rememberFocus: () => void;
  runCommand: (command: MenuCommand) => Promise<void>;
  toggleShortcuts: () => void;
  /** Says why the quit is held; the key is taken wherever the focus is, typing included. */
  quitBlocked: () => void;
  /** Hears of Ctrl+Q as it is pressed, before the page has the keys typed ahead of it. */
  watchQuitKeys: (listener: () => void) => () => void;
}

/** The callbacks must be stable: the listener is added once and reads the flags when a key comes. */
export function useGlobalShortcuts({
  ready,
  shortcutsOpen,
  closeMenu,
  openMenuWith,
  focusMenuBar,
  rememberFocus,
  runCommand,
  toggleShortcuts,
  quitBlocked,
  watchQuitKeys,
}: GlobalShortcutsOptions) {
  const latest = useRef({ ready, shortcutsOpen });
  useLayoutEffect(() => {
    latest.current = { ready, shortcutsOpen };
  });
  // The quit went ahead as Ctrl+Q was pressed: the key, when it comes, has nothing left to do.
  const quitAhead = useRef(false);

  // Ctrl+Q as it is pressed, while the keys typed before it may still be on their way here: a
  // quit nothing holds goes now, and the window with it, and those keys still reach their fields
  // and are kept as the program ends. A quit an open form holds is left to the key itself, which
  // says why in its turn.
  useEffect(
    () =>
      watchQuitKeys(() => {
        const quit = findMenuCommand('quit');
        if (!quit || !commandAvailable(quit, latest.current.ready) || formOpen()) return;
        quitAhead.current = true;
        closeMenu(false);
        void runCommand(quit);
      }),
    [watchQuitKeys, closeMenu, runCommand],
  );

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing || event.repeat) return;
      const command = matchShortcut(event);
      if (event.getModifierState?.('AltGraph')) return;
      const typing = isTyping(event.target);
      if (command?.id === 'quit' && quitAhead.current) {
        quitAhead.current = false;
        event.preventDefault();
        return;
      }
      if (command?.id === 'shortcuts') {
        if (latest.current.shortcutsOpen || !isModalDialogOpen()) {
          event.preventDefault();
          closeMenu(false);
          toggleShortcuts();
        }
        return;
      }
      // A quit held for an open form says why from the key as from the menu, also from a field
      // of that form, where the other shortcuts pause.
      if (command?.id === 'quit' && commandAvailable(command, latest.current.ready) && formOpen()) {
        event.preventDefault();
        closeMenu(false);
        quitBlocked();
        return;
      }
      // Quit goes on while typing: Ctrl+Q types nothing, and what the field holds is kept as a
      // draft when the program ends. The other commands pause there, so that their keys stay
      // the field's (Ctrl+N, Ctrl+1 and the rest).
      if (command) {
        const whileTyping = command.id === 'quit';
        const available = commandAvailable(command, latest.current.ready);
        if (available && (!typing || whileTyping) && !formOpen()) {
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
        focusMenuBar();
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
  }, [
    closeMenu,
    openMenuWith,
    focusMenuBar,
    rememberFocus,
    runCommand,
    toggleShortcuts,
    quitBlocked,
  ]);
}
