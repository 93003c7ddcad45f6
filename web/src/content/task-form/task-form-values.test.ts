// The editor form's checks and its conversions between form values, tasks and routines.
import { describe, expect, it } from 'vitest';
import type { TaskEntity } from '../../model';
import { idOf, makeList, makeRoutine, makeTag, makeTask } from '../../model/test-fixtures';
import {
  checkRoutineValues,
  checkTaskValues,
  repeatInterval,
  routineCron,
  routineFormValues,
  routineFromForm,
  routineResultValues,
  taskFormValues,
  taskPatchFromForm,
  taskResultValues,
  toggleScheduleValue,
  type RoutineFormValues,
  type TaskFormValues,
} from './task-form-values';

const GONE = '2026-02-01T00:00:00.000Z';
const HCM = 'Asia/Ho_Chi_Minh';
const NOTHING_KNOWN = { tags: [], lists: [], noteGroups: [] };

const task = (fields: Partial<TaskFormValues>): TaskFormValues => ({
  ...taskFormValues(null),
  title: 'Report',
  ...fields,
});
const routine = (fields: Partial<RoutineFormValues>): RoutineFormValues => ({
  ...routineFormValues(null, { timezone: 'UTC', now: '2026-03-10T12:00:00.000Z' }),
  title: 'Review',
  ...fields,
});

describe('form checks', () => {
  it.each([
    [
      'a blank title first',
      task({ title: '   ', reminder: 'one-hour' }),
      { requireDueDate: true },
      'titleRequired',
    ],
    [
      'a missing due date when required',
      task({ reminder: 'one-hour' }),
      { requireDueDate: true },
      'dueDateRequired',
    ],
    ['no due date when not required', task({}), {}, null],
    [
      'a preset with a date but no time',
      task({ dueDate: '2026-03-12', reminder: 'deadline' }),
      {},
      'reminderDueDateTime',
    ],
    ['a preset without any deadline', task({ reminder: 'one-day' }), {}, 'reminderDueDateTime'],
    [
      'a preset with date and time',
      task({ dueDate: '2026-03-12', dueTime: '09:00', reminder: 'one-day' }),
      {},
      null,
    ],
    ['a preset that is hidden', task({ reminder: 'one-day' }), { hideReminderPreset: true }, null],
  ] as const)('a task fails on %s', (_case, values, options, expected) => {
    expect(checkTaskValues(values, options)).toBe(expected);
  });

  it.each([
    [
      'a blank title first',
      routine({ title: '', activeUntil: '2026-01-01', reminder: 'deadline' }),
      {},
      'titleRequired',
    ],
    [
      'an end before the start',
      routine({ activeUntil: '2026-03-09', reminder: 'deadline' }),
      {},
      'endDateAfterStart',
    ],
    ['an end on the start day', routine({ activeUntil: '2026-03-10' }), {}, null],
    ['a preset without a time', routine({ reminder: 'deadline' }), {}, 'routineTimeRequired'],
    [
      'a preset that is hidden',
      routine({ reminder: 'deadline' }),
      { hideReminderPreset: true },
      null,
    ],
    ['a preset with a time', routine({ reminder: 'one-hour', time: '08:00' }), {}, null],
  ] as const)('a routine fails on %s', (_case, values, options, expected) => {
    expect(checkRoutineValues(values, options)).toBe(expected);
  });
});

