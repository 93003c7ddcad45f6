// Dates of the week and calendar layouts: where a task stands, the month grid at the ends of the
// calendar, month steps, the English labels and the forecast filter.
import { describe, expect, it } from 'vitest';
import { idOf, makeList, makeTask } from '../../model/test-fixtures';
import {
  enteredDate,
  forecastFilter,
  longDateLabel,
  monthGridDays,
  shiftMonth,
  shiftWeek,
  shortWeekday,
  taskCalendarDay,
  tasksByDay,
  tasksOnDay,
  undatedCount,
  weekDays,
  type Forecast,
  type ForecastFilters,
} from './task-calendar-dates';

const date = (value: string) => ({ kind: 'date' as const, date: value });

describe('taskCalendarDay', () => {
  // Work on Tuesday 2026-03-03, deadline Friday 2026-03-06.
  const planned = { scheduled: date('2026-03-03'), due: date('2026-03-06') };
  it.each([
    ['before the work-on day: the work-on day', planned, '2026-03-02', '2026-03-03'],
    ['on the work-on day: the deadline day', planned, '2026-03-03', '2026-03-06'],
    ['after the work-on day: the deadline day', planned, '2026-03-04', '2026-03-06'],
    ['only a deadline', { scheduled: null, due: date('2026-03-06') }, '2026-03-01', '2026-03-06'],
    [
      'only a work-on day',
      { scheduled: date('2026-03-03'), due: null },
      '2026-03-09',
      '2026-03-03',
    ],
    ['no dates', { scheduled: null, due: null }, '2026-03-01', null],
  ])('%s', (_case, task, today, expected) => {
    expect(taskCalendarDay(task, 'UTC', today)).toBe(expected);
  });

  it('reads a timed deadline in the account zone', () => {
    const task = {
      scheduled: null,
      due: { kind: 'datetime' as const, at: '2026-03-05T23:30:00Z' },
    };
    expect(taskCalendarDay(task, 'Asia/Ho_Chi_Minh', '2026-03-01')).toBe('2026-03-06');
    expect(taskCalendarDay(task, 'UTC', '2026-03-01')).toBe('2026-03-05');
  });
});

describe('tasks on a day', () => {
  const tasks = [
    makeTask(idOf(1), { due: date('2026-03-06') }),
    makeTask(idOf(2), { due: date('2026-03-06'), status: 'completed' }),
    makeTask(idOf(3), { due: date('2026-03-06'), deletedAt: '2026-03-01T00:00:00.000Z' }),
    makeTask(idOf(4), { due: date('2026-03-07') }),
    makeTask(idOf(5)),
  ];
  it('keeps open tasks, completed ones on request, never deleted ones, in the given order', () => {
    const ids = (list: { id: string }[]) => list.map((task) => task.id);
    expect(ids(tasksOnDay(tasks, '2026-03-06', 'UTC', false, '2026-03-01'))).toEqual([idOf(1)]);
    expect(ids(tasksOnDay(tasks, '2026-03-06', 'UTC', true, '2026-03-01'))).toEqual([
      idOf(1),
      idOf(2),
    ]);
    const byDay = tasksByDay(tasks, 'UTC', true, '2026-03-01');
    expect(ids(byDay.get('2026-03-06')!)).toEqual([idOf(1), idOf(2)]);
    expect([...byDay.keys()]).toEqual(['2026-03-06', '2026-03-07']);
  });

  it('counts the undated tasks', () => {
    expect(undatedCount(tasks)).toBe(1);
  });
});

describe('month grid', () => {
  it.each([
    // June 2026 starts on a Monday, March 2026 on a Sunday.
    ['2026-06', '2026-06-01', '2026-07-12'],
    ['2026-03', '2026-02-23', '2026-04-05'],
    // 1 January of year 1 is a Monday in the proleptic Gregorian calendar.
    ['0001-01', '0001-01-01', '0001-02-11'],
  ])('%s runs from %s to %s', (month, first, last) => {
    const days = monthGridDays(month);
    expect(days).toHaveLength(42);
    expect(days[0]).toBe(first);
    expect(days[41]).toBe(last);
  });

  it('leaves the cells after 9999-12-31 empty', () => {
    const days = monthGridDays('9999-12');
    expect(days[0]).toBe('9999-11-29');
    expect(days.filter((day) => day !== null).at(-1)).toBe('9999-12-31');
    expect(days.slice(days.indexOf('9999-12-31') + 1).every((day) => day === null)).toBe(true);
  });

  it('builds years 1 to 99 without moving them to the 1900s', () => {
    expect(monthGridDays('0050-02')).toContain('0050-02-28');
    expect(monthGridDays('0050-02')).not.toContain('1950-02-28');
  });
});

