// Tests of the command, operation and sync-wire records, the schema-1 translation and the
// preference records.

import { describe, expect, it } from 'vitest';
import {
  Command,
  commandSchemaVersion,
  NoteInput,
  Operation,
  QueuedOperation,
  RoutineInput,
  RoutinePatch,
  TaskPatch,
  toListNames,
} from './commands';
import { PasswordChange, TimezoneSetting, UiPreferences } from './preferences';
import { checkSchema } from './schema-kit';
import {
  PullPage,
  PushReceipt,
  PushRequest,
  PullRequest,
  taskConflictRecoveryEnabled,
} from './sync-wire';
import { idOf } from './test-fixtures';

const messagesOf = (schema: Parameters<typeof checkSchema>[0], value: unknown) => {
  const result = checkSchema(schema, value);
  return result.success ? [] : result.issues.map((issue) => issue.message);
};

const entry = {
  title: 'Passport',
  description: '',
  anchorDate: '2026-05-01',
  intervalMonths: 120,
  daysBefore: 30,
  time: '09:00',
  timezone: 'Europe/Paris',
};

function queued(command: unknown, schemaVersion: number, localSeq = 1) {
  return {
    operationId: idOf(900 + localSeq),
    deviceId: idOf(999),
    command,
    baseRevisions: {},
    schemaVersion,
    localSeq,
  };
}

describe('payload records', () => {
  it.each([
    [TaskPatch, {}, 'An edit is required'],
    [RoutinePatch, {}, 'Patch must not be empty'],
    [RoutinePatch, { cron: 'FREQ=HOURLY' }, 'Invalid RRULE string'],
    [NoteInput, { content: ' \n ' }, 'Content is required'],
    [
      RoutineInput,
      { title: 'x', frequency: 'daily', cron: 'FREQ=WEEKLY', activeFrom: '2026-01-01' },
      'Routine frequency does not match RRULE frequency',
    ],
  ] as const)('%#: refuses %j', (schema, value, message) => {
    expect(messagesOf(schema, value)).toContain(message);
  });

  it('fills defaults and leaves patches without them', () => {
    expect(
      RoutineInput.parse({
        title: ' Gym ',
        frequency: 'daily',
        cron: 'FREQ=DAILY',
        activeFrom: '2026-01-01',
      }),
    ).toEqual({
      title: 'Gym',
      description: '',
      listId: null,
      frequency: 'daily',
      cron: 'FREQ=DAILY',
      activeFrom: '2026-01-01',
      activeUntil: null,
      windowMinutes: 0,
      naggingIntervalMinutes: 0,
      priority: 'none',
      starred: false,
      remindAtDue: true,
      tagIds: [],
      paused: false,
    });
    // A patch's cross-field rules wait for the whole routine.
    expect(RoutinePatch.parse({ frequency: 'monthly', activeUntil: '1999-01-01' })).toEqual({
      frequency: 'monthly',
      activeUntil: '1999-01-01',
    });
  });
});

