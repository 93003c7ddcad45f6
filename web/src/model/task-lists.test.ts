// Tests of the shared list helpers and of due values made from date and time fields.

import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { DueValue } from './primitives';
import {
  buildDueValue,
  countOpenTasksByRoutine,
  countTasksByList,
  groupTasksByList,
  matchesArchiveFilter,
  nearestTasks,
  parseLocalDateTime,
  splitDueValue,
} from './task-lists';
import { TASK_PRIORITIES } from './task-priorities';
import { idOf, makeList, makeTask } from './test-fixtures';

const NY = 'America/New_York';
const failed = 'VALIDATION_FAILED';

describe('buildDueValue', () => {
  it.each<[string, string, string, string | null, DueValue | null | typeof failed]>([
    ['both empty', '', '', NY, null],
    ['blank fields', '  ', ' ', NY, null],
    ['a time without a day', '', '09:00', NY, failed],
    ['a day without a time', ' 2026-03-08 ', '', NY, { kind: 'date', date: '2026-03-08' }],
    ['a day that does not exist', '2026-02-30', '', NY, failed],
    ['a time that cannot be read', '2026-03-08', '9:00', NY, failed],
    [
      'a fixed-offset zone',
      '2026-03-10',
      '09:00',
      'Asia/Ho_Chi_Minh',
      { kind: 'datetime', at: '2026-03-10T02:00:00.000Z' },
    ],
    ['a wall time the zone skips', '2026-03-08', '02:30', NY, failed],
    // A single-step offset guess lands on 08:30Z here, an hour late.
    [
      'the hour after the jump',
      '2026-03-08',
      '03:30',
      NY,
      { kind: 'datetime', at: '2026-03-08T07:30:00.000Z' },
    ],
    [
      'a wall time the zone repeats (the earlier one)',
      '2026-11-01',
      '01:30',
      NY,
      { kind: 'datetime', at: '2026-11-01T05:30:00.000Z' },
    ],
    ['an unknown zone', '2026-03-08', '09:00', 'Mars/Olympus', failed],
  ])('%s', (_case, day, time, zone, expected) => {
    if (expected === failed) {
      expect(() => buildDueValue(day, time, zone)).toThrow(failed);
    } else {
      expect(buildDueValue(day, time, zone)).toEqual(expected);
    }
  });
});

describe('splitDueValue', () => {
  it.each<[string, DueValue | null, string, { day: string; time: string }]>([
    ['no value', null, NY, { day: '', time: '' }],
    ['a date', { kind: 'date', date: '2026-03-08' }, NY, { day: '2026-03-08', time: '' }],
    [
      'an instant, on the zone wall clock',
      { kind: 'datetime', at: '2026-03-08T07:30:00.000Z' },
      NY,
      { day: '2026-03-08', time: '03:30' },
    ],
    [
      'an instant that is the next day in the zone',
      { kind: 'datetime', at: '2026-03-10T18:00:00.000Z' },
      'Asia/Ho_Chi_Minh',
      { day: '2026-03-11', time: '01:00' },
    ],
    [
      'the second of two repeated wall times',
      { kind: 'datetime', at: '2026-11-01T06:30:00.000Z' },
      NY,
      { day: '2026-11-01', time: '01:30' },
    ],
  ])('%s', (_case, due, zone, expected) => {
    expect(splitDueValue(due, zone)).toEqual(expected);
  });

  it('gives back the fields that built the value', () => {
    for (const [day, time] of [
      ['2026-03-08', '03:30'],
      ['2026-11-01', '01:30'],
      ['2026-07-01', '23:59'],
    ]) {
      expect(splitDueValue(buildDueValue(day, time, NY), NY)).toEqual({ day, time });
    }
  });
});

describe('parseLocalDateTime', () => {
  it.each([
    ['2026-03-08T03:30', NY, '2026-03-08T07:30:00.000Z'],
    ['2026-03-10T09:00', 'Asia/Ho_Chi_Minh', '2026-03-10T02:00:00.000Z'],
    ['2026-03-08T02:30', NY, failed],
    ['2026-03-08', NY, failed],
    ['2026-03-08T03:30:00', NY, failed],
    ['2026-03-08 03:30', NY, failed],
    ['26-03-08T03:30', NY, failed],
    ['2026-03-08T24:00', NY, failed],
  ])('%s in %s gives %s', (text, zone, expected) => {
    if (expected === failed) expect(() => parseLocalDateTime(text, zone)).toThrow(failed);
    else expect(parseLocalDateTime(text, zone)).toBe(expected);
  });
});

