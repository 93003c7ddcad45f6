// Tests of calendar arithmetic, time stamps, zone walls, the task rules and the date texts.

import { describe, expect, it } from 'vitest';
import {
  addDays,
  addMonthsClamped,
  compareTimestamps,
  isCalendarDate,
  isTimestamp,
  millisToTimestamp,
  mondayOf,
  timestampToMillis,
  weekdayOf,
} from './calendar';
import { canonicalJson } from './canonical-json';
import { titleFromContent } from './content';
import {
  completionTiming,
  dueInText,
  durationText,
  formatDateTime,
  overdueText,
  reminderOffsetLabel,
} from './due-text';
import { compareTasks, isOverdue, isTodayTask, subtasksOf } from './task-rules';
import { makeTask, idOf } from './test-fixtures';
import { localDate, wallTimeToDueValue, wallTimeToInstant } from './time-zones';
import { isIanaTimeZoneName, isTimeZoneName } from './zone-names';

describe('calendar dates and time stamps', () => {
  it.each([
    ['2024-02-29', true],
    ['2023-02-29', false],
    ['2000-02-29', true],
    ['1900-02-29', false],
    ['0048-02-29', true],
    ['2026-04-31', false],
    ['2026-13-01', false],
    ['2026-1-01', false],
  ])('%s is a calendar date: %s', (text, valid) => {
    expect(isCalendarDate(text)).toBe(valid);
  });

  it.each([
    ['2026-03-10T10:00Z', true],
    ['2026-03-10T10:00:59Z', true],
    ['2026-03-10T10:00:00.5Z', true],
    ['2024-02-29T23:59:59.999999Z', true],
    ['2026-03-10T10:00:00+07:00', false],
    ['2026-03-10T10:00:00.000', false],
    ['2023-02-29T10:00Z', false],
    ['2026-03-10T24:00Z', false],
    ['2026-03-10T10:60Z', false],
    ['2026-03-10T10:00:60Z', false],
    ['2026-03-10T10:00:00.Z', false],
    ['2026-03-10 10:00Z', false],
    ['2026-03-10T10Z', false],
    ['2026-03-10t10:00z', false],
  ])('%s is a time stamp: %s', (text, valid) => {
    expect(isTimestamp(text)).toBe(valid);
  });

  it('keeps years below 100 as themselves', () => {
    expect(millisToTimestamp(timestampToMillis('0050-06-01T12:30Z'))).toBe(
      '0050-06-01T12:30:00.000Z',
    );
    expect(addDays('0099-12-31', 1)).toBe('0100-01-01');
    expect(addDays('0001-01-01', -1)).toBe('0000-12-31');
    expect(addMonthsClamped('0004-01-31', 1)).toBe('0004-02-29');
    expect(weekdayOf('0001-01-01')).toBe(1);
  });

  it('shifts dates across months, leap days and weeks', () => {
    expect(addDays('2024-02-28', 1)).toBe('2024-02-29');
    expect(addDays('2026-01-01', -1)).toBe('2025-12-31');
    expect(addMonthsClamped('2026-01-31', 1)).toBe('2026-02-28');
    expect(addMonthsClamped('2026-01-31', -2)).toBe('2025-11-30');
    expect(mondayOf('2026-03-15')).toBe('2026-03-09');
    expect(mondayOf('2026-03-09')).toBe('2026-03-09');
  });

  it('compares instants rather than texts of mixed precision', () => {
    expect(compareTimestamps('2026-03-10T10:00Z', '2026-03-10T10:00:00.000Z')).toBe(0);
    // As texts "10:00Z" sorts after "10:00:00.001Z"; as instants it is earlier.
    expect(compareTimestamps('2026-03-10T10:00Z', '2026-03-10T10:00:00.001Z')).toBe(-1);
    expect(compareTimestamps('2026-03-10T10:00:00.0001Z', '2026-03-10T10:00Z')).toBe(1);
    expect(compareTimestamps('2026-03-10T10:00:00.00010Z', '2026-03-10T10:00:00.0001Z')).toBe(0);
  });
});

