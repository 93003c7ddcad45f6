// Tests of applyCommand: its refusals, the snapshots it returns in write order, subtasks and
// confirmations, and the invariants that any sequence of commands keeps.

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { ZodError } from 'zod';
import { EntitySnapshot } from './entities';
import type { Projection } from './projection';
import { applyCommand } from './reducer';
import {
  OTHER_USER,
  USER,
  emptyProjection,
  idOf,
  makeDocument,
  makeList,
  makeNote,
  makeReminderEntry,
  makeRoutine,
  makeTag,
  makeTask,
} from './test-fixtures';

const AT = '2026-03-10T12:00:00.000Z';
const EARLIER = '2026-02-01T00:00:00.000Z';

const LIST = idOf(10);
const OTHER_LIST = idOf(11);
const PARENT = idOf(20);
const CHILD = idOf(21);
const GRANDCHILD = idOf(22);
const DONE_CHILD = idOf(23);
const TAG_WORK = idOf(30);
const TAG_HOME = idOf(31);

/** A small workspace: two lists, a parent task with subtasks, tags, a note and a document. */
function workspace(): Projection {
  return {
    ...emptyProjection(),
    lists: [makeList(LIST, { name: 'Work' }), makeList(OTHER_LIST, { name: 'Home' })],
    tags: [makeTag(TAG_WORK, 'Work'), makeTag(TAG_HOME, 'Home')],
    tasks: [
      makeTask(PARENT, { listId: LIST, tagIds: [TAG_WORK] }),
      makeTask(CHILD, { listId: LIST, parentTaskId: PARENT }),
      makeTask(GRANDCHILD, { listId: LIST, parentTaskId: CHILD }),
      makeTask(DONE_CHILD, {
        listId: LIST,
        parentTaskId: PARENT,
        status: 'completed',
        completedAt: EARLIER,
      }),
      makeTask(idOf(24), { listId: LIST }),
      makeTask(idOf(25), { listId: LIST, deletedAt: EARLIER }),
      makeTask(idOf(26), { userId: OTHER_USER }),
    ],
    routines: [makeRoutine(idOf(40), { listId: LIST, tagIds: [TAG_WORK] })],
    notes: [makeNote(idOf(50), { deletedAt: EARLIER }), makeNote(idOf(51), { tagIds: [TAG_WORK] })],
    documents: [makeDocument(idOf(60), { fileId: idOf(61) }), makeDocument(idOf(62))],
  };
}

const apply = (projection: Projection, command: unknown, origin?: 'local' | 'server') =>
  applyCommand(projection, command, USER, AT, origin);
const written = (snapshots: EntitySnapshot[]) =>
  snapshots.map(({ kind, entity }) => `${kind}:${entity.id}`);
const newTask = (id: string, fields: object = {}) => ({
  type: 'task.create',
  task: { id, title: 'New', description: '', due: null, scheduled: null, ...fields },
});

