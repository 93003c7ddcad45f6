// The reminders screen's derived texts and lists: repeat and state texts, the current due date,
// the filters and the sort, and the editor's custom repeat bounds.
import { describe, expect, it } from 'vitest';
import { idOf, makeReminderEntry } from '../../model/test-fixtures';
import {
  currentDueDate,
  customRepeatOf,
  intervalsOfCustom,
  isOverdueEntry,
  repeatChoice,
  repeatText,
  sortEntries,
  stateText,
  visibleEntries,
} from './reminder-schedule';

const t = (_key: string, english: string) => english;
const NOW = '2026-03-10T12:00:00.000Z';

describe('repeat text', () => {
  it.each([
    [{ intervalMonths: null, intervalDays: 14 }, 'Every 2 weeks'],
    [{ intervalMonths: null, intervalDays: 10 }, 'Every 10 days'],
    [{ intervalMonths: null, intervalDays: 1 }, 'Every 1 day'],
    [{ intervalMonths: null, intervalDays: 7 }, 'Every 1 week'],
    [{ intervalMonths: 24 }, 'Every 2 years'],
    [{ intervalMonths: 12 }, 'Every 1 year'],
    [{ intervalMonths: 18 }, 'Every 18 months'],
    [{ intervalMonths: 1 }, 'Every 1 month'],
    [{ intervalMonths: null }, 'Once'],
    [{ intervalMonths: null, intervalDays: null }, 'Once'],
  ])('%j reads "%s"', (intervals, text) => {
    expect(repeatText(t, intervals)).toBe(text);
  });
});

describe('due date and state', () => {
  it('a yearly entry anchored three years ago is due on its next anniversary, whatever its stored occurrence', () => {
    for (const occurrence of [0, 1, 7]) {
      const entry = makeReminderEntry(idOf(1), {
        anchorDate: '2023-03-11',
        intervalMonths: 12,
        occurrence,
      });
      expect(currentDueDate(entry, NOW)).toBe('2026-03-11');
      expect(stateText(t, entry, NOW)).toBe('In 1 day');
      expect(isOverdueEntry(entry, NOW)).toBe(false);
    }
  });

  it('uses the entry zone for today', () => {
    // 23:30 UTC on the 10th is already the 11th in Tokyo.
    const entry = makeReminderEntry(idOf(1), {
      anchorDate: '2026-03-11',
      intervalMonths: null,
      timezone: 'Asia/Tokyo',
    });
    expect(stateText(t, entry, '2026-03-10T23:30:00.000Z')).toBe('Due today');
  });

  it.each([
    ['2026-03-10', 'Due today', false],
    ['2026-03-09', '1 day ago', true],
    ['2026-03-07', '3 days ago', true],
    ['2026-03-15', 'In 5 days', false],
  ])('a one-time entry on %s reads "%s"', (anchorDate, text, overdue) => {
    const entry = makeReminderEntry(idOf(1), { anchorDate, intervalMonths: null });
    expect(currentDueDate(entry, NOW)).toBe(anchorDate);
    expect(stateText(t, entry, NOW)).toBe(text);
    expect(isOverdueEntry(entry, NOW)).toBe(overdue);
  });

  it('archived reads "Inactive", completed "Done", and neither is overdue', () => {
    const past = { anchorDate: '2026-03-01', intervalMonths: null };
    const archived = makeReminderEntry(idOf(1), { ...past, archivedAt: NOW });
    const completed = makeReminderEntry(idOf(2), { ...past, completedAt: NOW });
    expect(stateText(t, archived, NOW)).toBe('Inactive');
    expect(stateText(t, completed, NOW)).toBe('Done');
    expect(isOverdueEntry(archived, NOW) || isOverdueEntry(completed, NOW)).toBe(false);
  });
});

describe('visible entries and their order', () => {
  const G = idOf(50);
  const entries = [
    makeReminderEntry(idOf(1), { title: 'Domain', groupId: G, starred: true }),
    makeReminderEntry(idOf(2), { title: 'Passport', description: 'Embassy', archivedAt: NOW }),
    makeReminderEntry(idOf(3), { title: 'Lease', completedAt: NOW }),
    makeReminderEntry(idOf(4), { title: 'Gone', deletedAt: NOW }),
  ];
  const ids = (list: { id: string }[]) => list.map((entry) => entry.id);
  const base = { starredOnly: false, category: 'all', status: 'all' as const, search: '' };

  it.each([
    [{ status: 'active' as const }, [idOf(1)]],
    [{ status: 'archived' as const }, [idOf(2), idOf(3)]],
    [{}, [idOf(1), idOf(2), idOf(3)]],
    [{ starredOnly: true }, [idOf(1)]],
    [{ category: G }, [idOf(1)]],
    [{ category: '' }, [idOf(2), idOf(3)]],
    [{ search: 'EMBASSY' }, [idOf(2)]],
    [{ search: 'passport embassy' }, [idOf(2)]],
    [{ search: ' lease' }, []],
  ])('%j', (filters, expected) => {
    expect(ids(visibleEntries(entries, { ...base, ...filters }))).toEqual(expected);
  });

  it('sorts by due date with ties in id order, and by title', () => {
    const sameDay = { anchorDate: '2026-04-01', intervalMonths: null };
    const list = [
      makeReminderEntry(idOf(9), sameDay),
      makeReminderEntry(idOf(3), { anchorDate: '2026-05-01', intervalMonths: null }),
      makeReminderEntry(idOf(5), sameDay),
    ];
    expect(ids(sortEntries(list, 'due', NOW))).toEqual([idOf(5), idOf(9), idOf(3)]);
    const titled = [
      makeReminderEntry(idOf(2), { title: 'b' }),
      makeReminderEntry(idOf(1), { title: 'B' }),
      makeReminderEntry(idOf(3), { title: 'a' }),
    ];
    expect(ids(sortEntries(titled, 'title', NOW, 'en'))[0]).toBe(idOf(3));
  });
});

describe('custom repeat', () => {
  it.each([
    [{ intervalMonths: 18 }, 'custom', { count: 18, unit: 'months' }],
    [{ intervalMonths: 24 }, '24', { count: 2, unit: 'years' }],
    [{ intervalMonths: null, intervalDays: 14 }, 'custom', { count: 2, unit: 'weeks' }],
    [{ intervalMonths: null, intervalDays: 10 }, 'custom', { count: 10, unit: 'days' }],
    [{ intervalMonths: null }, 'once', { count: 1, unit: 'months' }],
  ])('%j shows %s and starts at %j', (intervals, choice, start) => {
    expect(repeatChoice(intervals)).toBe(choice);
    expect(customRepeatOf(intervals)).toEqual(start);
  });

  it.each([
    [3660, 'days', { intervalMonths: null, intervalDays: 3660 }],
    [3661, 'days', null],
    [522, 'weeks', { intervalMonths: null, intervalDays: 3654 }],
    [523, 'weeks', null],
    [120, 'months', { intervalMonths: 120, intervalDays: null }],
    [10, 'years', { intervalMonths: 120, intervalDays: null }],
    [11, 'years', null],
    [0, 'months', null],
    [1.5, 'months', null],
  ] as const)('%d %s', (count, unit, intervals) => {
    expect(intervalsOfCustom(count, unit)).toEqual(intervals);
  });
});
