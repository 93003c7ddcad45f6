// Tests of the primitive and entity schemas: bounds at their limits, trimming, UTF-16 lengths,
// defaults and the cross-field rules of each kind.

import { describe, expect, it } from 'vitest';
import {
  DocumentEntity,
  EntitySnapshot,
  ListEntity,
  NoteEntity,
  ReminderEntity,
  ReminderEntryEntity,
  RoutineEntity,
  TagEntity,
  TaskEntity,
} from './entities';
import { compareSequences, Id, IanaTimeZoneName, Sequence, UserId } from './primitives';
import { checkSchema } from './schema-kit';
import {
  idOf,
  makeDocument,
  makeList,
  makeNote,
  makeReminderEntry,
  makeRoutine,
  makeTag,
  makeTask,
} from './test-fixtures';

/** A copy of the record without the named members. */
function without<T extends object>(record: T, ...members: (keyof T)[]): Partial<T> {
  const copy: Partial<T> = { ...record };
  for (const member of members) delete copy[member];
  return copy;
}

const issuesOf = (schema: Parameters<typeof checkSchema>[0], value: unknown) => {
  const result = checkSchema(schema, value);
  return result.success ? [] : result.issues.map((issue) => issue.message);
};

describe('primitives', () => {
  it.each([
    [Id, '0190a000-0000-7000-8000-000000000001', true],
    [Id, '0190A000-0000-7ABC-B000-00000000000F', true],
    [Id, '0190a000-0000-4000-8000-000000000001', false],
    [Id, '0190a000-0000-7000-c000-000000000001', false],
    [Id, '0190a000000070008000000000000001', false],
    [UserId, '123e4567-e89b-42d3-a456-426614174000', true],
    [UserId, '00000000-0000-0000-0000-000000000000', true],
    [UserId, 'FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF', true],
    [UserId, '123e4567-e89b-92d3-a456-426614174000', false],
    [Sequence, '0', true],
    [Sequence, '9'.repeat(19), true],
    [Sequence, '1'.repeat(20), false],
    [Sequence, '01', false],
    [IanaTimeZoneName, 'UTC', true],
    [IanaTimeZoneName, 'Europe/Paris', true],
    [IanaTimeZoneName, 'CET', false],
    [IanaTimeZoneName, 'Nowhere/Atlantis', false],
  ] as const)('%#: %s is valid: %s', (schema, value, valid) => {
    expect(schema.safeParse(value).success).toBe(valid);
  });

  it('compares feed positions beyond double precision', () => {
    expect(compareSequences('9007199254740993', '9007199254740992')).toBe(1);
    expect(compareSequences('10', '9')).toBe(1);
    expect(compareSequences('0', '0')).toBe(0);
  });

  it('names the zone problem it finds', () => {
    expect(issuesOf(IanaTimeZoneName, 'Nowhere/Atlantis')).toEqual(['Invalid timezone']);
    expect(issuesOf(IanaTimeZoneName, 'EST')).toEqual(['Choose an IANA timezone']);
  });
});

describe('task', () => {
  it('fills routineId and keeps the trimmed title', () => {
    const task = without(makeTask(idOf(1), { title: '  Buy milk  ' }), 'routineId');
    const parsed = TaskEntity.parse(task);
    expect(parsed.routineId).toBeNull();
    expect(parsed.title).toBe('Buy milk');
  });

  it.each([
    [
      'a completed task without a completion time',
      { status: 'completed' },
      'Completion state mismatch',
    ],
    [
      'an open task with a completion time',
      { completedAt: '2026-01-02T00:00Z' },
      'Completion state mismatch',
    ],
    ['a title of only spaces', { title: '   ' }, 'Too small'],
    ['a title of 501 characters', { title: 'x'.repeat(501) }, 'Too big'],
    ['a description of 10,001 characters', { description: 'x'.repeat(10_001) }, 'Too big'],
    ['101 tags', { tagIds: Array.from({ length: 101 }, (_, n) => idOf(n)) }, 'Too big'],
    ['a due value with an offset', { due: { kind: 'datetime', at: '2026-01-02T10:00+07:00' } }, ''],
    ['an unknown member', { extra: 1 }, 'Unrecognized key'],
    ['a negative revision', { revision: -1 }, 'Too small'],
    ['a local version of 0', { localVersion: 0 }, 'Too small'],
    ['a revision beyond 2^53 - 1', { revision: 2 ** 53 }, 'Too big'],
  ])('refuses %s', (_case, fields, message) => {
    const issues = issuesOf(TaskEntity, { ...makeTask(idOf(1)), ...fields });
    expect(issues.length).toBeGreaterThan(0);
    expect(issues.join('\n')).toContain(message);
  });

  it('counts lengths in UTF-16 code units, after trimming', () => {
    // 250 astral characters are 500 code units: at the limit.
    expect(
      TaskEntity.safeParse(makeTask(idOf(1), { title: ` ${'😀'.repeat(250)} ` })).success,
    ).toBe(true);
    expect(TaskEntity.safeParse(makeTask(idOf(1), { title: `${'😀'.repeat(250)}a` })).success).toBe(
      false,
    );
  });
});