describe('time zones', () => {
  it('accepts zones the formatter knows and IANA names only in area/location form', () => {
    expect(isTimeZoneName('Europe/Paris')).toBe(true);
    expect(isTimeZoneName('Mars/Olympus')).toBe(false);
    expect(isTimeZoneName('')).toBe(false);
    expect(isIanaTimeZoneName('UTC')).toBe(true);
    expect(isIanaTimeZoneName('America/Argentina/Buenos_Aires')).toBe(true);
    expect(isTimeZoneName('EST')).toBe(true);
    expect(isIanaTimeZoneName('EST')).toBe(false);
  });

  it.each([
    [
      'a zone without daylight saving',
      '2026-03-10',
      '09:00',
      'Asia/Ho_Chi_Minh',
      '2026-03-10T02:00:00.000Z',
    ],
    ['a skipped hour in Europe', '2026-03-29', '02:30', 'Europe/Paris', null],
    [
      'a repeated hour in Europe',
      '2026-10-25',
      '02:30',
      'Europe/Paris',
      '2026-10-25T00:30:00.000Z',
    ],
    ['a skipped hour in America', '2026-03-08', '02:30', 'America/New_York', null],
    [
      'a repeated hour in America',
      '2026-11-01',
      '01:30',
      'America/New_York',
      '2026-11-01T05:30:00.000Z',
    ],
    ['the hour after a change', '2026-03-29', '03:00', 'Europe/Paris', '2026-03-29T01:00:00.000Z'],
    ['an unknown zone', '2026-03-10', '09:00', 'Nowhere/Atlantis', null],
    ['a date that does not exist', '2026-02-30', '09:00', 'UTC', null],
  ])('wall time in %s', (_case, date, time, zone, expected) => {
    expect(wallTimeToInstant(date, time, zone)).toBe(expected);
  });

  it('makes due values from date and time fields in one step', () => {
    expect(wallTimeToDueValue(' 2026-03-10 ', '  ', 'UTC')).toEqual({
      kind: 'date',
      date: '2026-03-10',
    });
    expect(wallTimeToDueValue('2026-03-10', '09:00', 'Asia/Ho_Chi_Minh')).toEqual({
      kind: 'datetime',
      at: '2026-03-10T02:00:00.000Z',
    });
    expect(wallTimeToDueValue('2026-07-01', '09:00', 'America/New_York')).toEqual({
      kind: 'datetime',
      at: '2026-07-01T13:00:00.000Z',
    });
  });

  it('reads the local date of an instant in the zone', () => {
    expect(localDate('2026-03-10T20:00Z', 'Asia/Ho_Chi_Minh')).toBe('2026-03-11');
    expect(localDate('2026-03-10T02:00Z', 'America/New_York')).toBe('2026-03-09');
    expect(() => localDate('2026-03-10T02:00Z', 'Nowhere/Atlantis')).toThrow(RangeError);
  });
});

