// The notes screen's list rules: search, category, tags, starred, order, and settling filters.
import { describe, expect, it } from 'vitest';
import { idOf, makeNote } from '../../model/test-fixtures';
import { activeFilterCount, NO_FILTERS, settleFilters, visibleItems } from './note-list';

const WORK = idOf(50);
const notes = [
  makeNote(idOf(1), { title: 'Shopping LIST', content: 'Milk', groupId: WORK }),
  makeNote(idOf(2), { title: 'Ideas', content: 'A new ÉTUDE plan', tagIds: [idOf(60)] }),
  makeNote(idOf(3), {
    title: 'Trip',
    content: 'Tickets',
    starred: true,
    tagIds: [idOf(60), idOf(61)],
  }),
  makeNote(idOf(4), { title: 'Gone', content: 'list', deletedAt: '2026-02-01T00:00:00.000Z' }),
];
const ids = (items: { id: string }[]) => items.map((item) => item.id);

describe('visibleItems', () => {
  it.each([
    ['list', [idOf(1)]],
    ['  list\t', [idOf(1)]],
    ['étude', [idOf(2)]],
    // The title and the content are joined by a line break, never run together.
    ['listmilk', []],
    ['   ', [idOf(1), idOf(2), idOf(3)]],
  ])('search %j finds %j, ignoring case and surrounding whitespace', (search, expected) => {
    expect(ids(visibleItems(notes, { ...NO_FILTERS, search }, 'title', 'en')).sort()).toEqual(
      expected,
    );
  });

  it('filters by category, "none", every chosen tag and the starred flag', () => {
    const shown = (filters: Partial<typeof NO_FILTERS>) =>
      ids(visibleItems(notes, { ...NO_FILTERS, ...filters }, 'title', 'en')).sort();
    expect(shown({ category: WORK })).toEqual([idOf(1)]);
    expect(shown({ category: 'none' })).toEqual([idOf(2), idOf(3)]);
    expect(shown({ tagIds: [idOf(60)] })).toEqual([idOf(2), idOf(3)]);
    expect(shown({ tagIds: [idOf(60), idOf(61)] })).toEqual([idOf(3)]);
    expect(shown({ starredOnly: true })).toEqual([idOf(3)]);
  });

  it('sorts by updated, created or title, equal keys by id', () => {
    const at = (day: number) => `2026-03-0${day}T10:00:00.000Z`;
    const items = [
      makeNote(idOf(12), { title: 'b', updatedAt: at(5), createdAt: at(1) }),
      makeNote(idOf(11), { title: 'a', updatedAt: at(5), createdAt: at(2) }),
      makeNote(idOf(13), { title: 'C', updatedAt: at(6), createdAt: at(2) }),
    ];
    expect(ids(visibleItems(items, NO_FILTERS, 'updated', 'en'))).toEqual([
      idOf(13),
      idOf(11),
      idOf(12),
    ]);
    expect(ids(visibleItems(items, NO_FILTERS, 'created', 'en'))).toEqual([
      idOf(11),
      idOf(13),
      idOf(12),
    ]);
    expect(ids(visibleItems(items, NO_FILTERS, 'title', 'en'))).toEqual([
      idOf(11),
      idOf(12),
      idOf(13),
    ]);
  });
});

describe('settleFilters', () => {
  const group = { id: WORK, deletedAt: null };
  const tag = { id: idOf(60), deletedAt: null };

  it('keeps live choices as the same object', () => {
    const filters = { ...NO_FILTERS, category: WORK, tagIds: [idOf(60)] };
    expect(settleFilters(filters, [group], [tag])).toBe(filters);
    const none = { ...NO_FILTERS, category: 'none' };
    expect(settleFilters(none, [], [])).toBe(none);
  });

  it('returns a deleted category to "all" and drops deleted tags', () => {
    const filters = { ...NO_FILTERS, category: WORK, tagIds: [idOf(60), idOf(61)] };
    const settled = settleFilters(
      filters,
      [{ ...group, deletedAt: '2026-02-01T00:00:00.000Z' }],
      [tag, { id: idOf(61), deletedAt: '2026-02-01T00:00:00.000Z' }],
    );
    expect(settled).toEqual({ ...filters, category: 'all', tagIds: [idOf(60)] });
  });
});

it('counts the category, each tag and a sort other than "updated" as active filters', () => {
  expect(activeFilterCount(NO_FILTERS, 'updated')).toBe(0);
  expect(activeFilterCount({ ...NO_FILTERS, category: 'none', tagIds: ['a', 'b'] }, 'title')).toBe(
    4,
  );
});