describe('task values', () => {
  const stored = makeTask(idOf(1), {
    title: 'Report',
    // Seconds that no date and time field can express: an untouched deadline keeps them.
    due: { kind: 'datetime', at: '2026-03-10T02:00:30.000Z' },
    scheduled: { kind: 'date', date: '2026-03-09' },
    tagIds: [idOf(10)],
  });

  it('reads a task in the account zone, and a new task as empty', () => {
    expect(taskFormValues(stored, HCM)).toMatchObject({
      dueDate: '2026-03-10',
      dueTime: '09:00',
      due: stored.due,
      scheduledDate: '2026-03-09',
      scheduledTime: '',
      reminder: 'none',
    });
    expect(taskFormValues(null, HCM)).toEqual({
      title: '',
      description: '',
      dueDate: '',
      dueTime: '',
      due: null,
      scheduledDate: '',
      scheduledTime: '',
      scheduled: null,
      listId: null,
      priority: 'none',
      tagIds: [],
      reminder: 'none',
      starred: false,
    });
  });

  const edits: [string, Partial<TaskFormValues>, Partial<TaskEntity>][] = [
    ['nothing', {}, {}],
    ['the title, trimmed', { title: '  Final report ' }, { title: 'Final report' }],
    [
      'the due time, at that wall time in the zone',
      { dueTime: '10:30' },
      { due: { kind: 'datetime', at: '2026-03-10T03:30:00.000Z' } },
    ],
    ['the due time removed', { dueTime: '' }, { due: { kind: 'date', date: '2026-03-10' } }],
    ['the deadline cleared', { dueDate: '', dueTime: '' }, { due: null }],
    [
      'the work-on time added',
      { scheduledTime: '07:00' },
      { scheduled: { kind: 'datetime', at: '2026-03-09T00:00:00.000Z' } },
    ],
    [
      'priority, star and list',
      { priority: 'high', starred: true, listId: idOf(5) },
      {
        priority: 'high',
        starred: true,
        listId: idOf(5),
      },
    ],
  ];
  it.each(edits)('a patch of %s', (_case, change, patch) => {
    const values = { ...taskFormValues(stored, HCM), ...change };
    expect(taskPatchFromForm(stored, taskResultValues(values, NOTHING_KNOWN, HCM))).toEqual(patch);
  });

  it('drops deleted tags and a deleted list from the values it hands over', () => {
    const known = {
      tags: [makeTag(idOf(10), 'old', { deletedAt: GONE }), makeTag(idOf(11), 'home')],
      lists: [makeList(idOf(5), { deletedAt: GONE })],
      noteGroups: [],
    };
    const values = task({ tagIds: [idOf(10), idOf(11)], listId: idOf(5) });
    expect(taskResultValues(values, known, HCM)).toMatchObject({
      tagIds: [idOf(11)],
      listId: null,
    });
  });

  it.each([
    ['a time without a date', { dueDate: '', dueTime: '09:00' }, HCM],
    ['a wall time the zone skips', { dueDate: '2026-03-08', dueTime: '02:30' }, 'America/New_York'],
  ])('refuses %s', (_case, fields, zone) => {
    expect(() => taskResultValues(task(fields), NOTHING_KNOWN, zone)).toThrow('VALIDATION_FAILED');
  });
});