describe('refusals', () => {
  it.each([
    ['a task with the id of a deleted note', newTask(idOf(50)), 'ENTITY_EXISTS'],
    [
      'a patch of a deleted task',
      { type: 'task.patch', taskId: idOf(25), patch: { title: 'x' } },
      'ENTITY_DELETED',
    ],
    [
      'a patch of another account’s task',
      { type: 'task.patch', taskId: idOf(26), patch: { title: 'x' } },
      'ENTITY_NOT_FOUND',
    ],
    ['a task in a missing list', newTask(idOf(1), { listId: idOf(99) }), 'ENTITY_NOT_FOUND'],
    [
      'a subtask in another list than its parent',
      newTask(idOf(1), { parentTaskId: PARENT }),
      'VALIDATION_FAILED',
    ],
    [
      'a task with a repeated tag',
      newTask(idOf(1), { tagIds: [TAG_WORK, TAG_WORK] }),
      'VALIDATION_FAILED',
    ],
    [
      'completing a task with an open subtask',
      { type: 'task.patch', taskId: PARENT, patch: { status: 'completed' } },
      'SUBTASKS_CHANGED',
    ],
    [
      'confirming only the task',
      { type: 'task.complete', taskId: PARENT, confirmedIds: [PARENT] },
      'SUBTASKS_CHANGED',
    ],
    [
      'deleting a task with subtasks unconfirmed',
      { type: 'task.delete', taskId: CHILD },
      'SUBTASKS_CHANGED',
    ],
    [
      'moving a subtask away from its parent',
      { type: 'task.patch', taskId: CHILD, patch: { listId: OTHER_LIST } },
      'VALIDATION_FAILED',
    ],
    [
      'moving a task whose subtasks stay',
      { type: 'task.patch', taskId: PARENT, patch: { listId: null } },
      'VALIDATION_FAILED',
    ],
    ['a tag name in another case', { type: 'tag.create', id: idOf(1), name: 'WORK' }, 'TAG_EXISTS'],
    [
      'renaming a tag onto another',
      { type: 'tag.patch', id: TAG_HOME, name: ' work ' },
      'TAG_EXISTS',
    ],
    [
      'changing the text of an uploaded document',
      { type: 'document.patch', id: idOf(60), patch: { content: 'x' } },
      'DOCUMENT_ORIGINAL_READ_ONLY',
    ],
    [
      'a blank note made from its original',
      { type: 'note.create', id: idOf(1), note: { content: 'x', originalContent: '  ' } },
      'VALIDATION_FAILED',
    ],
    [
      'a document without text or file',
      { type: 'document.create', id: idOf(1), document: { content: ' ' } },
      'VALIDATION_FAILED',
    ],
    [
      'a routine patch that breaks the frequency rule',
      { type: 'routine.patch', id: idOf(40), patch: { frequency: 'daily' } },
      'VALIDATION_FAILED',
    ],
    [
      'a routine patch that ends before it starts',
      { type: 'routine.patch', id: idOf(40), patch: { activeUntil: '2025-01-01' } },
      'VALIDATION_FAILED',
    ],
    [
      'a schema-1 object holding both names',
      { type: 'list.create', id: idOf(1), name: 'x', projectId: null, listId: null },
      'SCHEMA_UNSUPPORTED',
    ],
  ])('refuses %s', (_case, command, code) => {
    expect(() => apply(workspace(), command)).toThrow(new Error(code));
  });

  it('raises the schema error for an invalid command', () => {
    expect(() => apply(workspace(), { type: 'task.patch', taskId: PARENT, patch: {} })).toThrow(
      ZodError,
    );
  });

  it('keeps a routine patch that stays consistent', () => {
    const projection = workspace();
    const [snapshot] = apply(projection, {
      type: 'routine.patch',
      id: idOf(40),
      patch: { frequency: 'daily', cron: 'RRULE:FREQ=DAILY;BYHOUR=7;BYMINUTE=0' },
    });
    expect(snapshot.entity).toMatchObject({ frequency: 'daily', localVersion: 2 });
  });
});

describe('tasks and confirmations', () => {
  it('creates a task with defaults, sorted tags and the local revision', () => {
    const projection = workspace();
    const [snapshot] = apply(
      projection,
      newTask(idOf(1), {
        title: ' Call ',
        tagIds: [TAG_WORK, TAG_HOME].reverse().sort().reverse(),
      }),
    );
    expect(snapshot).toEqual({
      kind: 'task',
      entity: {
        id: idOf(1),
        userId: USER,
        createdAt: AT,
        updatedAt: AT,
        deletedAt: null,
        revision: 0,
        localVersion: 1,
        title: 'Call',
        description: '',
        listId: null,
        parentTaskId: null,
        status: 'open',
        priority: 'none',
        starred: false,
        due: null,
        scheduled: null,
        completedAt: null,
        tagIds: [TAG_WORK, TAG_HOME].sort(),
        routineId: null,
      },
    });
    expect(projection.tasks.at(-1)).toBe(snapshot.entity);
    expect(EntitySnapshot.safeParse(snapshot).success).toBe(true);
  });

  it('completes a task and its open subtasks, parent first', () => {
    const projection = workspace();
    const snapshots = apply(projection, {
      type: 'task.complete',
      taskId: PARENT,
      confirmedIds: [GRANDCHILD, PARENT, CHILD],
    });
    expect(written(snapshots)).toEqual([`task:${PARENT}`, `task:${CHILD}`, `task:${GRANDCHILD}`]);
    for (const { entity } of snapshots)
      expect(entity).toMatchObject({ status: 'completed', completedAt: AT, localVersion: 2 });
  });

  it('deletes a whole subtree once every task is confirmed', () => {
    const projection = workspace();
    const snapshots = apply(projection, {
      type: 'task.delete',
      taskId: PARENT,
      confirmedIds: [PARENT, CHILD, DONE_CHILD, GRANDCHILD],
    });
    expect(written(snapshots)).toEqual([
      `task:${PARENT}`,
      `task:${CHILD}`,
      `task:${DONE_CHILD}`,
      `task:${GRANDCHILD}`,
    ]);
    expect(projection.tasks.filter((task) => task.deletedAt === AT)).toHaveLength(4);
  });

  it('sets and clears the completion time with the status', () => {
    const projection = workspace();
    apply(projection, { type: 'task.patch', taskId: idOf(24), patch: { status: 'completed' } });
    expect(projection.tasks[4]).toMatchObject({ status: 'completed', completedAt: AT });
    apply(projection, {
      type: 'task.patch',
      taskId: idOf(24),
      patch: { status: 'open', starred: true },
    });
    expect(projection.tasks[4]).toMatchObject({
      status: 'open',
      completedAt: null,
      starred: true,
      localVersion: 3,
    });
  });

  it('raises revisions for changes that come from the server', () => {
    const projection = workspace();
    const [created] = apply(projection, newTask(idOf(1)), 'server');
    expect(created.entity.revision).toBe(1);
    const [patched] = apply(
      projection,
      { type: 'task.patch', taskId: idOf(24), patch: { title: 'x' } },
      'server',
    );
    expect(patched.entity.revision).toBe(2);
  });
});