describe('other kinds', () => {
  it.each([
    ['list', ListEntity, makeList(idOf(1), { name: 'x'.repeat(200), color: 'violet' }), true],
    [
      'list with an unknown colour',
      ListEntity,
      makeList(idOf(1), { color: 'black' as never }),
      false,
    ],
    ['tag of 100 characters', TagEntity, makeTag(idOf(1), 'x'.repeat(100)), true],
    ['tag of 101 characters', TagEntity, makeTag(idOf(1), 'x'.repeat(101)), false],
    [
      'note whose content is only spaces',
      NoteEntity,
      makeNote(idOf(1), { content: '  \n ' }),
      false,
    ],
    [
      'note title of 121 characters',
      NoteEntity,
      makeNote(idOf(1), { title: 'x'.repeat(121) }),
      false,
    ],
    ['document with empty content', DocumentEntity, makeDocument(idOf(1), { content: '' }), true],
    [
      'document of 100,001 characters',
      DocumentEntity,
      makeDocument(idOf(1), { content: 'x'.repeat(100_001) }),
      false,
    ],
    [
      'routine whose activeUntil is its activeFrom',
      RoutineEntity,
      makeRoutine(idOf(1), { activeUntil: '2026-01-05' }),
      true,
    ],
    [
      'custom routine with any valid rule',
      RoutineEntity,
      makeRoutine(idOf(1), { frequency: 'custom', cron: 'FREQ=DAILY' }),
      true,
    ],
  ] as const)('%s: valid %s', (_case, schema, entity, valid) => {
    expect(schema.safeParse(entity).success).toBe(valid);
  });

  it('fills the defaults of notes, documents, lists and routines only when absent', () => {
    const note = without(
      makeNote(idOf(1)),
      'formattedContent',
      'contentMode',
      'groupId',
      'tagIds',
      'starred',
      'title',
    );
    expect(NoteEntity.parse(note)).toMatchObject({
      title: '',
      formattedContent: null,
      contentMode: 'verbatim',
      groupId: null,
      tagIds: [],
      starred: false,
    });
    const document = without(makeDocument(idOf(2)), 'sourceDocumentId', 'fileId');
    expect(DocumentEntity.parse(document)).toMatchObject({ sourceDocumentId: null, fileId: null });
    const list = without(makeList(idOf(3)), 'color');
    expect(ListEntity.parse(list).color).toBeNull();
    const routine = without(makeRoutine(idOf(4)), 'remindAtDue', 'starred');
    expect(RoutineEntity.parse(routine)).toMatchObject({ remindAtDue: true, starred: false });
    expect(RoutineEntity.parse({ ...routine, remindAtDue: false }).remindAtDue).toBe(false);
    // A stored note needs its original text.
    expect(NoteEntity.safeParse(without(makeNote(idOf(5)), 'originalContent')).success).toBe(false);
  });

  it('applies the routine rules', () => {
    expect(issuesOf(RoutineEntity, makeRoutine(idOf(1), { cron: 'FREQ=DAILY' }))).toEqual([
      'Routine frequency does not match RRULE frequency',
    ]);
    expect(issuesOf(RoutineEntity, makeRoutine(idOf(1), { activeUntil: '2026-01-04' }))).toEqual([
      'activeUntil must be on or after activeFrom',
    ]);
    expect(issuesOf(RoutineEntity, makeRoutine(idOf(1), { cron: 'FREQ=WEEKLY;BYDAY=XX' }))).toEqual(
      ['Invalid RRULE string'],
    );
  });

  it('tells task reminders from list reminders', () => {
    const base = {
      id: idOf(1),
      userId: idOf(99),
      createdAt: '2026-01-01T00:00Z',
      updatedAt: '2026-01-01T00:00Z',
      deletedAt: null,
      revision: 0,
      localVersion: 1,
    };
    const taskReminder = {
      ...base,
      taskId: idOf(2),
      triggerKind: 'before_due',
      fixedTriggerAt: null,
      offsetMinutes: 525_600,
    };
    expect(ReminderEntity.safeParse(taskReminder).success).toBe(true);
    expect(ReminderEntity.safeParse({ ...taskReminder, offsetMinutes: 525_601 }).success).toBe(
      false,
    );
    expect(
      ReminderEntity.safeParse({ ...taskReminder, fixedTriggerAt: '2026-01-01T00:00Z' }).success,
    ).toBe(false);
    const listReminder = {
      ...base,
      taskId: null,
      triggerKind: 'list_daily',
      fixedTriggerAt: null,
      offsetMinutes: null,
      listId: null,
      dailyTime: '08:00',
      timezone: 'Europe/Paris',
    };
    expect(ReminderEntity.safeParse(listReminder).success).toBe(true);
    expect(
      ReminderEntity.safeParse({ ...listReminder, timezone: 'Nowhere/Atlantis' }).success,
    ).toBe(false);
    expect(ReminderEntity.safeParse({ ...listReminder, dailyTime: '24:00' }).success).toBe(false);
  });
});