describe('month and week steps', () => {
  it.each([
    ['2026-01', -1, '2025-12'],
    ['2026-11', 3, '2027-02'],
    ['0099-12', 1, '0100-01'],
    ['0001-01', -1, '0001-01'],
    ['9999-12', 1, '9999-12'],
    ['9999-11', 5, '9999-12'],
  ])('%s shifted by %i is %s', (month, n, expected) => {
    expect(shiftMonth(month, n)).toBe(expected);
  });

  it('stops weeks at the ends of the calendar', () => {
    expect(shiftWeek('0001-01-01', -1)).toBeNull();
    expect(shiftWeek('9999-12-27', 1)).toBeNull();
    expect(shiftWeek('2026-03-02', 1)).toBe('2026-03-09');
    expect(weekDays('9999-12-27')).toEqual([
      '9999-12-27',
      '9999-12-28',
      '9999-12-29',
      '9999-12-30',
      '9999-12-31',
    ]);
  });

  it.each([
    ['2026-03-02', '2026-03-02'],
    ['0001-01-01', '0001-01-01'],
    ['9999-12-31', '9999-12-31'],
    ['0000-12-31', null],
    ['2026-02-30', null],
    ['', null],
  ])('the entry %j gives %j', (text, expected) => {
    expect(enteredDate(text)).toBe(expected);
  });
});

describe('labels', () => {
  it.each([
    ['2026-03-02', 'Monday, March 2, 2026'],
    ['0001-01-01', 'Monday, January 1, 1'],
    ['9999-12-31', 'Friday, December 31, 9999'],
  ])('%s reads %s', (value, label) => {
    expect(longDateLabel(value)).toBe(label);
  });

  it('names weekdays with the Vietnamese abbreviations or the locale short names', () => {
    const week = weekDays('2026-03-02');
    expect(week.map((day) => shortWeekday(day, 'vi'))).toEqual([
      'T2',
      'T3',
      'T4',
      'T5',
      'T6',
      'T7',
      'CN',
    ]);
    expect(week.map((day) => shortWeekday(day, 'en'))).toEqual([
      'Mon',
      'Tue',
      'Wed',
      'Thu',
      'Fri',
      'Sat',
      'Sun',
    ]);
  });
});

describe('forecastFilter', () => {
  const ARCHIVED = idOf(20);
  const forecast = (fields: Partial<Forecast>): Forecast => ({
    routineId: idOf(9),
    period: '2026-03-04',
    due: date('2026-03-04'),
    title: 'Water plants',
    description: 'Balcony',
    listId: null,
    priority: 'none',
    starred: false,
    tagIds: [],
    ...fields,
  });
  const base: ForecastFilters = {
    lists: [makeList(ARCHIVED, { archivedAt: '2026-01-02T00:00:00.000Z' })],
    listFilter: 'active',
    hiddenListIds: [],
    selectedPriorities: ['none', 'low', 'medium', 'high'],
    starredOnly: false,
    view: 'All tasks',
    searchQuery: '',
    today: '2026-03-04',
  };
  it.each<[string, Partial<ForecastFilters>, Partial<Forecast>, boolean]>([
    ['keeps a plain forecast', {}, {}, true],
    ['Today keeps today', { view: 'Today' }, {}, true],
    ['Today drops tomorrow', { view: 'Today' }, { period: '2026-03-05' }, false],
    ['Upcoming drops today', { view: 'Upcoming' }, {}, false],
    ['Upcoming keeps tomorrow', { view: 'Upcoming' }, { period: '2026-03-05' }, true],
    ['Completed drops all', { view: 'Completed' }, {}, false],
    ['a missing list', {}, { listId: idOf(21) }, false],
    ['an archived list under active', {}, { listId: ARCHIVED }, false],
    ['an archived list under archived', { listFilter: 'archived' }, { listId: ARCHIVED }, true],
    ['a hidden card', { hiddenListIds: ['default'] }, {}, false],
    ['an unselected priority', { selectedPriorities: ['high'] }, {}, false],
    ['starred only', { starredOnly: true }, {}, false],
    ['search in the description', { searchQuery: '  BALCONY ' }, {}, true],
    ['search missing', { searchQuery: 'kitchen' }, {}, false],
  ])('%s', (_case, filters, fields, kept) => {
    expect(forecastFilter({ ...base, ...filters })(forecast(fields))).toBe(kept);
  });
});