describe('due values in the system zone', () => {
  beforeAll(() => {
    vi.stubEnv('TZ', NY);
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it('reads and checks wall times against the system clock', () => {
    expect(buildDueValue('2026-03-08', '03:30')).toEqual({
      kind: 'datetime',
      at: '2026-03-08T07:30:00.000Z',
    });
    expect(buildDueValue('2026-11-01', '01:30', '')).toEqual({
      kind: 'datetime',
      at: '2026-11-01T05:30:00.000Z',
    });
    expect(() => buildDueValue('2026-03-08', '02:30')).toThrow(failed);
    expect(() => parseLocalDateTime('2026-03-08T02:30', null)).toThrow(failed);
    expect(parseLocalDateTime('0050-06-01T12:00')).toMatch(/^0050-06-01T/);
    expect(splitDueValue({ kind: 'datetime', at: '2026-03-08T07:30:00.000Z' })).toEqual({
      day: '2026-03-08',
      time: '03:30',
    });
  });
});

describe('list helpers', () => {
  it.each([
    [null, 'active', true],
    [undefined, 'active', true],
    ['2026-01-02T00:00:00.000Z', 'active', false],
    [null, 'archived', false],
    ['2026-01-02T00:00:00.000Z', 'archived', true],
    [null, 'all', true],
    ['2026-01-02T00:00:00.000Z', 'all', true],
  ] as const)('archivedAt %s passes %s: %s', (archivedAt, filter, expected) => {
    expect(matchesArchiveFilter(archivedAt, filter)).toBe(expected);
  });

  it('groups and counts by list and routine', () => {
    const listA = idOf(100);
    const routine = idOf(200);
    const tasks = [
      makeTask(idOf(1), { listId: listA, routineId: routine }),
      makeTask(idOf(2)),
      makeTask(idOf(3), { listId: listA, status: 'completed', routineId: routine }),
      makeTask(idOf(4), { listId: listA, deletedAt: '2026-01-02T00:00:00.000Z' }),
      makeTask(idOf(5), { routineId: routine, deletedAt: '2026-01-02T00:00:00.000Z' }),
      makeTask(idOf(6), { listId: listA }),
    ];
    const groups = groupTasksByList(tasks);
    expect(groups.get(listA)?.map((task) => task.id)).toEqual([1, 3, 4, 6].map(idOf));
    expect(groups.get(null)?.map((task) => task.id)).toEqual([2, 5].map(idOf));
    expect([...countTasksByList(tasks)]).toEqual([
      [listA, 3],
      [null, 1],
    ]);
    expect([...countTasksByList(tasks, true)]).toEqual([
      [listA, 2],
      [null, 1],
    ]);
    expect([...countOpenTasksByRoutine(tasks)]).toEqual([[routine, 1]]);
  });

  it('picks at most five visible open tasks with a deadline still ahead, in task order', () => {
    const now = '2026-03-10T12:00:00.000Z';
    const open = idOf(100);
    const archived = idOf(101);
    const lists = [makeList(open), makeList(archived, { archivedAt: now })];
    const at = (hour: number): DueValue => ({
      kind: 'datetime',
      at: `2026-03-1${hour < 10 ? 1 : 2}T${String(hour).padStart(2, '0')}:00:00.000Z`,
    });
    const tasks = [
      makeTask(idOf(1), { due: at(9) }),
      makeTask(idOf(2), { due: { kind: 'date', date: '2026-03-09' } }), // overdue
      makeTask(idOf(3), { due: at(8), listId: archived }), // hidden list
      makeTask(idOf(4), { due: at(7), listId: idOf(999) }), // missing list
      makeTask(idOf(5), { due: null }),
      makeTask(idOf(6), { due: at(6), status: 'completed', completedAt: now }),
      makeTask(idOf(7), { due: { kind: 'date', date: '2026-03-10' } }), // today: not overdue
      makeTask(idOf(8), { due: at(5), listId: open }),
      makeTask(idOf(9), { due: at(4) }),
      makeTask(idOf(10), { due: at(3), deletedAt: now }),
      makeTask(idOf(11), { due: at(12) }),
      makeTask(idOf(12), { due: at(13) }),
    ];
    expect(nearestTasks(tasks, lists, now, 'UTC').map((task) => task.id)).toEqual(
      [7, 9, 8, 1, 11].map(idOf),
    );
  });

  it('orders the priorities as the schemas do', () => {
    expect(TASK_PRIORITIES).toEqual(['none', 'low', 'medium', 'high']);
  });
});
