// The 39 workspace commands with their payload records, the operation records with their
// schema versions, and the translation between the first schema's "project" names and today's
// "list" names.

import { z } from 'zod';
import {
  BOTH_INTERVALS_MESSAGE,
  checkRoutineRules,
  ContentMode,
  isReminderConfigConsistent,
  reminderConfigFields,
  reminderEntryInputFields,
  routineFields,
  TagIds,
} from './entities';
import { DOCUMENT_TEXT_LIMIT } from './content';
import { ClockTime, DueValue, Id, ListColor, Priority, TimeZoneName } from './primitives';
import { boundedText, hasAnyMember, integer, trimmedText } from './schema-kit';

const EDIT_REQUIRED = 'An edit is required';
const PATCH_NOT_EMPTY = 'Patch must not be empty';

/** Makes every member optional and asks for at least one of them. */
function patchOf<Shape extends z.ZodRawShape>(shape: Shape, message = PATCH_NOT_EMPTY) {
  return z.strictObject(shape).partial().refine(hasAnyMember, message);
}

export const TaskInput = z.strictObject({
  title: trimmedText(1, 500),
  description: boundedText(10_000).default(''),
  due: DueValue.nullable().default(null),
  scheduled: DueValue.nullable().default(null),
  listId: Id.nullable().default(null),
  parentTaskId: Id.nullable().default(null),
  tagIds: TagIds.default([]),
  routineId: Id.nullable().default(null),
});
export type TaskInput = z.infer<typeof TaskInput>;

export const TaskPatch = patchOf(
  {
    title: trimmedText(1, 500),
    description: boundedText(10_000),
    due: DueValue.nullable(),
    scheduled: DueValue.nullable(),
    listId: Id.nullable(),
    status: z.enum(['open', 'completed']),
    priority: Priority,
    starred: z.boolean(),
    tagIds: TagIds,
  },
  EDIT_REQUIRED,
);
export type TaskPatch = z.infer<typeof TaskPatch>;

export const ReminderConfig = z
  .strictObject(reminderConfigFields)
  .refine(isReminderConfigConsistent, 'Invalid reminder configuration');
export type ReminderConfig = z.infer<typeof ReminderConfig>;

export const ReminderEntryInput = z
  .strictObject(reminderEntryInputFields)
  .superRefine((entry, ctx) => {
    if ((entry.intervalDays ?? null) !== null && entry.intervalMonths !== null) {
      ctx.addIssue({ code: 'custom', message: BOTH_INTERVALS_MESSAGE, path: ['intervalDays'] });
    }
  });
export type ReminderEntryInput = z.infer<typeof ReminderEntryInput>;

export const ReminderEntryPatch = patchOf(reminderEntryInputFields);
export type ReminderEntryPatch = z.infer<typeof ReminderEntryPatch>;

function contentFields(limit: number, contentRule: z.ZodType<string>) {
  return {
    title: trimmedText(0, 120),
    content: contentRule,
    originalContent: boundedText(limit),
    formattedContent: boundedText(limit).nullable(),
    contentMode: ContentMode,
    groupId: Id.nullable(),
    tagIds: TagIds,
    starred: z.boolean(),
  };
}

const noteContent = boundedText(10_000).refine((text) => text.trim() !== '', 'Content is required');
const noteFields = contentFields(10_000, noteContent);
const documentFields = contentFields(DOCUMENT_TEXT_LIMIT, boundedText(DOCUMENT_TEXT_LIMIT));

export const NoteInput = z.strictObject({
  title: noteFields.title.default(''),
  content: noteFields.content,
  originalContent: noteFields.originalContent.optional(),
  formattedContent: noteFields.formattedContent.default(null),
  contentMode: noteFields.contentMode.default('verbatim'),
  groupId: noteFields.groupId.default(null),
  tagIds: noteFields.tagIds.default([]),
  starred: noteFields.starred.default(false),
});
export type NoteInput = z.infer<typeof NoteInput>;

export const NotePatch = patchOf(noteFields);
export type NotePatch = z.infer<typeof NotePatch>;

export const DocumentInput = z.strictObject({
  title: documentFields.title.default(''),
  content: documentFields.content,
  originalContent: documentFields.originalContent.optional(),
  formattedContent: documentFields.formattedContent.default(null),
  contentMode: documentFields.contentMode.default('verbatim'),
  groupId: documentFields.groupId.default(null),
  tagIds: documentFields.tagIds.default([]),
  starred: documentFields.starred.default(false),
  sourceDocumentId: Id.nullable().default(null),
  fileId: Id.nullable().default(null),
});
export type DocumentInput = z.infer<typeof DocumentInput>;

export const DocumentPatch = patchOf(documentFields);
export type DocumentPatch = z.infer<typeof DocumentPatch>;

