// @vitest-environment happy-dom
// The shortcuts dialog lays its groups out as a masonry in reading order, placed again whenever
// the search changes which groups are shown.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { shortcutGroups } from './app-menus';
import { KeyboardShortcutsDialog } from './keyboard-shortcuts-dialog';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

it('places the shown groups in reading order again when the search hides some', () => {
  // A group is as tall as its rows.
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
    this: HTMLElement,
  ) {
    return { height: this.querySelectorAll('li').length * 20 } as DOMRect;
  });
  render(<KeyboardShortcutsDialog groups={shortcutGroups} onClose={() => undefined} />);
  const grid = document.querySelector<HTMLElement>('.keyboard-shortcuts-groups')!;
  expect(grid.getAttribute('data-masonry')).toBe('true');
  grid.style.gridTemplateColumns = '300px 300px';
  grid.style.columnGap = '24px';

  // File, View and Help keep their Ctrl+Shift rows: Help starts the second row, under File.
  fireEvent.change(screen.getByRole('textbox', { name: 'Find a shortcut' }), {
    target: { value: 'Ctrl+Shift+' },
  });
  const places = [...grid.querySelectorAll<HTMLElement>('.keyboard-shortcuts-group')].map(
    (group) => [
      group.querySelector('h3')?.textContent,
      group.style.gridColumnStart,
      group.style.gridRowStart,
      group.style.gridRowEnd,
    ],
  );
  expect(places.map(([label]) => label)).toEqual(['File', 'View', 'Help']);
  expect(places).toEqual([
    ['File', '1', '1', 'span 64'],
    ['View', '2', '1', 'span 84'],
    ['Help', '1', '65', 'span 64'],
  ]);
});