describe('detaching and cascades', () => {
  it('detaches the tasks and routines of a deleted list before deleting it', () => {
    const projection = workspace();
    projection.lists[1] = makeList(OTHER_LIST);
    const snapshots = apply(projection, { type: 'list.delete', id: LIST });
    expect(written(snapshots)).toEqual([
      `task:${PARENT}`,
      `task:${CHILD}`,
      `task:${GRANDCHILD}`,
      `task:${DONE_CHILD}`,
      `task:${idOf(24)}`,
      `routine:${idOf(40)}`,
      `list:${LIST}`,
    ]);
    expect(
      snapshots.slice(0, -1).every(({ entity }) => (entity as { listId: unknown }).listId === null),
    ).toBe(true);
  });

  it('removes a deleted tag from every carrier: tasks, routines, notes, then documents', () => {
    const projection = workspace();
    projection.documents![1] = makeDocument(idOf(62), { tagIds: [TAG_HOME, TAG_WORK] });
    const snapshots = apply(projection, { type: 'tag.delete', id: TAG_WORK });
    expect(written(snapshots)).toEqual([
      `task:${PARENT}`,
      `routine:${idOf(40)}`,
      `note:${idOf(51)}`,
      `document:${idOf(62)}`,
      `tag:${TAG_WORK}`,
    ]);
    expect(projection.documents![1].tagIds).toEqual([TAG_HOME]);
    // The name is free again once the tag is deleted.
    expect(written(apply(projection, { type: 'tag.create', id: idOf(1), name: 'work' }))).toEqual([
      `tag:${idOf(1)}`,
    ]);
  });

  it('moves the members of a deleted category to uncategorized', () => {
    const projection = workspace();
    apply(projection, { type: 'reminderGroup.create', id: idOf(70), name: 'Home' });
    projection.reminderEntries!.push(makeReminderEntry(idOf(71), { groupId: idOf(70) }));
    const snapshots = apply(projection, { type: 'reminderGroup.delete', id: idOf(70) });
    expect(written(snapshots)).toEqual([`reminderEntry:${idOf(71)}`, `reminderGroup:${idOf(70)}`]);
    expect(projection.reminderEntries![0].groupId).toBeNull();
  });

  it('creates the arrays of later kinds that an old projection lacks', () => {
    const projection: Projection = { tasks: [], lists: [], tags: [], reminders: [], routines: [] };
    apply(projection, { type: 'reminderGroup.create', id: idOf(1), name: 'Bills' });
    expect(projection.reminderGroups).toHaveLength(1);
    expect(projection.notes).toEqual([]);
  });
});