describe('routine values', () => {
  it.each([
    [
      'a weekly rule with days and a time',
      { cron: 'RRULE:FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=9;BYMINUTE=0', windowMinutes: 60 },
      { weekdays: [1, 3], customUnit: 'weekly', time: '09:00', reminder: 'one-hour' },
    ],
    [
      'a weekly rule without days, from its Wednesday start',
      { cron: 'RRULE:FREQ=WEEKLY;BYHOUR=7', activeFrom: '2026-03-11', windowMinutes: 30 },
      { weekdays: [3], time: '07:00', reminder: 'deadline' },
    ],
    [
      'a monthly rule without days, from its start day',
      { frequency: 'monthly', cron: 'RRULE:FREQ=MONTHLY', activeFrom: '2026-01-17' },
      {
        monthDays: [17],
        weekdays: [1, 2, 3, 4, 5],
        customUnit: 'monthly',
        time: '',
        reminder: 'none',
      },
    ],
    [
      'a custom rule every 3 days, its reminder off',
      { frequency: 'custom', cron: 'RRULE:FREQ=DAILY;INTERVAL=3;BYHOUR=6', remindAtDue: false },
      { customInterval: 3, customUnit: 'daily', monthDays: [1], reminder: 'none' },
    ],
  ] as const)('reads %s', (_case, fields, expected) => {
    expect(routineFormValues(makeRoutine(idOf(1), fields))).toMatchObject(expected);
  });

  it.each([
    ['Pacific/Auckland', '2026-03-10T20:00:00.000Z', '2026-03-11'],
    ['America/Los_Angeles', '2026-03-10T03:00:00.000Z', '2026-03-09'],
    ['America/Los_Angeles', '2026-03-10T20:00:00.000Z', '2026-03-10'],
    ['UTC', '2026-03-10T23:59:00.000Z', '2026-03-10'],
  ])('starts a new routine today in %s at %s', (timezone, now, today) => {
    expect(routineFormValues(null, { timezone, now }).activeFrom).toBe(today);
  });

  const rules: [string, Partial<RoutineFormValues>, string][] = [
    ['daily without a time', { frequency: 'daily' }, 'RRULE:FREQ=DAILY'],
    [
      'weekly with days and a time',
      { frequency: 'weekly', weekdays: [5, 1], time: '07:30' },
      'RRULE:FREQ=WEEKLY;BYDAY=MO,FR;BYHOUR=7;BYMINUTE=30',
    ],
    [
      'monthly on two days',
      { frequency: 'monthly', monthDays: [1, 15] },
      'RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15',
    ],
    [
      'custom every 2 weeks',
      { frequency: 'custom', customInterval: 2, customUnit: 'weekly', weekdays: [2] },
      'RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU',
    ],
    [
      'custom with an interval of 0 as 1',
      { frequency: 'custom', customInterval: 0, customUnit: 'monthly', monthDays: [31] },
      'RRULE:FREQ=MONTHLY;BYMONTHDAY=31',
    ],
  ];
  it.each(rules)('builds the rule of %s', (_case, fields, cron) => {
    expect(routineCron(routine(fields))).toBe(cron);
  });

  it('refuses an interval above 1,000', () => {
    expect(() => routineCron(routine({ frequency: 'custom', customInterval: 1001 }))).toThrow(
      'Invalid interval',
    );
  });

  const stored = makeRoutine(idOf(1), {
    // Written differently from what the form would build: an untouched schedule keeps it.
    cron: 'FREQ=WEEKLY;BYDAY=WE,MO;BYMINUTE=00;BYHOUR=09',
    windowMinutes: 30,
    remindAtDue: true,
    naggingIntervalMinutes: 15,
  });

  it.each([
    [
      'nothing',
      {},
      { cron: stored.cron, windowMinutes: 30, remindAtDue: true, naggingIntervalMinutes: 15 },
    ],
    [
      'the time',
      { time: '10:15' },
      {
        cron: 'RRULE:FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=10;BYMINUTE=15',
        windowMinutes: 30,
        remindAtDue: true,
      },
    ],
    ['the reminder preset', { reminder: 'one-day' }, { cron: stored.cron, windowMinutes: 1440 }],
    [
      'the reminder off',
      { reminder: 'none' },
      { cron: stored.cron, windowMinutes: 0, remindAtDue: false },
    ],
    ['the title, trimmed', { title: ' Standup ' }, { title: 'Standup', cron: stored.cron }],
  ] as const)('saves an edited routine with %s changed', (_case, change, expected) => {
    const values = { ...routineFormValues(stored), ...change };
    expect(routineFromForm(values, stored)).toMatchObject(expected);
  });

  it('saves a new routine with the preset and no nagging', () => {
    const values = routine({
      frequency: 'weekly',
      weekdays: [1],
      time: '08:00',
      reminder: 'one-hour',
    });
    expect(routineFromForm(values)).toEqual({
      title: 'Review',
      description: '',
      listId: null,
      frequency: 'weekly',
      cron: 'RRULE:FREQ=WEEKLY;BYDAY=MO;BYHOUR=8;BYMINUTE=0',
      activeFrom: '2026-03-10',
      activeUntil: null,
      windowMinutes: 60,
      naggingIntervalMinutes: 0,
      priority: 'none',
      starred: false,
      remindAtDue: true,
      tagIds: [],
    });
    expect(routineFromForm({ ...values, time: '' }).remindAtDue).toBe(false);
    expect(routineResultValues(values, NOTHING_KNOWN).cron).toBe(routineFromForm(values).cron);
  });

  it('keeps the last chosen day, and reads an empty repeat count as 1', () => {
    expect(toggleScheduleValue([3], 3)).toEqual([3]);
    expect(toggleScheduleValue([1, 5], 3)).toEqual([1, 3, 5]);
    expect(toggleScheduleValue([1, 3, 5], 1)).toEqual([3, 5]);
    expect(['', '0', 'x', '4'].map(repeatInterval)).toEqual([1, 1, 1, 4]);
  });
});