describe('commands', () => {
  it.each([
    [{ type: 'task.complete', taskId: idOf(1) }, false],
    [{ type: 'task.delete', taskId: idOf(1) }, true],
    [{ type: 'task.complete', taskId: idOf(1), confirmedIds: [] }, false],
    [{ type: 'task.create', task: { id: idOf(1), title: 'x', description: '', due: null } }, false],
    [{ type: 'list.patch', id: idOf(1), patch: {} }, false],
    [{ type: 'list.patch', id: idOf(1), patch: { color: null } }, true],
    [{ type: 'tag.create', id: idOf(1), name: 'x'.repeat(101) }, false],
    [
      {
        type: 'reminder.create',
        id: idOf(1),
        taskId: idOf(2),
        config: { triggerKind: 'absolute', fixedTriggerAt: null, offsetMinutes: 5 },
      },
      false,
    ],
    [{ type: 'reminderEntry.create', id: idOf(1), entry: { ...entry, intervalDays: 7 } }, false],
    [{ type: 'reminderEntry.renew', id: idOf(1), occurrence: 10_000 }, false],
    [{ type: 'project.create', id: idOf(1), name: 'x' }, false],
    [{ type: 'list.delete', id: idOf(1), extra: true }, false],
  ])('%j is valid: %s', (command, valid) => {
    expect(Command.safeParse(command).success).toBe(valid);
  });

  it('translates schema-1 names and refuses an object with both spellings', () => {
    expect(
      Command.parse(toListNames({ type: 'project.create', id: idOf(1), name: 'Home' })),
    ).toEqual({
      type: 'list.create',
      id: idOf(1),
      name: 'Home',
    });
    expect(
      toListNames({ kind: 'project', projects: [{ projectId: null, type: 'project.patch' }] }),
    ).toEqual({
      kind: 'list',
      lists: [{ listId: null, type: 'list.patch' }],
    });
    expect(() => toListNames({ a: { projectId: null, listId: null } })).toThrow(
      'SCHEMA_UNSUPPORTED',
    );
    // A member named "__proto__" in parsed JSON stays an ordinary member.
    const translated = toListNames(JSON.parse('{"__proto__":{"projectId":1}}')) as object;
    expect(Object.getPrototypeOf(translated)).toBe(Object.prototype);
    expect(Object.keys(translated)).toEqual(['__proto__']);
  });

  it.each([
    [{ type: 'reminderEntry.patch', id: idOf(1), patch: { intervalDays: 14 } }, 8],
    [
      {
        type: 'reminderEntry.create',
        id: idOf(1),
        entry: { ...entry, starred: true, intervalDays: null },
      },
      9,
    ],
    [{ type: 'reminderEntry.archive', id: idOf(1), archived: true }, 7],
    [{ type: 'reminderGroup.create', id: idOf(1), name: 'Home' }, 7],
    [{ type: 'document.delete', id: idOf(1) }, 5],
    [{ type: 'noteGroup.patch', id: idOf(1), name: 'x' }, 4],
    [
      {
        type: 'list.reminder.set',
        id: idOf(1),
        listId: null,
        enabled: true,
        dailyTime: '08:00',
        timezone: 'UTC',
      },
      3,
    ],
    [{ type: 'tag.delete', id: idOf(1) }, 2],
  ])('%j is written in schema %i', (command, version) => {
    expect(commandSchemaVersion(Command.parse(command))).toBe(version);
  });
});

describe('operations', () => {
  it('defaults base revisions and bounds them', () => {
    const command = { type: 'tag.delete', id: idOf(1) };
    expect(
      Operation.parse({ operationId: idOf(2), deviceId: idOf(3), command }).baseRevisions,
    ).toEqual({});
    const many = Object.fromEntries(Array.from({ length: 1001 }, (_, n) => [idOf(n), 0]));
    expect(
      Operation.safeParse({ operationId: idOf(2), deviceId: idOf(3), command, baseRevisions: many })
        .success,
    ).toBe(false);
  });

  it('keeps schema-1 spelling and refuses it from schema 2 on', () => {
    const projectCreate = { type: 'project.create', id: idOf(1), name: ' Home ' };
    expect(QueuedOperation.parse(queued(projectCreate, 1)).command).toEqual({
      type: 'project.create',
      id: idOf(1),
      name: 'Home',
    });
    expect(messagesOf(QueuedOperation, queued(projectCreate, 2))).toEqual([
      'Schema-2 commands must use list names',
    ]);
    expect(messagesOf(QueuedOperation, queued({ type: 'list.nope' }, 2))).toEqual([
      'Invalid queued command',
    ]);
  });

  it('collects every schema-version rule that a command breaks', () => {
    const starred = {
      type: 'reminderEntry.create',
      id: idOf(1),
      entry: { ...entry, starred: true, groupId: null, intervalDays: null },
    };
    expect(messagesOf(QueuedOperation, queued(starred, 8))).toEqual([
      'Reminder stars require schema 9',
    ]);
    expect(messagesOf(QueuedOperation, queued(starred, 5))).toEqual([
      'Reminder stars require schema 9',
      'Day/week recurrence requires schema 8',
      'Reminder categories require schema 7',
      'Standalone reminders require schema 6',
    ]);
    expect(messagesOf(QueuedOperation, queued({ type: 'note.delete', id: idOf(1) }, 3))).toEqual([
      'Notes require schema 4',
    ]);
    expect(
      messagesOf(QueuedOperation, queued({ type: 'documentGroup.delete', id: idOf(1) }, 4)),
    ).toEqual(['Documents require schema 5']);
    expect(
      messagesOf(
        QueuedOperation,
        queued(
          {
            type: 'list.reminder.set',
            id: idOf(1),
            listId: null,
            enabled: true,
            dailyTime: '08:00',
            timezone: 'UTC',
          },
          2,
        ),
      ),
    ).toEqual(['List reminders require schema 3']);
  });
});

