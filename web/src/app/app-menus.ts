// The title bar's menu table, the keyboard shortcuts built from it, and the matcher that maps a
// key press to a command. No React here, so the global keys and the dialog share one source.
import { SCREENS } from '../screens/registry';

export type MenuId = 'file' | 'edit' | 'view' | 'help';

export interface MenuCommand {
  id: string;
  label: string;
  shortcut?: string;
  /** Available while no workspace is open. */
  signedOut?: boolean;
  /** A text-editing command, typed into the web view by the desktop side. */
  editing?: boolean;
}

export interface AppMenu {
  id: MenuId;
  label: string;
  groups: readonly (readonly MenuCommand[])[];
}

export const appMenus: readonly AppMenu[] = [
  {
    id: 'file',
    label: 'File',
    groups: [
      [
        { id: 'new-task', label: 'New task' },
        { id: 'new-note', label: 'New note' },
        { id: 'new-document', label: 'New document' },
        { id: 'new-routine', label: 'New routine' },
        { id: 'new-reminder', label: 'New reminder' },
      ],
      [{ id: 'sync', label: 'Sync now', shortcut: 'Ctrl+Shift+S' }],
      [
        { id: 'hide', label: 'Hide to tray', shortcut: 'Ctrl+Shift+H', signedOut: true },
        { id: 'quit', label: 'Quit Talvor', shortcut: 'Ctrl+Q', signedOut: true },
      ],
    ],
  },
  {
    id: 'edit',
    label: 'Edit',
    groups: [
      [
        { id: 'undo', label: 'Undo', shortcut: 'Ctrl+Z', editing: true },
        { id: 'redo', label: 'Redo', shortcut: 'Ctrl+Y', editing: true },
      ],
      [
        { id: 'cut', label: 'Cut', shortcut: 'Ctrl+X', editing: true },
        { id: 'copy', label: 'Copy', shortcut: 'Ctrl+C', editing: true },
        { id: 'paste', label: 'Paste', shortcut: 'Ctrl+V', editing: true },
        { id: 'select-all', label: 'Select all', shortcut: 'Ctrl+A', editing: true },
      ],
      [
        { id: 'settings', label: 'Preferences…', shortcut: 'Ctrl+,', signedOut: true },
        { id: 'account', label: 'Account settings…' },
      ],
    ],
  },
  {
    id: 'view',
    label: 'View',
    groups: [
      [{ id: 'sidebar', label: 'Sidebar…' }],
      [
        { id: 'assistant', label: 'Talvor Assistant', shortcut: 'Ctrl+Shift+A' },
        { id: 'notifications', label: 'Notifications', shortcut: 'Ctrl+Shift+I' },
      ],
      [
        { id: 'theme', label: 'Switch light / dark', shortcut: 'Ctrl+Shift+L' },
        { id: 'language', label: 'Language…' },
      ],
    ],
  },
  {
    id: 'help',
    label: 'Help',
    groups: [
      [
        { id: 'quick-guide', label: 'Quick guide' },
        { id: 'guide', label: 'Talvor guide', shortcut: 'F1' },
        { id: 'shortcuts', label: 'Keyboard shortcuts', shortcut: 'Ctrl+/', signedOut: true },
        { id: 'api-keys', label: 'API & MCP', shortcut: 'Ctrl+Shift+K' },
      ],
      [{ id: 'updates', label: 'Updates…', shortcut: 'Ctrl+Shift+U', signedOut: true }],
      [{ id: 'about', label: 'About Talvor', signedOut: true }],
    ],
  },
];

/** The module shortcuts, from the screen registry, in the order of their keys. */
export const navigationShortcuts: readonly MenuCommand[] = SCREENS.flatMap((screen) =>
  'shortcut' in screen
    ? [{ id: screen.id, label: screen.shortcut.label, shortcut: screen.shortcut.keys }]
    : [],
).sort((a, b) => a.shortcut.localeCompare(b.shortcut));

export const newItemCommand: MenuCommand = {
  id: 'new-item',
  label: 'New item in current tab',
  shortcut: 'Ctrl+N',
};

const CREATION_COMMANDS: Readonly<Record<string, string>> = {
  dashboard: 'new-task',
  lists: 'new-task',
  tasks: 'new-task',
  notes: 'new-note',
  documents: 'new-document',
  routines: 'new-routine',
  reminders: 'new-reminder',
};

/** The creation command that Ctrl+N stands for in a module, or null. */
export function creationCommandFor(module: string): string | null {
  return Object.hasOwn(CREATION_COMMANDS, module) ? CREATION_COMMANDS[module] : null;
}

const menuCommands = appMenus.flatMap((menu) => menu.groups.flat());

/** Every command the matcher searches, in the order it searches them. */
export const shortcutCommands: readonly MenuCommand[] = [
  newItemCommand,
  ...menuCommands,
  ...navigationShortcuts,
];

export interface ShortcutRow {
  id: string;
  label: string;
  shortcut: string;
}

export interface ShortcutGroup {
  id: string;
  label: string;
  rows: readonly ShortcutRow[];
}

const row = (command: MenuCommand): ShortcutRow => ({
  id: command.id,
  label: command.label,
  shortcut: command.shortcut ?? '',
});

export const shortcutGroups: readonly ShortcutGroup[] = [
  { id: 'navigation', label: 'Navigation', rows: navigationShortcuts.map(row) },
  ...appMenus.map((menu) => ({
    id: menu.id,
    label: menu.label,
    rows: [
      ...(menu.id === 'file' ? [row(newItemCommand)] : []),
      ...menu.groups
        .flat()
        .filter((command) => command.shortcut !== undefined)
        .map(row),
    ],
  })),
  {
    id: 'menus',
    label: 'Menus & dialogs',
    rows: [
      { id: 'menu-focus', label: 'Focus application menus', shortcut: 'F10' },
      { id: 'menu-file', label: 'Open File menu', shortcut: 'Alt+F' },
      { id: 'menu-edit', label: 'Open Edit menu', shortcut: 'Alt+E' },
      { id: 'menu-view', label: 'Open View menu', shortcut: 'Alt+V' },
      { id: 'menu-help', label: 'Open Help menu', shortcut: 'Alt+H' },
      { id: 'dismiss', label: 'Close popup / request to close form', shortcut: 'Esc' },
    ],
  },
];

/** Whether a command may run: a workspace is open, or it works signed out, or it edits text. */
export function commandAvailable(command: MenuCommand, ready: boolean): boolean {
  return ready || command.signedOut === true || command.editing === true;
}

export function findMenuCommand(id: string): MenuCommand | undefined {
  return shortcutCommands.find((command) => command.id === id);
}

export type ShortcutKeyEvent = Pick<
  KeyboardEvent,
  'key' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey' | 'repeat' | 'isComposing'
>;

function matches(shortcut: string, event: ShortcutKeyEvent): boolean {
  const parts = shortcut.toLowerCase().split('+');
  const key = parts[parts.length - 1];
  const modifiers = new Set(parts.slice(0, -1));
  return (
    event.ctrlKey === modifiers.has('ctrl') &&
    event.shiftKey === modifiers.has('shift') &&
    event.altKey === modifiers.has('alt') &&
    event.key.toLowerCase() === key
  );
}

/** The command a key press stands for; editing commands are left to the web view's own keys. */
export function matchShortcut(event: ShortcutKeyEvent): MenuCommand | null {
  if (event.isComposing || event.repeat || event.metaKey) return null;
  return (
    shortcutCommands.find(
      (command) =>
        command.shortcut !== undefined && !command.editing && matches(command.shortcut, event),
    ) ?? null
  );
}
