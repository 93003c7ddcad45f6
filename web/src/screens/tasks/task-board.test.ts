// The tasks screen's selection, ordering, board cards, deletion plan, failure texts and address.
import { describe, expect, it } from 'vitest';
import type { DueValue, ListEntity, TaskEntity } from '../../model';
import { idOf, makeList, makeTask } from '../../model/test-fixtures';
import type { CardSort } from '../screen-props';
import {
  MY_TASKS_CARD_ID,
  TASK_FAILURE_FALLBACK,
  addressTask,
  boardCards,
  commitCardOrder,
  completedDeletionCounts,
  defaultNewTaskList,
  planCompletedDeletion,
  selectTaskSet,
  selectionScopeKey,
  showsPlannedFor,
  sortCardTasks,
  taskFailureText,
  type SelectionScopeParts,
  type TaskSetFilters,
} from './task-board';
import { STORAGE_UNAVAILABLE_TEXT } from '../../kit/user-message';

const NOW = '2026-03-10T12:00:00.000Z';
const UTC = 'UTC';
// 08:00 on 2026-03-10 there, after the switch to daylight saving time.
const NY = 'America/New_York';
const GONE = '2026-02-01T00:00:00.000Z';
const DONE = '2026-03-01T00:00:00.000Z';

const day = (date: string): DueValue => ({ kind: 'date', date });
const at = (instant: string): DueValue => ({ kind: 'datetime', at: instant });
const completed = { status: 'completed', completedAt: DONE } as const;
const ids = (tasks: readonly { id: string }[]) => tasks.map((task) => task.id);

const WORK = idOf(101);
const HOME = idOf(102);
const OLD = idOf(103);
const EMPTY = idOf(104);
const MISSING = idOf(199);
const LISTS: ListEntity[] = [
  makeList(WORK, { name: 'Work', color: 'rose' }),
  makeList(HOME, { name: 'Home', archivedAt: GONE }),
  makeList(OLD, { name: 'Old', deletedAt: GONE }),
  makeList(EMPTY, { name: 'Empty' }),
];

const FILTERS: TaskSetFilters = {
  view: 'All tasks',
  starredOnly: false,
  listFilter: 'active',
  selectedPriorities: ['none', 'low', 'medium', 'high'],
  hiddenListIds: [],
  searchQuery: '',
};

describe('selectTaskSet filters', () => {
  const mine = makeTask(idOf(1), { title: 'Write report', priority: 'high', starred: true });
  const call = makeTask(idOf(2), {
    title: 'Call',
    description: 'About the REPORT',
    listId: WORK,
    priority: 'low',
  });
  const filed = makeTask(idOf(3), { title: 'Filed', listId: WORK, ...completed });
  const archived = makeTask(idOf(4), { title: 'Archived', listId: HOME });
  const inDeleted = makeTask(idOf(5), { title: 'Old list', listId: OLD });
  const inMissing = makeTask(idOf(6), { title: 'Missing list', listId: MISSING });
  const deleted = makeTask(idOf(7), { title: 'Deleted report', deletedAt: GONE });
  const tasks = [mine, call, filed, archived, inDeleted, inMissing, deleted];

  it.each<[string, Partial<TaskSetFilters>, TaskEntity[]]>([
    ['no filters: active lists and My tasks', {}, [mine, call, filed]],
    ['archived status: only archived lists, no My tasks', { listFilter: 'archived' }, [archived]],
    [
      'every status, still never deleted or missing lists',
      { listFilter: 'all' },
      [mine, call, filed, archived],
    ],
    ['My tasks hidden', { hiddenListIds: [MY_TASKS_CARD_ID] }, [call, filed]],
    ['a list hidden', { hiddenListIds: [WORK] }, [mine]],
    ['priorities', { selectedPriorities: ['high', 'medium'] }, [mine]],
    ['starred only', { starredOnly: true }, [mine]],
    [
      'search in title or description, trimmed, any case',
      { searchQuery: '  rePort ' },
      [mine, call],
    ],
    ['a blank search', { searchQuery: '   ' }, [mine, call, filed]],
    ['Completed view', { view: 'Completed' }, [filed]],
  ])('%s', (_case, overrides, expected) => {
    expect(ids(selectTaskSet(tasks, LISTS, { ...FILTERS, ...overrides }, NOW, UTC))).toEqual(
      ids(expected),
    );
  });
});