describe('task rules', () => {
  const now = '2026-03-10T12:00:00.000Z';
  const zone = 'UTC';

  it('tells overdue and Today tasks apart', () => {
    expect(isOverdue({ kind: 'date', date: '2026-03-09' }, now, zone)).toBe(true);
    expect(isOverdue({ kind: 'date', date: '2026-03-10' }, now, zone)).toBe(false);
    expect(isOverdue({ kind: 'datetime', at: '2026-03-10T11:59Z' }, now, zone)).toBe(true);
    expect(isOverdue(null, now, zone)).toBe(false);
    const dueToday = makeTask(idOf(1), { due: { kind: 'date', date: '2026-03-10' } });
    expect(isTodayTask(dueToday, now, zone)).toBe(true);
    const scheduledToday = makeTask(idOf(2), { scheduled: { kind: 'date', date: '2026-03-10' } });
    expect(isTodayTask(scheduledToday, now, zone)).toBe(true);
    const done = makeTask(idOf(1), { ...dueToday, status: 'completed', completedAt: now });
    expect(isTodayTask(done, now, zone)).toBe(false);
    expect(isTodayTask(makeTask(idOf(3)), now, zone)).toBe(false);
  });

  it('orders tasks by overdue, due date, time, creation and id', () => {
    const timed = (id: number, at: string, createdAt = '2026-01-01T00:00Z') =>
      makeTask(idOf(id), { due: { kind: 'datetime', at }, createdAt });
    const dated = (id: number, date: string, createdAt = '2026-01-01T00:00Z') =>
      makeTask(idOf(id), { due: { kind: 'date', date }, createdAt });
    const order = (...tasks: ReturnType<typeof makeTask>[]) =>
      [...tasks].sort((a, b) => compareTasks(a, b, now, zone)).map((task) => task.id);

    // Overdue on the same date: the timed one first.
    expect(order(dated(1, '2026-03-08'), timed(2, '2026-03-08T10:00Z'))).toEqual([
      idOf(2),
      idOf(1),
    ]);
    // Due today: the timed one before the date-only one.
    expect(order(dated(3, '2026-03-10'), timed(4, '2026-03-10T18:00Z'))).toEqual([
      idOf(4),
      idOf(3),
    ]);
    // Overdue before upcoming, upcoming before no due value.
    expect(order(makeTask(idOf(5)), dated(6, '2026-03-20'), dated(7, '2026-03-01'))).toEqual([
      idOf(7),
      idOf(6),
      idOf(5),
    ]);
    // Equal due values: newest first, then the smaller id; mixed precisions compare as instants.
    expect(
      order(
        dated(9, '2026-03-20', '2026-01-01T00:00Z'),
        dated(8, '2026-03-20', '2026-01-01T00:00:00.000Z'),
        dated(10, '2026-03-20', '2026-01-01T00:00:00.001Z'),
      ),
    ).toEqual([idOf(10), idOf(8), idOf(9)]);
  });

  it('walks subtasks breadth-first in projection order within a level', () => {
    const tasks = [
      makeTask(idOf(1)),
      makeTask(idOf(4), { parentTaskId: idOf(3) }),
      makeTask(idOf(2), { parentTaskId: idOf(1) }),
      makeTask(idOf(3), { parentTaskId: idOf(1) }),
      makeTask(idOf(5), { parentTaskId: idOf(2) }),
      makeTask(idOf(6), { parentTaskId: idOf(2), deletedAt: '2026-02-01T00:00Z' }),
    ];
    expect(subtasksOf(tasks, idOf(1)).map((task) => task.id)).toEqual([
      idOf(2),
      idOf(3),
      idOf(4),
      idOf(5),
    ]);
  });
});

describe('canonical JSON', () => {
  it('orders members by name and writes no white space', () => {
    expect(canonicalJson({ b: 1, a: [true, null] })).toBe('{"a":[true,null],"b":1}');
    expect(canonicalJson({ z: { y: 'x', skipped: undefined, a: 2 }, a: 'é' })).toBe(
      '{"a":"é","z":{"a":2,"y":"x"}}',
    );
  });

  it('uses one fixed locale-aware order, with distinct names never equal', () => {
    const names = ['b', 'B', 'a', '_x', '10', '9', 'ä'];
    const expected = [...names].sort(new Intl.Collator('en-US').compare);
    const text = canonicalJson(Object.fromEntries(names.map((name) => [name, 0])));
    const written = [...text.matchAll(/"([^"]*)":/g)].map((match) => match[1]);
    expect(written).toEqual(expected);
    expect(expected.slice(0, 3)).toEqual(['_x', '10', '9']);
    // Names the collator cannot tell apart still get one order, whatever the insertion order.
    const first = canonicalJson({ 'a\u0000': 1, a: 2 });
    expect(canonicalJson({ a: 2, 'a\u0000': 1 })).toBe(first);
  });
});

