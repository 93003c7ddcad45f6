// Tests of when task reminders, list digests and reminder entries fire, and of their versions.

import { describe, expect, it } from 'vitest';
import type { ListReminderEntity, TaskReminderEntity } from './entities';
import {
  listReminderItem,
  reminderEntryDueDate,
  reminderEntryFiring,
  reminderEntryItem,
  reminderEntryNow,
  reminderEntryOccurrenceFor,
  taskReminderItem,
} from './reminder-firing';
import {
  CREATED,
  USER,
  emptyProjection,
  idOf,
  makeList,
  makeReminderEntry,
  makeTask,
} from './test-fixtures';

const common = (id: string, createdAt = CREATED) => ({
  id,
  userId: USER,
  createdAt,
  updatedAt: createdAt,
  deletedAt: null,
  revision: 0,
  localVersion: 1,
});

function taskReminder(fields: Partial<TaskReminderEntity>): TaskReminderEntity {
  return {
    ...common(idOf(100)),
    taskId: idOf(1),
    triggerKind: 'before_due',
    fixedTriggerAt: null,
    offsetMinutes: 30,
    ...fields,
  };
}

function listReminder(fields: Partial<ListReminderEntity>): ListReminderEntity {
  return {
    ...common(idOf(200)),
    taskId: null,
    triggerKind: 'list_daily',
    fixedTriggerAt: null,
    offsetMinutes: null,
    listId: idOf(10),
    dailyTime: '08:00',
    timezone: 'Europe/Paris',
    ...fields,
  };
}

describe('task reminders', () => {
  const projection = {
    ...emptyProjection(),
    tasks: [
      makeTask(idOf(1), { title: 'Pay rent', due: { kind: 'datetime', at: '2026-03-10T12:00Z' } }),
    ],
  };

  it('fires before a timed deadline with a version naming the firing', () => {
    expect(taskReminderItem(taskReminder({}), projection)).toEqual({
      at: '2026-03-10T11:30:00.000Z',
      version: `["${idOf(100)}","before_due",null,30,"2026-03-10T11:30:00.000Z"]`,
      taskId: idOf(1),
      taskIds: [idOf(1)],
      title: 'Pay rent',
    });
  });

  it('does not fire before its own creation, unless it is absolute', () => {
    const late = common(idOf(100), '2026-03-10T11:45:00.000Z');
    expect(taskReminderItem(taskReminder(late), projection)).toBeNull();
    const absolute = taskReminder({
      ...late,
      triggerKind: 'absolute',
      fixedTriggerAt: '2026-03-10T09:00Z',
      offsetMinutes: null,
    });
    expect(taskReminderItem(absolute, projection)?.at).toBe('2026-03-10T09:00Z');
    // The same instant written with less precision is not "before" the creation time.
    const same = common(idOf(100), '2026-03-10T11:30Z');
    expect(taskReminderItem(taskReminder(same), projection)).not.toBeNull();
  });

  it.each([
    ['a deleted reminder', { deletedAt: CREATED }, {}],
    ['a completed task', {}, { status: 'completed', completedAt: CREATED }],
    ['a task in an archived list', {}, { listId: idOf(10) }],
    ['a date-only deadline', {}, { due: { kind: 'date', date: '2026-03-10' } }],
  ] as const)('fires nothing for %s', (_case, reminderFields, taskFields) => {
    const tasks = [{ ...projection.tasks[0], ...taskFields }];
    const lists = [makeList(idOf(10), { archivedAt: CREATED })];
    expect(taskReminderItem(taskReminder(reminderFields), { tasks, lists })).toBeNull();
  });
});

describe('list reminders', () => {
  const now = '2026-03-10T09:00:00.000Z';
  const list = makeList(idOf(10), { name: 'Errands' });
  const due = (date: string) => ({ kind: 'date' as const, date });

  it('digests the open, visible tasks of its list due today or earlier', () => {
    const tasks = [
      makeTask(idOf(1), { listId: idOf(10), due: due('2026-03-10') }),
      makeTask(idOf(2), { listId: idOf(10), due: due('2026-03-11') }),
      makeTask(idOf(3), { listId: idOf(10), due: due('2026-03-01') }),
      makeTask(idOf(4), { listId: null, due: due('2026-03-01') }),
      makeTask(idOf(5), {
        listId: idOf(10),
        due: due('2026-03-01'),
        status: 'completed',
        completedAt: now,
      }),
    ];
    expect(listReminderItem(listReminder({}), { tasks, lists: [list] }, now)).toEqual({
      at: '2026-03-10T07:00:00.000Z',
      version: `["${idOf(200)}","list_daily","${idOf(10)}","08:00","Europe/Paris","2026-03-10"]`,
      taskId: null,
      taskIds: [idOf(1), idOf(3)],
      title: 'Errands',
    });
    const myTasks = listReminderItem(listReminder({ listId: null }), { tasks, lists: [list] }, now);
    expect(myTasks?.title).toBe('My tasks');
    expect(myTasks?.taskIds).toEqual([idOf(4)]);
  });

  it.each([
    [
      'no task is due',
      now,
      [makeTask(idOf(2), { listId: idOf(10), due: due('2026-03-11') })],
      [list],
      {},
    ],
    [
      'the list is archived',
      now,
      [makeTask(idOf(1), { listId: idOf(10), due: due('2026-03-10') })],
      [{ ...list, archivedAt: now }],
      {},
    ],
    [
      'the reminder is deleted',
      now,
      [makeTask(idOf(1), { listId: idOf(10), due: due('2026-03-10') })],
      [list],
      { deletedAt: now },
    ],
    [
      'the wall time is skipped today',
      '2026-03-29T12:00:00.000Z',
      [makeTask(idOf(1), { listId: idOf(10), due: due('2026-03-29') })],
      [list],
      { dailyTime: '02:30' },
    ],
  ])('fires nothing when %s', (_case, when, tasks, lists, fields) => {
    expect(listReminderItem(listReminder(fields), { tasks, lists }, when)).toBeNull();
  });
});