describe('selectTaskSet views', () => {
  it('Today keeps open overdue, due-today and scheduled-today tasks in the task order', () => {
    const scheduledToday = makeTask(idOf(1), { scheduled: day('2026-03-10') });
    const dueToday = makeTask(idOf(2), { due: day('2026-03-10') });
    const tomorrow = makeTask(idOf(3), { due: day('2026-03-11') });
    const overdueTimed = makeTask(idOf(4), { due: at('2026-03-10T08:00:00.000Z') });
    const overdueDay = makeTask(idOf(5), { due: day('2026-03-09') });
    const doneOverdue = makeTask(idOf(6), { due: day('2026-03-09'), ...completed });
    const tasks = [scheduledToday, dueToday, tomorrow, overdueTimed, overdueDay, doneOverdue];
    const shown = selectTaskSet(tasks, LISTS, { ...FILTERS, view: 'Today' }, NOW, UTC);
    expect(ids(shown)).toEqual(ids([overdueDay, overdueTimed, dueToday, scheduledToday]));
  });

  it('Upcoming orders by the earliest date after today; ties keep workspace order', () => {
    const nextWeekPlannedTomorrow = makeTask(idOf(1), {
      due: day('2026-03-17'),
      scheduled: day('2026-03-11'),
    });
    const dueSoon = makeTask(idOf(2), { due: day('2026-03-12') });
    const sameDaySooner = makeTask(idOf(3), { due: at('2026-03-12T09:00:00.000Z') });
    const overduePlannedLater = makeTask(idOf(4), {
      due: day('2026-03-01'),
      scheduled: day('2026-03-13'),
    });
    const allPast = makeTask(idOf(5), { due: day('2026-03-09'), scheduled: day('2026-03-10') });
    const laterToday = makeTask(idOf(6), { due: at('2026-03-10T23:00:00.000Z') });
    const doneLater = makeTask(idOf(7), { due: day('2026-03-15'), ...completed });
    const undated = makeTask(idOf(8));
    const tasks = [
      overduePlannedLater,
      sameDaySooner,
      doneLater,
      dueSoon,
      laterToday,
      nextWeekPlannedTomorrow,
      allPast,
      undated,
    ];
    const shown = selectTaskSet(tasks, LISTS, { ...FILTERS, view: 'Upcoming' }, NOW, UTC);
    expect(ids(shown)).toEqual(
      ids([nextWeekPlannedTomorrow, sameDaySooner, dueSoon, overduePlannedLater]),
    );
  });

  it('Upcoming reads dates in the account zone', () => {
    // 22:00 on 2026-03-10 in New York, already 2026-03-11 in UTC.
    const lateEvening = makeTask(idOf(1), { due: at('2026-03-11T02:00:00.000Z') });
    const upcoming = { ...FILTERS, view: 'Upcoming' } as const;
    expect(ids(selectTaskSet([lateEvening], LISTS, upcoming, NOW, UTC))).toEqual([idOf(1)]);
    expect(selectTaskSet([lateEvening], LISTS, upcoming, NOW, NY)).toEqual([]);
  });
});