describe('titles from content', () => {
  it.each([
    ['\n  \r\n  First line  \r\nSecond', 'First line'],
    ['a'.repeat(130), 'a'.repeat(120)],
    [`${'a'.repeat(119)}😀b`, 'a'.repeat(119)],
    [`${'a'.repeat(118)}😀b`, `${'a'.repeat(118)}😀`],
    ['   \n\t', ''],
  ])('%j gives %j', (content, title) => {
    expect(titleFromContent(content)).toBe(title);
  });
});

describe('due texts', () => {
  const now = '2026-03-10T12:00:00.000Z';

  it.each([
    [59_999, 'Due in less than a minute'],
    [60_000, 'Due in 1 minute'],
    [3_599_999, 'Due in 59 minutes'],
    [3_600_000, 'Due in 1 hour'],
    [2 * 86_400_000 + 5, 'Due in 2 days'],
  ])('duration of %i ms', (span, text) => {
    expect(durationText('Due in', span)).toBe(text);
  });

  it('describes overdue and upcoming values', () => {
    expect(overdueText({ kind: 'date', date: '2026-03-09' }, now, 'UTC')).toBe('Overdue by 1 day');
    expect(overdueText({ kind: 'datetime', at: '2026-03-10T09:30Z' }, now, 'UTC')).toBe(
      'Overdue by 2 hours',
    );
    expect(dueInText({ kind: 'date', date: '2026-03-10' }, now, 'UTC')).toBe('Due today');
    expect(dueInText({ kind: 'date', date: '2026-03-13' }, now, 'UTC')).toBe('Due in 3 days');
    expect(dueInText({ kind: 'datetime', at: now }, now, 'UTC')).toBe('Due now');
  });

  it('times a completion against its due value', () => {
    expect(completionTiming({ kind: 'date', date: '2026-03-08' }, now, 'UTC')).toEqual({
      kind: 'late',
      amount: 2,
      unit: 'day',
    });
    expect(completionTiming({ kind: 'datetime', at: '2026-03-10T15:00Z' }, now, 'UTC')).toEqual({
      kind: 'early',
      amount: 3,
      unit: 'hour',
    });
    expect(completionTiming({ kind: 'date', date: '2026-03-10' }, now, 'UTC')?.kind).toBe('onTime');
    expect(completionTiming(null, now, 'UTC')).toBeNull();
  });

  it.each([
    [0, 'At deadline'],
    [15, '15 minutes before'],
    [60, '1 hour before'],
    [120, '2 hours before'],
    [1440, '1 day before'],
    [2880, '2 days before'],
    [1, '1 minute before'],
    [45, '45 minutes before'],
  ])('offset label of %i minutes', (minutes, label) => {
    expect(reminderOffsetLabel(minutes)).toBe(label);
  });

  it.each([
    [null, undefined, undefined, ''],
    ['2026-03-10', 'Asia/Ho_Chi_Minh', undefined, '10/03/2026'],
    [{ kind: 'date', date: '2026-03-10' }, 'UTC', 'MM/DD/YYYY', '03/10/2026'],
    ['2026-03-10T20:05:00.000Z', 'Asia/Ho_Chi_Minh', 'YYYY-MM-DD', '2026-03-11 03:05'],
    [{ kind: 'datetime', at: '2026-03-10T13:05Z' }, 'UTC', undefined, '10/03/2026 13:05', '24h'],
    ['2026-03-10T00:05Z', 'UTC', undefined, '10/03/2026 12:05 AM', '12h'],
    ['2026-03-10T13:05Z', 'UTC', undefined, '10/03/2026 1:05 PM', '12h'],
    ['not a date', 'UTC', undefined, 'not a date'],
  ] as const)('shows %j', (value, zone, dateFormat, text, timeFormat = '24h') => {
    expect(formatDateTime(value, zone, dateFormat, timeFormat)).toBe(text);
  });
});
