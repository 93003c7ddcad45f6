// Reading the stored widget layout, and the layout operations.
import { describe, expect, it } from 'vitest';
import {
  DEFAULT_LAYOUT,
  gridEntries,
  moveWidget,
  parseLayout,
  reorderLayout,
  toggleVisible,
  type WidgetEntry,
} from './dashboard-layout';

const keys = (layout: readonly WidgetEntry[]) => layout.map((entry) => entry.key);
const DEFAULT_KEYS = keys(DEFAULT_LAYOUT);

describe('parseLayout', () => {
  it('takes the first entry of a key, skips unknown and repeated ones and appends the rest', () => {
    const layout = parseLayout(
      JSON.stringify([
        { key: 'notes', visible: false },
        { key: 'weather', visible: true },
        { key: 'notes', visible: true },
        'agenda',
        null,
      ]),
    );
    expect(keys(layout)).toEqual([
      'notes',
      'metrics',
      'agenda',
      'routines',
      'starred',
      'lists',
      'reminders',
    ]);
    expect(layout[0]).toEqual({ key: 'notes', title: 'Recent notes', visible: false, colSpan: 1 });
    expect(layout.slice(1).every((entry) => entry.visible)).toBe(true);
  });

  it.each([
    ['a width of 3', { key: 'lists', colSpan: 3 }, { visible: true, colSpan: 1 }],
    ['a width of 2', { key: 'lists', colSpan: 2 }, { visible: true, colSpan: 2 }],
    ['a visible flag that is not a boolean', { key: 'lists', visible: 'no' }, { visible: true }],
    ['a stored title', { key: 'lists', title: 'Mine' }, { title: 'My Task Lists' }],
  ])('falls back to the default for %s', (_name, stored, expected) => {
    const layout = parseLayout(JSON.stringify([stored]));
    expect(layout[0]).toMatchObject({ key: 'lists', ...expected });
  });

  it.each([
    ['nothing stored', null],
    ['unreadable text', '{not json'],
    ['an empty array', '[]'],
    ['an object', '{"key":"notes"}'],
    ['a number', '7'],
  ])('gives the defaults for %s', (_name, raw) => {
    expect(parseLayout(raw)).toEqual(DEFAULT_LAYOUT);
  });
});

describe('moveWidget', () => {
  it('swaps with the neighbour the grid shows, passing over routines and hidden widgets', () => {
    // Default order: metrics, agenda, routines, starred, lists, notes, reminders.
    const forward = moveWidget(DEFAULT_LAYOUT, 'agenda', 1);
    expect(keys(gridEntries(forward))).toEqual([
      'starred',
      'agenda',
      'lists',
      'notes',
      'reminders',
    ]);

    const hidden = toggleVisible(DEFAULT_LAYOUT, 'lists');
    expect(keys(gridEntries(moveWidget(hidden, 'notes', -1)))).toEqual([
      'agenda',
      'notes',
      'starred',
      'reminders',
    ]);
    // The hidden entry keeps its place in the stored order.
    expect(keys(moveWidget(hidden, 'notes', -1)).indexOf('lists')).toBe(4);
  });

  it('leaves the first and last grid widgets where they are at the edges', () => {
    expect(keys(moveWidget(DEFAULT_LAYOUT, 'agenda', -1))).toEqual(DEFAULT_KEYS);
    expect(keys(moveWidget(DEFAULT_LAYOUT, 'reminders', 1))).toEqual(DEFAULT_KEYS);
  });
});

describe('reorderLayout', () => {
  it('puts the committed widgets into their own places and keeps the others', () => {
    const hidden = toggleVisible(DEFAULT_LAYOUT, 'starred');
    const next = reorderLayout(hidden, ['reminders', 'agenda', 'lists', 'notes']);
    expect(keys(next)).toEqual([
      'metrics',
      'reminders',
      'routines',
      'starred',
      'agenda',
      'lists',
      'notes',
    ]);
    expect(next.find((entry) => entry.key === 'starred')?.visible).toBe(false);
  });
});