describe('sync wire', () => {
  const star = { type: 'reminderEntry.patch', id: idOf(1), patch: { starred: true } };

  it('ties the protocol to the newest schema and asks for ordered operations', () => {
    expect(messagesOf(PushRequest, { protocolVersion: 7, operations: [queued(star, 9)] })).toEqual([
      'Reminder stars require protocol 8',
    ]);
    expect(
      messagesOf(PushRequest, {
        protocolVersion: 4,
        operations: [queued({ type: 'reminderGroup.delete', id: idOf(1) }, 7)],
      }),
    ).toEqual([
      'Standalone reminders require protocol 5',
      'Reminder categories require protocol 6',
    ]);
    const tag = { type: 'tag.delete', id: idOf(1) };
    expect(
      messagesOf(PushRequest, {
        protocolVersion: 8,
        operations: [queued(tag, 2, 2), queued(tag, 2, 2)],
      }),
    ).toEqual(['Operations must be ordered']);
    expect(
      PushRequest.safeParse({
        protocolVersion: 8,
        operations: [queued(tag, 2, 1), queued(tag, 2, 2)],
      }).success,
    ).toBe(true);
    expect(PushRequest.safeParse({ protocolVersion: 8, operations: [] }).success).toBe(false);
  });

  it('bounds pages and receipts', () => {
    const events = Array.from({ length: 201 }, (_, n) => ({
      sequence: String(n + 1),
      snapshots: [],
    }));
    expect(
      PullPage.safeParse({ events, nextCursor: '201', watermark: '201', hasMore: false }).success,
    ).toBe(false);
    expect(
      PullPage.safeParse({
        events: events.slice(0, 200),
        nextCursor: '200',
        watermark: '200',
        hasMore: true,
      }).success,
    ).toBe(true);
    expect(PullRequest.parse({ protocolVersion: 8, cursor: '0' }).limit).toBe(100);
    expect(
      PushReceipt.safeParse({
        operationId: idOf(1),
        status: 'rejected',
        snapshots: [],
        sequence: '7',
        code: 'SYNC_CONFLICT',
      }).success,
    ).toBe(true);
    expect(
      PushReceipt.safeParse({
        operationId: idOf(1),
        status: 'rejected',
        snapshots: [],
        sequence: '07',
      }).success,
    ).toBe(false);
  });

  it('turns conflict recovery on only for the known policy', () => {
    expect(
      taskConflictRecoveryEnabled({ taskConflictPolicy: 'task-fields-server-order-v1', other: 1 }),
    ).toBe(true);
    expect(taskConflictRecoveryEnabled({ taskConflictPolicy: 'v2' })).toBe(false);
    expect(taskConflictRecoveryEnabled(null)).toBe(false);
  });
});

describe('preference records', () => {
  const version1 = {
    version: 1,
    view: 'Today',
    dark: false,
    listFilter: 'active',
    priorities: ['none', 'high'],
    hiddenListIds: ['default', idOf(1)],
    sorts: { default: 'due' },
    listsExpanded: true,
    taskExpanded: false,
    calendarMonth: '2026-03',
  };

  it('checks each member against its version', () => {
    expect(UiPreferences.safeParse(version1).success).toBe(true);
    expect(UiPreferences.safeParse({ ...version1, version: 3, weekColumns: 4 }).success).toBe(
      false,
    );
    expect(
      UiPreferences.safeParse({ ...version1, version: 5, weekColumns: 4, gridColumns: 7 }).success,
    ).toBe(true);
    expect(UiPreferences.safeParse({ ...version1, displayMode: 'week' }).success).toBe(false);
    expect(UiPreferences.safeParse({ ...version1, priorities: ['high', 'high'] }).success).toBe(
      false,
    );
    expect(UiPreferences.safeParse({ ...version1, calendarMonth: '2026-13' }).success).toBe(false);
  });

  it('drops unknown members of the accepted time-zone setting', () => {
    expect(TimezoneSetting.parse({ timezone: 'Europe/Paris', version: 2, source: 'x' })).toEqual({
      timezone: 'Europe/Paris',
      version: 2,
    });
  });

  it.each([
    ['Abcdefgh12!x', 'Abcdefgh12!x', []],
    [
      'Abcdefgh12xy',
      'Abcdefgh12xy',
      ['Password needs a lower-case letter, an upper-case letter, a digit and a symbol'],
    ],
    [`Aa1!${'€'.repeat(26)}`, `Aa1!${'€'.repeat(26)}`, ['Password must fit within 72 UTF-8 bytes']],
    ['Abcdefgh12!x', 'Abcdefgh12!y', ['Passwords must match']],
  ])('password %j', (password, confirmation, messages) => {
    expect(messagesOf(PasswordChange, { password, confirmation })).toEqual(messages);
  });
});