describe('sortCardTasks', () => {
  const task = (n: number, fields: Partial<TaskEntity>) => makeTask(idOf(n), fields);

  it.each<[string, CardSort, TaskEntity[], number[]]>([
    [
      'created: newest first, the same millisecond by id',
      'created',
      [
        task(3, { createdAt: '2026-01-02T00:00:00.000Z' }),
        task(5, { createdAt: '2026-01-03T00:00:00.000Z' }),
        task(4, { createdAt: '2026-01-03T00:00:00.000Z' }),
      ],
      [4, 5, 3],
    ],
    [
      'created: digits past the millisecond count, unreadable stamps last by id',
      'created',
      [
        task(6, { createdAt: 'not a time' }),
        task(2, { createdAt: '2026-01-03T00:00:00.000Z' }),
        task(5, { createdAt: 'never' }),
        task(1, { createdAt: '2026-01-03T00:00:00.0001Z' }),
      ],
      [1, 2, 5, 6],
    ],
    [
      'title: locale order, ties keep the given order',
      'title',
      [
        task(1, { title: 'Zebra' }),
        task(2, { title: 'Éclair' }),
        task(3, { title: 'apple' }),
        task(4, { title: 'Éclair' }),
      ],
      [3, 2, 4, 1],
    ],
    [
      'due: deadline dates in the zone, undated last, ties keep the given order',
      'due',
      [
        task(1, { due: day('2026-03-12') }),
        task(2, {}),
        task(3, { due: at('2026-03-11T02:00:00.000Z') }),
        task(4, { due: at('2026-03-12T23:00:00.000Z'), scheduled: day('2026-03-01') }),
        task(5, { scheduled: day('2026-03-01') }),
      ],
      [3, 1, 4, 2, 5],
    ],
  ])('%s', (_case, sort, tasks, expected) => {
    const before = ids(tasks);
    expect(ids(sortCardTasks(tasks, sort, NY, 'en'))).toEqual(expected.map(idOf));
    expect(ids(tasks)).toEqual(before);
  });
});

describe('boardCards', () => {
  const inWork = makeTask(idOf(1), { listId: WORK });
  const inHome = makeTask(idOf(2), { listId: HOME });
  const mine = makeTask(idOf(3));
  const cardIds = (result: ReturnType<typeof boardCards>) => result.cards.map((card) => card.id);

  it('keeps My tasks even when empty, and a list card only with tasks', () => {
    const result = boardCards(LISTS, [inWork], 'active', [], []);
    expect(result.cards).toEqual([
      { id: MY_TASKS_CARD_ID, listId: null, name: 'My tasks', archived: false, color: null },
      { id: WORK, listId: WORK, name: 'Work', archived: false, color: 'rose' },
    ]);
    expect(result.groups).toEqual(
      new Map([
        [MY_TASKS_CARD_ID, []],
        [WORK, [inWork]],
      ]),
    );
  });

  it.each<[string, TaskEntity[], 'active' | 'all' | 'archived', string[], string[], string[]]>([
    ['archived status shows only archived lists', [inHome], 'archived', [], [], [HOME]],
    ['every status', [inHome, inWork, mine], 'all', [], [], [MY_TASKS_CARD_ID, WORK, HOME]],
    ['hidden cards', [inWork, mine], 'all', [MY_TASKS_CARD_ID], [], [WORK]],
    ['nothing left', [], 'active', [MY_TASKS_CARD_ID], [], []],
    [
      'stored order first, unknown and repeated ids ignored, then candidate order',
      [inHome, inWork],
      'all',
      [],
      [HOME, MISSING, HOME, WORK],
      [HOME, WORK, MY_TASKS_CARD_ID],
    ],
    [
      'stored ids of cards not kept are skipped',
      [inWork],
      'active',
      [],
      [EMPTY, OLD, WORK],
      [WORK, MY_TASKS_CARD_ID],
    ],
  ])('%s', (_case, taskSet, listFilter, hidden, stored, expected) => {
    const result = boardCards(LISTS, taskSet, listFilter, hidden, stored);
    expect(cardIds(result)).toEqual(expected);
    expect([...result.groups.keys()]).toEqual(expected);
  });
});

describe('commitCardOrder', () => {
  it.each<[string, string[], string[], string[]]>([
    ['nothing stored yet', [], ['b', 'default'], ['b', 'default']],
    [
      'a hidden card keeps its slot',
      ['a', 'hidden', 'default', 'c'],
      ['c', 'a', 'default'],
      ['c', 'hidden', 'a', 'default'],
    ],
    [
      'a shown card not stored yet goes after the stored ones',
      ['x', 'a'],
      ['new', 'a'],
      ['x', 'new', 'a'],
    ],
    ['repeated stored ids count once', ['a', 'a', 'b'], ['b', 'a'], ['b', 'a']],
  ])('%s', (_case, stored, shown, expected) => {
    expect(commitCardOrder(stored, shown)).toEqual(expected);
  });
});