export const RoutineInput = z
  .strictObject({
    ...routineFields,
    description: routineFields.description.default(''),
    listId: routineFields.listId.default(null),
    activeUntil: routineFields.activeUntil.default(null),
    windowMinutes: routineFields.windowMinutes.default(0),
    naggingIntervalMinutes: routineFields.naggingIntervalMinutes.default(0),
    priority: routineFields.priority.default('none'),
    starred: routineFields.starred.default(false),
    remindAtDue: routineFields.remindAtDue.default(true),
    tagIds: routineFields.tagIds.default([]),
    paused: routineFields.paused.default(false),
  })
  .superRefine(checkRoutineRules);
export type RoutineInput = z.infer<typeof RoutineInput>;

// The cross-field rules need the whole routine, so a patch is checked member by member only.
export const RoutinePatch = patchOf(routineFields);
export type RoutinePatch = z.infer<typeof RoutinePatch>;

const name = trimmedText(1, 200);
const tagName = trimmedText(1, 100);
const command = <T extends string, Shape extends z.ZodRawShape>(type: T, shape: Shape) =>
  z.strictObject({ type: z.literal(type), ...shape });
const confirmedIds = z.array(Id).min(1).max(1000);

export const Command = z.discriminatedUnion('type', [
  command('task.create', {
    task: z.strictObject({
      id: Id,
      title: trimmedText(1, 500),
      description: boundedText(10_000),
      due: DueValue.nullable(),
      scheduled: DueValue.nullable(),
      listId: Id.nullable().optional(),
      parentTaskId: Id.nullable().optional(),
      tagIds: TagIds.optional(),
      routineId: Id.nullable().optional(),
    }),
  }),
  command('task.patch', { taskId: Id, patch: TaskPatch }),
  command('task.complete', { taskId: Id, confirmedIds }),
  command('task.delete', { taskId: Id, confirmedIds: confirmedIds.optional() }),
  command('list.create', { id: Id, name, color: ListColor.optional() }),
  command('list.patch', {
    id: Id,
    patch: patchOf({ name, archived: z.boolean(), color: ListColor }),
  }),
  command('list.delete', { id: Id }),
  command('list.reminder.set', {
    id: Id,
    listId: Id.nullable(),
    enabled: z.boolean(),
    dailyTime: ClockTime,
    timezone: TimeZoneName,
  }),
  command('tag.create', { id: Id, name: tagName }),
  command('tag.patch', { id: Id, name: tagName }),
  command('tag.delete', { id: Id }),
  command('reminder.create', { id: Id, taskId: Id, config: ReminderConfig }),
  command('reminder.patch', { id: Id, config: ReminderConfig }),
  command('reminder.delete', { id: Id }),
  command('routine.create', { id: Id, routine: RoutineInput }),
  command('routine.patch', { id: Id, patch: RoutinePatch }),
  command('routine.pause', { id: Id }),
  command('routine.resume', { id: Id }),
  command('routine.delete', { id: Id }),
  command('note.create', { id: Id, note: NoteInput }),
  command('note.patch', { id: Id, patch: NotePatch }),
  command('note.delete', { id: Id }),
  command('noteGroup.create', { id: Id, name }),
  command('noteGroup.patch', { id: Id, name }),
  command('noteGroup.delete', { id: Id }),
  command('document.create', { id: Id, document: DocumentInput }),
  command('document.patch', { id: Id, patch: DocumentPatch }),
  command('document.delete', { id: Id }),
  command('documentGroup.create', { id: Id, name }),
  command('documentGroup.patch', { id: Id, name }),
  command('documentGroup.delete', { id: Id }),
  command('reminderEntry.create', { id: Id, entry: ReminderEntryInput }),
  command('reminderEntry.patch', { id: Id, patch: ReminderEntryPatch }),
  command('reminderEntry.renew', { id: Id, occurrence: integer(0, 9999) }),
  command('reminderEntry.archive', { id: Id, archived: z.boolean() }),
  command('reminderEntry.delete', { id: Id }),
  command('reminderGroup.create', { id: Id, name }),
  command('reminderGroup.patch', { id: Id, name }),
  command('reminderGroup.delete', { id: Id }),
]);
export type Command = z.infer<typeof Command>;
export type CommandType = Command['type'];

export const BaseRevisions = z
  .record(Id, integer(0))
  .refine((map) => Object.keys(map).length <= 1000, 'At most 1000 base revisions');

export const Operation = z.strictObject({
  operationId: Id,
  deviceId: Id,
  command: Command,
  baseRevisions: BaseRevisions.default({}),
});
export type Operation = z.infer<typeof Operation>;

/** Raised by the translation when one object holds both the old and the new member name. */
const SCHEMA_UNSUPPORTED = 'SCHEMA_UNSUPPORTED';

const RENAMED_MEMBERS: Record<string, string> = { projectId: 'listId', projects: 'lists' };
const RENAMED_TYPES: Record<string, string> = {
  'project.create': 'list.create',
  'project.patch': 'list.patch',
};