describe('notes and documents', () => {
  it('takes an empty note title from the first line of the content', () => {
    const projection = workspace();
    const [snapshot] = apply(projection, {
      type: 'note.patch',
      id: idOf(51),
      patch: { title: '', content: '\n Groceries \nmilk' },
    });
    expect(snapshot.entity).toMatchObject({
      title: 'Groceries',
      content: '\n Groceries \nmilk',
      originalContent: '\n Groceries \nmilk',
    });
  });

  it('keeps the written text apart from the formatted content shown', () => {
    const projection = workspace();
    const [created] = apply(projection, {
      type: 'note.create',
      id: idOf(1),
      note: { content: '# Plan', originalContent: 'plan', contentMode: 'format' },
    });
    expect(created.entity).toMatchObject({
      title: '# Plan',
      content: '# Plan',
      originalContent: 'plan',
      formattedContent: '# Plan',
    });
    const [verbatim] = apply(projection, {
      type: 'note.patch',
      id: idOf(1),
      patch: { contentMode: 'verbatim' },
    });
    expect(verbatim.entity).toMatchObject({
      content: 'plan',
      formattedContent: '# Plan',
      contentMode: 'verbatim',
    });
  });

  it('lets an uploaded document be renamed and titles an empty one "Document"', () => {
    const projection = workspace();
    const [renamed] = apply(projection, {
      type: 'document.patch',
      id: idOf(60),
      patch: { title: 'Lease' },
    });
    expect(renamed.entity).toMatchObject({ title: 'Lease', content: 'Text' });
    const [upload] = apply(projection, {
      type: 'document.create',
      id: idOf(1),
      document: { content: '', fileId: idOf(2) },
    });
    expect(upload.entity).toMatchObject({ title: 'Document', content: '', fileId: idOf(2) });
  });
});

describe('reminders', () => {
  const entryInput = {
    title: 'Passport',
    description: '',
    anchorDate: '2026-05-01',
    intervalMonths: 12,
    daysBefore: 30,
    time: '09:00',
    timezone: 'Europe/Paris',
  };

  it('renews repeating and one-time entries and refuses a stale renewal', () => {
    const projection = workspace();
    projection.reminderEntries = [
      makeReminderEntry(idOf(1), { occurrence: 3 }),
      makeReminderEntry(idOf(2), { intervalMonths: null }),
    ];
    expect(() =>
      apply(projection, { type: 'reminderEntry.renew', id: idOf(1), occurrence: 2 }),
    ).toThrow('REMINDER_CHANGED');
    const [renewed] = apply(projection, {
      type: 'reminderEntry.renew',
      id: idOf(1),
      occurrence: 3,
    });
    expect(renewed.entity).toMatchObject({ occurrence: 4, lastRenewedAt: AT, completedAt: null });
    const [done] = apply(projection, { type: 'reminderEntry.renew', id: idOf(2), occurrence: 0 });
    expect(done.entity).toMatchObject({ occurrence: 0, completedAt: AT, lastRenewedAt: AT });
    expect(() =>
      apply(projection, { type: 'reminderEntry.renew', id: idOf(2), occurrence: 0 }),
    ).toThrow('REMINDER_CHANGED');
  });

  it('restarts the period only when the schedule changes', () => {
    const projection = workspace();
    apply(projection, { type: 'reminderEntry.create', id: idOf(1), entry: entryInput });
    projection.reminderEntries![0] = { ...projection.reminderEntries![0], occurrence: 5 };
    apply(projection, {
      type: 'reminderEntry.patch',
      id: idOf(1),
      patch: { title: 'Passport renewal', intervalDays: null },
    });
    expect(projection.reminderEntries![0]).toMatchObject({
      occurrence: 5,
      title: 'Passport renewal',
    });
    apply(projection, { type: 'reminderEntry.patch', id: idOf(1), patch: { intervalMonths: 6 } });
    expect(projection.reminderEntries![0].occurrence).toBe(0);
    expect(() =>
      apply(projection, { type: 'reminderEntry.patch', id: idOf(1), patch: { intervalDays: 7 } }),
    ).toThrow('VALIDATION_FAILED');
  });

  it('keeps one live list reminder per list and revives a disabled one', () => {
    const projection = workspace();
    const set = (id: string, enabled: boolean, listId: string | null = LIST) => ({
      type: 'list.reminder.set',
      id,
      listId,
      enabled,
      dailyTime: '08:00',
      timezone: 'Europe/Paris',
    });
    const [disabled] = apply(projection, set(idOf(80), false));
    expect(disabled.entity).toMatchObject({ deletedAt: AT, revision: 0, localVersion: 1 });
    const [revived] = apply(projection, set(idOf(80), true));
    expect(revived.entity).toMatchObject({ deletedAt: null, localVersion: 2 });
    expect(() => apply(projection, set(idOf(81), true))).toThrow('ENTITY_EXISTS');
    expect(() => apply(projection, set(idOf(80), true, OTHER_LIST))).toThrow('VALIDATION_FAILED');
    expect(() =>
      apply(projection, {
        type: 'reminder.patch',
        id: idOf(80),
        config: { triggerKind: 'before_due', fixedTriggerAt: null, offsetMinutes: 5 },
      }),
    ).toThrow('VALIDATION_FAILED');
  });
});