describe('planCompletedDeletion', () => {
  const parent = makeTask(idOf(1), completed);
  const child = makeTask(idOf(2), { parentTaskId: idOf(1), ...completed });
  const openChild = makeTask(idOf(3), { parentTaskId: idOf(1) });
  const grandchild = makeTask(idOf(4), { parentTaskId: idOf(2) });
  const deletedChild = makeTask(idOf(5), { parentTaskId: idOf(1), deletedAt: GONE });
  const single = makeTask(idOf(6), completed);
  const open = makeTask(idOf(7));
  const deletedDone = makeTask(idOf(8), { ...completed, deletedAt: GONE });
  const tasks = [grandchild, parent, child, openChild, deletedChild, single, open, deletedDone];

  it.each<[string, number[], [number, number[]][], { union: number; additional: number }]>([
    [
      'a parent and its child make one root with every live descendant',
      [2, 1],
      [[1, [1, 2, 3, 4]]],
      { union: 4, additional: 2 },
    ],
    [
      'separate roots in workspace order',
      [6, 2],
      [
        [2, [2, 4]],
        [6, [6]],
      ],
      { union: 3, additional: 1 },
    ],
    ['open and deleted tasks are no roots', [7, 8, 4], [], { union: 0, additional: 0 }],
  ])('%s', (_case, selected, expected, counts) => {
    const plan = planCompletedDeletion(tasks, selected.map(idOf));
    expect(plan).toEqual(
      expected.map(([id, confirmed]) => ({ id: idOf(id), confirmedIds: confirmed.map(idOf) })),
    );
    expect(completedDeletionCounts(plan, selected.length)).toEqual(counts);
  });
});

describe('taskFailureText', () => {
  it.each<[string, unknown, string]>([
    [
      'an error by message',
      new Error('ENTITY_DELETED'),
      'This task was deleted. Reload to see current data.',
    ],
    [
      'a bare code',
      'SUBTASKS_CHANGED',
      'This task has descendants. Subtree confirmation is required.',
    ],
    [
      'a code beside a readable message',
      { code: 'SYNC_CONFLICT', message: 'Conflict' },
      'This task was changed on another device. The latest version is shown; review it and save again.',
    ],
    [
      'a message when the code is unknown',
      { code: 409, message: 'REMINDER_REQUIRES_TIMED_DEADLINE' },
      'Choose both a deadline date and time before adding this reminder.',
    ],
    [
      'dependent changes',
      new Error('RETRY_DEPENDENT_CHANGES'),
      'Other pending changes depend on this task or its family. Your changes are retained; review the dependent operations before retrying.',
    ],
    [
      'retry not supported',
      new Error('RETRY_NOT_SUPPORTED'),
      'This change cannot be retried automatically. Your local change is retained for review.',
    ],
    // A full disk is not the input's fault: the text says so, as every editor's does.
    ['a full disk', new Error('STORAGE_UNAVAILABLE'), STORAGE_UNAVAILABLE_TEXT],
    ['a full disk, bare code', 'STORAGE_UNAVAILABLE', STORAGE_UNAVAILABLE_TEXT],
    ['another code', new Error('VALIDATION_FAILED'), TASK_FAILURE_FALLBACK],
    ['an inherited name', new Error('toString'), TASK_FAILURE_FALLBACK],
    ['nothing', undefined, TASK_FAILURE_FALLBACK],
    ['a number', 42, TASK_FAILURE_FALLBACK],
  ])('%s', (_case, error, expected) => {
    expect(taskFailureText(error)).toBe(expected);
  });
});

