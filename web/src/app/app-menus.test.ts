// The menu table's derived lists and the key matcher.
import { describe, expect, it } from 'vitest';
import {
  commandAvailable,
  creationCommandFor,
  matchShortcut,
  shortcutCommands,
  shortcutGroups,
  type ShortcutKeyEvent,
} from './app-menus';

const key = (key: string, extra: Partial<ShortcutKeyEvent> = {}): ShortcutKeyEvent => ({
  key,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  repeat: false,
  isComposing: false,
  ...extra,
});

describe('matchShortcut', () => {
  it.each([
    ['Ctrl+,', key(',', { ctrlKey: true }), 'settings'],
    ['F1', key('F1'), 'guide'],
    ['Ctrl+Shift+S', key('S', { ctrlKey: true, shiftKey: true }), 'sync'],
    ['Ctrl+N', key('n', { ctrlKey: true }), 'new-item'],
    ['Ctrl+1', key('1', { ctrlKey: true }), 'dashboard'],
    ['Ctrl+/', key('/', { ctrlKey: true }), 'shortcuts'],
  ])('%s finds its command', (_name, event, id) => {
    expect(matchShortcut(event)?.id).toBe(id);
  });

  it.each([
    ['an editing key', key('z', { ctrlKey: true })],
    ['an extra modifier', key('s', { ctrlKey: true, shiftKey: true, altKey: true })],
    ['a missing modifier', key('s', { ctrlKey: true })],
    ['a repeat', key('q', { ctrlKey: true, repeat: true })],
    ['a composition', key('q', { ctrlKey: true, isComposing: true })],
    ['the Windows key', key('q', { ctrlKey: true, metaKey: true })],
  ])('ignores %s', (_name, event) => {
    expect(matchShortcut(event)).toBeNull();
  });
});

describe('menu table', () => {
  it('searches new-item, then the menus in order, then navigation', () => {
    const ids = shortcutCommands.map((command) => command.id);
    expect(ids[0]).toBe('new-item');
    expect(ids.slice(1, 4)).toEqual(['new-task', 'new-note', 'new-document']);
    expect(ids.slice(-7)).toEqual([
      'dashboard',
      'tasks',
      'notes',
      'documents',
      'routines',
      'chat',
      'reminders',
    ]);
  });

  it('groups the dialog rows with new-item first in File and only commands with keys', () => {
    expect(shortcutGroups.map((group) => group.id)).toEqual([
      'navigation',
      'file',
      'edit',
      'view',
      'help',
      'menus',
    ]);
    const file = shortcutGroups[1].rows.map((row) => row.id);
    expect(file).toEqual(['new-item', 'sync', 'hide', 'quit']);
    expect(shortcutGroups[5].rows.map((row) => row.shortcut)).toEqual([
      'F10',
      'Alt+F',
      'Alt+E',
      'Alt+V',
      'Alt+H',
      'Esc',
    ]);
  });

  it('keeps only the signed-out and editing commands available while signed out', () => {
    const available = shortcutCommands
      .filter((command) => commandAvailable(command, false))
      .map((command) => command.id);
    expect(available).toEqual([
      'hide',
      'quit',
      'undo',
      'redo',
      'cut',
      'copy',
      'paste',
      'select-all',
      'settings',
      'shortcuts',
      'updates',
      'about',
    ]);
  });

  it.each([
    ['dashboard', 'new-task'],
    ['lists', 'new-task'],
    ['notes', 'new-note'],
    ['reminders', 'new-reminder'],
    ['chat', null],
    ['guide', null],
  ])('creation command of %s', (module, command) => {
    expect(creationCommandFor(module)).toBe(command);
  });
});