describe('id index', () => {
  it('sees entities added or replaced outside the reducer', () => {
    const projection = workspace();
    apply(projection, { type: 'tag.create', id: idOf(1), name: 'First' });
    projection.notes!.push(makeNote(idOf(2)));
    expect(() => apply(projection, newTask(idOf(2)))).toThrow('ENTITY_EXISTS');
    projection.tasks = projection.tasks.filter((task) => task.id !== idOf(24));
    expect(() =>
      apply(projection, { type: 'task.patch', taskId: idOf(24), patch: { title: 'x' } }),
    ).toThrow('ENTITY_NOT_FOUND');
    projection.tasks.reverse();
    const [patched] = apply(projection, {
      type: 'task.patch',
      taskId: PARENT,
      patch: { title: 'Moved' },
    });
    expect(projection.tasks.find((task) => task.id === PARENT)).toBe(patched.entity);
    expect(projection.tasks.filter((task) => task.id === PARENT)).toHaveLength(1);
  });
});

describe('invariants', () => {
  it('never leaves a live subtask under a deleted parent or two live reminders for a list', () => {
    const taskIds = [1, 2, 3, 4, 5, 6].map((n) => idOf(n));
    const listIds = [LIST, OTHER_LIST];
    const taskId = fc.constantFrom(...taskIds);
    const listId = fc.constantFrom(null, ...listIds);
    const commandArb = fc.oneof(
      fc
        .record({ id: taskId, parent: fc.option(taskId), list: listId })
        .map(({ id, parent, list }) => newTask(id, { parentTaskId: parent, listId: list })),
      fc.record({ id: taskId, confirm: fc.subarray(taskIds) }).map(({ id, confirm }) => ({
        type: 'task.delete',
        taskId: id,
        confirmedIds: [id, ...confirm],
      })),
      fc.record({ id: taskId, confirm: fc.subarray(taskIds) }).map(({ id, confirm }) => ({
        type: 'task.complete',
        taskId: id,
        confirmedIds: [id, ...confirm],
      })),
      fc
        .record({ id: taskId, list: listId })
        .map(({ id, list }) => ({ type: 'task.patch', taskId: id, patch: { listId: list } })),
      fc
        .record({
          id: fc.constantFrom(idOf(80), idOf(81), idOf(82)),
          list: listId,
          enabled: fc.boolean(),
        })
        .map(({ id, list, enabled }) => ({
          type: 'list.reminder.set',
          id,
          listId: list,
          enabled,
          dailyTime: '08:00',
          timezone: 'UTC',
        })),
      fc.constantFrom(...listIds).map((id) => ({ type: 'list.delete', id })),
    );
    fc.assert(
      fc.property(fc.array(commandArb, { maxLength: 30 }), (commands) => {
        const projection: Projection = {
          ...emptyProjection(),
          lists: listIds.map((id) => makeList(id)),
        };
        for (const command of commands) {
          try {
            apply(projection, command);
          } catch (error) {
            expect(error).toBeInstanceOf(Error);
            expect((error as Error).message).toMatch(/^[A-Z_]+$/);
          }
        }
        const byId = new Map(projection.tasks.map((task) => [task.id, task]));
        for (const task of projection.tasks) {
          if (task.deletedAt !== null || task.parentTaskId === null) continue;
          const parent = byId.get(task.parentTaskId)!;
          expect(parent.deletedAt).toBeNull();
          expect(parent.listId).toBe(task.listId);
        }
        const liveReminderLists = projection.reminders
          .filter(
            (reminder) => reminder.deletedAt === null && reminder.triggerKind === 'list_daily',
          )
          .map((reminder) => (reminder.triggerKind === 'list_daily' ? reminder.listId : undefined));
        expect(new Set(liveReminderLists).size).toBe(liveReminderLists.length);
        for (const task of projection.tasks)
          expect(EntitySnapshot.safeParse({ kind: 'task', entity: task }).success).toBe(true);
      }),
      { numRuns: 200 },
    );
  });
});