describe('reminder entries', () => {
  it.each([
    [
      'days and months together',
      { intervalDays: 7, intervalMonths: 12 },
      ['Choose days or months, not both'],
    ],
    ['a one-time entry without intervalDays', { intervalMonths: null }, []],
    [
      'the last anchor with 10,000 intervals of 120 months',
      { anchorDate: '2200-12-31', intervalMonths: 120, occurrence: 10_000 },
      ['Reminder date is out of range'],
    ],
    [
      '10,000 intervals of 120 months from 1900',
      { anchorDate: '1900-01-01', intervalMonths: 120, occurrence: 8 },
      [],
    ],
    [
      'days that run past 9999',
      { anchorDate: '2200-01-01', intervalMonths: null, intervalDays: 3660, occurrence: 800 },
      ['Reminder date is out of range'],
    ],
    [
      'an anchor before 1900',
      { anchorDate: '1899-12-31' },
      ['Anchor date must be between 1900-01-01 and 2200-12-31'],
    ],
    [
      'an occurrence above 10,000',
      { occurrence: 10_001 },
      ['Too big: expected number to be <=10000'],
    ],
    ['an empty zone', { timezone: '' }, ['Too small: expected string to have >=1 characters']],
  ])('%s', (_case, fields, messages) => {
    expect(issuesOf(ReminderEntryEntity, { ...makeReminderEntry(idOf(1)), ...fields })).toEqual(
      messages,
    );
  });

  it('requires the intervalMonths member but not intervalDays or starred', () => {
    const withoutMonths = without(makeReminderEntry(idOf(1)), 'intervalMonths');
    expect(ReminderEntryEntity.safeParse(withoutMonths).success).toBe(false);
    const parsed = ReminderEntryEntity.parse(makeReminderEntry(idOf(1)));
    expect('starred' in parsed || 'intervalDays' in parsed || 'groupId' in parsed).toBe(false);
  });
});

describe('entity snapshots', () => {
  it('validates the entity by its kind and fills its defaults', () => {
    const task = without(makeTask(idOf(1)), 'routineId');
    expect(EntitySnapshot.parse({ kind: 'task', entity: task })).toEqual({
      kind: 'task',
      entity: { ...task, routineId: null },
    });
  });

  it.each([
    [
      'an entity with an extra member',
      { kind: 'tag', entity: { ...makeTag(idOf(1), 'x'), extra: true } },
      'Invalid entity snapshot',
    ],
    [
      'an entity of another kind',
      { kind: 'list', entity: makeTag(idOf(1), 'x') },
      'Invalid entity snapshot',
    ],
    ['an unknown kind', { kind: 'project', entity: makeList(idOf(1)) }, 'Invalid option'],
    [
      'an extra member beside the entity',
      { kind: 'tag', entity: makeTag(idOf(1), 'x'), at: 1 },
      'Unrecognized key',
    ],
  ])('refuses %s', (_case, snapshot, message) => {
    expect(issuesOf(EntitySnapshot, snapshot).join('\n')).toContain(message);
  });
});