describe('reminder entries', () => {
  it('walks monthly occurrences through short months', () => {
    const monthly = makeReminderEntry(idOf(1), { anchorDate: '2026-01-31', intervalMonths: 1 });
    expect([0, 1, 2, 3].map((k) => reminderEntryDueDate(monthly, k))).toEqual([
      '2026-01-31',
      '2026-02-28',
      '2026-03-31',
      '2026-04-30',
    ]);
    expect(reminderEntryOccurrenceFor(monthly, '2026-03-01')).toBe(2);
    expect(reminderEntryOccurrenceFor(monthly, '2026-02-28')).toBe(1);
    expect(reminderEntryOccurrenceFor(monthly, '2025-06-01')).toBe(0);
  });

  it('walks day intervals and keeps a one-time entry on its stored occurrence', () => {
    const weekly = makeReminderEntry(idOf(1), {
      anchorDate: '2026-03-02',
      intervalMonths: null,
      intervalDays: 7,
    });
    expect(reminderEntryOccurrenceFor(weekly, '2026-03-09')).toBe(1);
    expect(reminderEntryOccurrenceFor(weekly, '2026-03-10')).toBe(2);
    expect(reminderEntryNow(weekly, '2026-03-10T00:30:00.000Z').occurrence).toBe(2);
    const once = makeReminderEntry(idOf(2), { intervalMonths: null, occurrence: 0 });
    expect(reminderEntryOccurrenceFor(once, '2030-01-01')).toBe(0);
  });

  it('adds the day interval to the version only when it is set', () => {
    const weekly = makeReminderEntry(idOf(1), {
      anchorDate: '2026-03-02',
      intervalMonths: null,
      intervalDays: 7,
      daysBefore: 1,
    });
    expect(reminderEntryFiring(weekly, 1)).toEqual({
      at: '2026-03-08T09:00:00.000Z',
      version: `["reminderEntry","${idOf(1)}","2026-03-02",null,1,1,"09:00","UTC","2026-03-08T09:00:00.000Z",7]`,
      reminderEntryId: idOf(1),
      dueDate: '2026-03-09',
      title: 'Renewal',
    });
    const monthly = makeReminderEntry(idOf(1), { anchorDate: '2026-03-02' });
    expect(reminderEntryFiring(monthly, 0)?.version).toBe(
      `["reminderEntry","${idOf(1)}","2026-03-02",1,0,0,"09:00","UTC","2026-03-02T09:00:00.000Z"]`,
    );
  });

  it('fires a yearly entry from its notification day until its due date has passed', () => {
    const entry = makeReminderEntry(idOf(1), {
      anchorDate: '2020-04-09',
      intervalMonths: 12,
      daysBefore: 7,
      time: '09:00',
      timezone: 'Europe/Paris',
      occurrence: 0,
    });
    const at = (date: string, time: string) => `${date}T${time}:00.000Z`;
    // The 2026 due date is 2026-04-09; its notification is 2026-04-02 09:00 Paris (07:00Z).
    expect(reminderEntryItem(entry, at('2026-03-20', '12:00'))).toBeNull();
    expect(reminderEntryItem(entry, at('2026-04-02', '06:59'))).toBeNull();
    const first = reminderEntryItem(entry, at('2026-04-02', '07:00'));
    expect(first).toMatchObject({ at: '2026-04-02T07:00:00.000Z', dueDate: '2026-04-09' });
    expect(reminderEntryItem(entry, at('2026-04-09', '21:00'))?.version).toBe(first?.version);
    expect(reminderEntryItem(entry, at('2026-04-09', '22:30'))).toBeNull();
    expect(reminderEntryItem(entry, at('2027-01-15', '12:00'))).toBeNull();
    expect(reminderEntryItem(entry, at('2027-04-02', '07:00'))?.dueDate).toBe('2027-04-09');
  });

  it('fires a one-time entry once it is due, never for a time before its creation', () => {
    const once = makeReminderEntry(idOf(1), { anchorDate: '2026-03-10', intervalMonths: null });
    expect(reminderEntryItem(once, '2026-03-10T10:00:00.000Z')?.at).toBe(
      '2026-03-10T09:00:00.000Z',
    );
    const madeLate = { ...once, createdAt: '2026-03-10T09:30:00.000Z' };
    expect(reminderEntryItem(madeLate, '2026-03-10T10:00:00.000Z')).toBeNull();
    expect(reminderEntryItem({ ...once, completedAt: CREATED }, '2026-03-10T10:00Z')).toBeNull();
    expect(reminderEntryItem({ ...once, archivedAt: CREATED }, '2026-03-10T10:00Z')).toBeNull();
  });

  it('ignores the stored occurrence of a repeating entry', () => {
    const entry = makeReminderEntry(idOf(1), { anchorDate: '2026-01-10', occurrence: 0 });
    const now = '2026-03-10T10:00:00.000Z';
    expect(reminderEntryItem(entry, now)?.dueDate).toBe('2026-03-10');
    expect(reminderEntryItem({ ...entry, occurrence: 7 }, now)?.dueDate).toBe('2026-03-10');
  });
});