/** Translates any JSON value from the first schema's "project" names to "list" names. */
export function toListNames(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(toListNames);
  if (value === null || typeof value !== 'object') return value;
  const record = value as Record<string, unknown>;
  const entries: [string, unknown][] = [];
  for (const [member, memberValue] of Object.entries(record)) {
    const renamed = Object.hasOwn(RENAMED_MEMBERS, member) ? RENAMED_MEMBERS[member] : member;
    if (renamed !== member && Object.hasOwn(record, renamed)) throw new Error(SCHEMA_UNSUPPORTED);
    let translated: unknown;
    if (member === 'kind' && memberValue === 'project') translated = 'list';
    else if (
      member === 'type' &&
      typeof memberValue === 'string' &&
      Object.hasOwn(RENAMED_TYPES, memberValue)
    ) {
      translated = RENAMED_TYPES[memberValue];
    } else translated = toListNames(memberValue);
    entries.push([renamed, translated]);
  }
  // fromEntries defines own members, so a "__proto__" member stays a plain member.
  return Object.fromEntries(entries);
}

/** Writes a validated command back in the first schema's "project" names. */
export function toProjectNames(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(toProjectNames);
  if (value === null || typeof value !== 'object') return value;
  const entries: [string, unknown][] = [];
  for (const [member, memberValue] of Object.entries(value as Record<string, unknown>)) {
    let translated: unknown;
    if (member === 'type' && memberValue === 'list.create') translated = 'project.create';
    else if (member === 'type' && memberValue === 'list.patch') translated = 'project.patch';
    else translated = toProjectNames(memberValue);
    entries.push([member === 'listId' ? 'projectId' : member, translated]);
  }
  return Object.fromEntries(entries);
}

function commandPayload(command: Record<string, unknown>): Record<string, unknown> | null {
  const payload = command.entry ?? command.patch;
  return payload !== null && typeof payload === 'object'
    ? (payload as Record<string, unknown>)
    : null;
}

/** The command schema version that a newly committed command is written in. */
export function commandSchemaVersion(command: Command): number {
  const type = command.type;
  if (type.startsWith('reminderEntry.') || type.startsWith('reminderGroup.')) {
    const payload = commandPayload(command as Record<string, unknown>);
    if (payload && Object.hasOwn(payload, 'starred')) return 9;
    if (payload && Object.hasOwn(payload, 'intervalDays')) return 8;
    return 7;
  }
  if (type.startsWith('document.') || type.startsWith('documentGroup.')) return 5;
  if (type.startsWith('note.') || type.startsWith('noteGroup.')) return 4;
  if (type === 'list.reminder.set') return 3;
  return 2;
}

/** The rules that tie a queued command to the schema version it claims, with their texts. */
function schemaVersionIssues(
  type: string,
  payload: Record<string, unknown> | null,
  version: number,
) {
  const issues: string[] = [];
  const entry = type.startsWith('reminderEntry.');
  const has = (member: string) => payload !== null && Object.hasOwn(payload, member);
  if (version < 9 && entry && has('starred')) issues.push('Reminder stars require schema 9');
  if (version < 8 && entry && has('intervalDays')) {
    issues.push('Day/week recurrence requires schema 8');
  }
  if (version < 7 && (type.startsWith('reminderGroup.') || (entry && has('groupId')))) {
    issues.push('Reminder categories require schema 7');
  }
  if (version < 6 && entry) issues.push('Standalone reminders require schema 6');
  if (version < 5 && (type.startsWith('document.') || type.startsWith('documentGroup.'))) {
    issues.push('Documents require schema 5');
  }
  if (version < 4 && (type.startsWith('note.') || type.startsWith('noteGroup.'))) {
    issues.push('Notes require schema 4');
  }
  if (version < 3 && type === 'list.reminder.set') issues.push('List reminders require schema 3');
  return issues;
}

export const QueuedOperation = z
  .strictObject({
    operationId: Id,
    deviceId: Id,
    command: z.unknown(),
    baseRevisions: BaseRevisions,
    schemaVersion: integer(1, 9),
    localSeq: integer(1),
  })
  .transform((operation, ctx) => {
    const invalid = () => {
      ctx.addIssue({ code: 'custom', message: 'Invalid queued command', path: ['command'] });
      return z.NEVER;
    };
    let translated: unknown;
    try {
      translated = toListNames(operation.command);
    } catch {
      return invalid();
    }
    const validated = Command.safeParse(translated);
    if (!validated.success) return invalid();

    const raw = translated as Record<string, unknown>;
    const messages = schemaVersionIssues(
      String(raw.type),
      commandPayload(raw),
      operation.schemaVersion,
    );
    if (operation.schemaVersion >= 2 && !Command.safeParse(operation.command).success) {
      messages.push('Schema-2 commands must use list names');
    }
    for (const message of messages) ctx.addIssue({ code: 'custom', message, path: ['command'] });
    if (messages.length > 0) return z.NEVER;

    // Schema-1 operations keep their spelling; they are translated again whenever applied.
    const command =
      operation.schemaVersion === 1 ? (toProjectNames(validated.data) as Command) : validated.data;
    return { ...operation, command };
  });
export type QueuedOperation = z.infer<typeof QueuedOperation>;