describe('selectionScopeKey', () => {
  const parts: SelectionScopeParts = {
    account: 'ann@example.com',
    view: 'Completed',
    displayMode: 'calendar',
    listFilter: 'all',
    starredOnly: true,
    selectedPriorities: ['high'],
    hiddenListIds: [MY_TASKS_CARD_ID],
    searchQuery: 'tax',
    selectedDay: '2026-03-10',
    calendarMonth: '2026-03',
  };

  it('is the JSON text of the parts in their order', () => {
    expect(selectionScopeKey(parts)).toBe(
      '["ann@example.com","Completed","calendar","all",true,["high"],["default"],"tax","2026-03-10","2026-03"]',
    );
  });

  it.each<[keyof SelectionScopeParts, unknown]>([
    ['searchQuery', 'taxes'],
    ['selectedDay', null],
    ['hiddenListIds', []],
  ])('changes with %s', (name, value) => {
    expect(selectionScopeKey({ ...parts, [name]: value })).not.toBe(selectionScopeKey(parts));
  });
});

describe('addressTask', () => {
  it.each<[string, { taskId: string; edit: boolean } | null]>([
    ['', null],
    ['?action=edit', null],
    ['?taskId=', null],
    ['?taskId=a', { taskId: 'a', edit: false }],
    ['taskId=a', { taskId: 'a', edit: false }],
    ['?editTaskId=a', { taskId: 'a', edit: true }],
    ['?taskId=a&editTaskId=b', { taskId: 'a', edit: true }],
    ['?taskId=&editTaskId=b', { taskId: 'b', edit: true }],
    ['?taskId=a&action=edit', { taskId: 'a', edit: true }],
    ['?taskId=a&edit=true', { taskId: 'a', edit: true }],
    ['?taskId=a&edit=1', { taskId: 'a', edit: false }],
    ['?taskId=a&action=view', { taskId: 'a', edit: false }],
    ['?taskId=a%20b', { taskId: 'a b', edit: false }],
  ])('%j', (search, expected) => {
    expect(addressTask(search)).toEqual(expected);
  });
});

describe('defaultNewTaskList', () => {
  const first = idOf(111);
  const second = idOf(112);
  const hidden = idOf(113);
  const lists = [
    makeList(idOf(110), { deletedAt: GONE }),
    makeList(idOf(114), { archivedAt: GONE }),
    makeList(hidden),
    makeList(first),
    makeList(second),
  ];

  it.each<[string, string[], string | null]>([
    ['My tasks shown', [hidden], null],
    ['My tasks hidden: the first usable list', [MY_TASKS_CARD_ID, hidden], first],
    ['My tasks and every usable list hidden', [MY_TASKS_CARD_ID, hidden, first, second], null],
  ])('%s', (_case, hiddenIds, expected) => {
    expect(defaultNewTaskList(lists, hiddenIds)).toBe(expected);
  });
});

describe('showsPlannedFor', () => {
  it.each<[string, Partial<TaskEntity>, string | null, string, boolean]>([
    [
      'planned that day, due later',
      { scheduled: day('2026-03-11'), due: day('2026-03-12') },
      '2026-03-11',
      UTC,
      true,
    ],
    [
      'planned and due that day',
      { scheduled: day('2026-03-11'), due: day('2026-03-11') },
      '2026-03-11',
      UTC,
      false,
    ],
    ['planned, no deadline', { scheduled: day('2026-03-11') }, '2026-03-11', UTC, true],
    ['planned another day', { scheduled: day('2026-03-12') }, '2026-03-11', UTC, false],
    ['no day given', { scheduled: day('2026-03-11') }, null, UTC, false],
    [
      'a planned instant in the zone',
      { scheduled: at('2026-03-12T02:00:00.000Z') },
      '2026-03-11',
      NY,
      true,
    ],
    [
      'the same instant in UTC',
      { scheduled: at('2026-03-12T02:00:00.000Z') },
      '2026-03-11',
      UTC,
      false,
    ],
  ])('%s', (_case, fields, date, zone, expected) => {
    expect(showsPlannedFor(makeTask(idOf(1), fields), date, zone)).toBe(expected);
  });
});
