// The eleven entity kinds of the workspace with every field, bound, default and cross-field
// rule, and the EntitySnapshot record in which an entity travels.

import { z } from 'zod';
import { calendarDateToDays, DAY_MS, parseCalendarDate, utcMillis } from './calendar';
import {
  CalendarDate,
  ClockTime,
  DueValue,
  Id,
  ListColor,
  Priority,
  TimeZoneName,
  Timestamp,
  UserId,
} from './primitives';
import { DOCUMENT_TEXT_LIMIT } from './content';
import { parseRRule, isValidRRule } from './rrule';
import { boundedText, integer, textOfLength, trimmedText } from './schema-kit';

export const ENTITY_KINDS = [
  'task',
  'list',
  'tag',
  'reminder',
  'routine',
  'note',
  'noteGroup',
  'document',
  'documentGroup',
  'reminderEntry',
  'reminderGroup',
] as const;
export type EntityKind = (typeof ENTITY_KINDS)[number];

export const EntityKind = z.enum(ENTITY_KINDS);

export const commonEntityFields = {
  id: Id,
  userId: UserId,
  createdAt: Timestamp,
  updatedAt: Timestamp,
  deletedAt: Timestamp.nullable(),
  revision: integer(0),
  localVersion: integer(1),
};

export const TagIds = z.array(Id).max(100);
export const RoutineFrequency = z.enum(['daily', 'weekly', 'monthly', 'custom']);
export type RoutineFrequency = z.infer<typeof RoutineFrequency>;
export const ContentMode = z.enum(['verbatim', 'format']);
export const MINUTES_PER_YEAR = 525_600;

export const TaskEntity = z
  .strictObject({
    ...commonEntityFields,
    title: trimmedText(1, 500),
    description: boundedText(10_000),
    listId: Id.nullable(),
    parentTaskId: Id.nullable(),
    status: z.enum(['open', 'completed']),
    priority: Priority,
    starred: z.boolean(),
    due: DueValue.nullable(),
    scheduled: DueValue.nullable(),
    completedAt: Timestamp.nullable(),
    tagIds: TagIds,
    routineId: Id.nullable().default(null),
  })
  .superRefine((task, ctx) => {
    if ((task.status === 'completed') !== (task.completedAt !== null)) {
      ctx.addIssue({ code: 'custom', message: 'Completion state mismatch', path: ['completedAt'] });
    }
  });
export type TaskEntity = z.infer<typeof TaskEntity>;

export const ListEntity = z.strictObject({
  ...commonEntityFields,
  name: trimmedText(1, 200),
  archivedAt: Timestamp.nullable(),
  color: ListColor.default(null),
});
export type ListEntity = z.infer<typeof ListEntity>;

export const TagEntity = z.strictObject({ ...commonEntityFields, name: trimmedText(1, 100) });
export type TagEntity = z.infer<typeof TagEntity>;

export const reminderConfigFields = {
  triggerKind: z.enum(['absolute', 'before_due']),
  fixedTriggerAt: Timestamp.nullable(),
  offsetMinutes: integer(0, MINUTES_PER_YEAR).nullable(),
};

/** The trigger rule shared by task reminders and reminder configurations. */
export function isReminderConfigConsistent(config: {
  triggerKind: 'absolute' | 'before_due';
  fixedTriggerAt: string | null;
  offsetMinutes: number | null;
}): boolean {
  return config.triggerKind === 'absolute'
    ? config.fixedTriggerAt !== null && config.offsetMinutes === null
    : config.fixedTriggerAt === null && config.offsetMinutes !== null;
}

export const TaskReminderEntity = z
  .strictObject({ ...commonEntityFields, taskId: Id, ...reminderConfigFields })
  .refine(isReminderConfigConsistent, 'Invalid reminder configuration');
export type TaskReminderEntity = z.infer<typeof TaskReminderEntity>;

export const ListReminderEntity = z.strictObject({
  ...commonEntityFields,
  taskId: z.null(),
  triggerKind: z.literal('list_daily'),
  fixedTriggerAt: z.null(),
  offsetMinutes: z.null(),
  listId: Id.nullable(),
  dailyTime: ClockTime,
  timezone: TimeZoneName,
});
export type ListReminderEntity = z.infer<typeof ListReminderEntity>;

// Tried in this order: a task reminder first, then a list reminder.
export const ReminderEntity = z.union([TaskReminderEntity, ListReminderEntity]);
export type ReminderEntity = z.infer<typeof ReminderEntity>;

export const routineFields = {
  title: trimmedText(1, 500),
  description: boundedText(10_000),
  listId: Id.nullable(),
  frequency: RoutineFrequency,
  cron: textOfLength(1, 500).refine(isValidRRule, 'Invalid RRULE string'),
  activeFrom: CalendarDate,
  activeUntil: CalendarDate.nullable(),
  windowMinutes: integer(0, MINUTES_PER_YEAR),
  naggingIntervalMinutes: integer(0, 86_400),
  priority: Priority,
  starred: z.boolean(),
  remindAtDue: z.boolean(),
  tagIds: TagIds,
  paused: z.boolean(),
};

/** The two routine rules, on a record whose members have passed their own checks. */
export function checkRoutineRules(
  routine: { frequency: string; cron: string; activeFrom: string; activeUntil: string | null },
  ctx: z.RefinementCtx,
): void {
  if (routine.activeUntil !== null && routine.activeUntil < routine.activeFrom) {
    ctx.addIssue({
      code: 'custom',
      message: 'activeUntil must be on or after activeFrom',
      path: ['activeUntil'],
    });
  }
  const rule = parseRRule(routine.cron);
  if (rule && routine.frequency !== 'custom' && rule.freq.toLowerCase() !== routine.frequency) {
    ctx.addIssue({
      code: 'custom',
      message: 'Routine frequency does not match RRULE frequency',
      path: ['frequency'],
    });
  }
}

export const RoutineEntity = z
  .strictObject({
    ...commonEntityFields,
    ...routineFields,
    starred: z.boolean().default(false),
    remindAtDue: z.boolean().default(true),
  })
  .superRefine(checkRoutineRules);
export type RoutineEntity = z.infer<typeof RoutineEntity>;

const isNotBlank = (text: string) => text.trim() !== '';

export const NoteEntity = z.strictObject({
  ...commonEntityFields,
  title: trimmedText(0, 120).default(''),
  content: boundedText(10_000).refine(isNotBlank, 'Content is required'),
  originalContent: boundedText(10_000),
  formattedContent: boundedText(10_000).nullable().default(null),
  contentMode: ContentMode.default('verbatim'),
  groupId: Id.nullable().default(null),
  tagIds: TagIds.default([]),
  starred: z.boolean().default(false),
});
export type NoteEntity = z.infer<typeof NoteEntity>;

export const DocumentEntity = z.strictObject({
  ...commonEntityFields,
  title: trimmedText(0, 120).default(''),
  content: boundedText(DOCUMENT_TEXT_LIMIT),
  originalContent: boundedText(DOCUMENT_TEXT_LIMIT),
  formattedContent: boundedText(DOCUMENT_TEXT_LIMIT).nullable().default(null),
  contentMode: ContentMode.default('verbatim'),
  groupId: Id.nullable().default(null),
  tagIds: TagIds.default([]),
  starred: z.boolean().default(false),
  sourceDocumentId: Id.nullable().default(null),
  fileId: Id.nullable().default(null),
});
export type DocumentEntity = z.infer<typeof DocumentEntity>;

const categoryFields = { ...commonEntityFields, name: trimmedText(1, 200) };
export const NoteGroupEntity = z.strictObject(categoryFields);
export const DocumentGroupEntity = z.strictObject(categoryFields);
export const ReminderGroupEntity = z.strictObject(categoryFields);
export type CategoryEntity = z.infer<typeof NoteGroupEntity>;

export const reminderEntryInputFields = {
  starred: z.boolean().optional(),
  groupId: Id.nullable().optional(),
  title: trimmedText(1, 500),
  description: boundedText(10_000),
  anchorDate: CalendarDate.refine(
    (date) => date >= '1900-01-01' && date <= '2200-12-31',
    'Anchor date must be between 1900-01-01 and 2200-12-31',
  ),
  intervalMonths: integer(1, 120).nullable(),
  intervalDays: integer(1, 3660).nullable().optional(),
  daysBefore: integer(0, 3650),
  time: ClockTime,
  timezone: textOfLength(1, 100).pipe(TimeZoneName),
};

export const BOTH_INTERVALS_MESSAGE = 'Choose days or months, not both';

const LAST_INSTANT = utcMillis(10_000, 1, 1);

/** The three reminder entry rules, in order; the first that fails is reported. */
function checkReminderEntryRules(
  entry: {
    anchorDate: string;
    intervalMonths: number | null;
    intervalDays?: number | null;
    occurrence: number;
  },
  ctx: z.RefinementCtx,
): void {
  const days = entry.intervalDays ?? null;
  if (days !== null && entry.intervalMonths !== null) {
    ctx.addIssue({ code: 'custom', message: BOTH_INTERVALS_MESSAGE, path: ['intervalDays'] });
    return;
  }
  const anchor = parseCalendarDate(entry.anchorDate);
  if (!anchor) return;
  const outOfRange = () =>
    ctx.addIssue({
      code: 'custom',
      message: 'Reminder date is out of range',
      path: ['occurrence'],
    });
  if (days !== null) {
    const noon = calendarDateToDays(entry.anchorDate) * DAY_MS + DAY_MS / 2;
    if (noon + days * entry.occurrence * DAY_MS >= LAST_INSTANT) {
      outOfRange();
      return;
    }
  }
  const months = (entry.intervalMonths ?? 0) * entry.occurrence + anchor.month - 1;
  if (anchor.year + Math.floor(months / 12) > 9999) outOfRange();
}

export const ReminderEntryEntity = z
  .strictObject({
    ...commonEntityFields,
    ...reminderEntryInputFields,
    occurrence: integer(0, 10_000),
    archivedAt: Timestamp.nullable(),
    completedAt: Timestamp.nullable(),
    lastRenewedAt: Timestamp.nullable(),
  })
  .superRefine(checkReminderEntryRules);
export type ReminderEntryEntity = z.infer<typeof ReminderEntryEntity>;

export interface EntityByKind {
  task: TaskEntity;
  list: ListEntity;
  tag: TagEntity;
  reminder: ReminderEntity;
  routine: RoutineEntity;
  note: NoteEntity;
  noteGroup: CategoryEntity;
  document: DocumentEntity;
  documentGroup: CategoryEntity;
  reminderEntry: ReminderEntryEntity;
  reminderGroup: CategoryEntity;
}
export type AnyEntity = EntityByKind[EntityKind];

export const ENTITY_SCHEMAS: { [K in EntityKind]: z.ZodType<EntityByKind[K]> } = {
  task: TaskEntity,
  list: ListEntity,
  tag: TagEntity,
  reminder: ReminderEntity,
  routine: RoutineEntity,
  note: NoteEntity,
  noteGroup: NoteGroupEntity,
  document: DocumentEntity,
  documentGroup: DocumentGroupEntity,
  reminderEntry: ReminderEntryEntity,
  reminderGroup: ReminderGroupEntity,
};

export type EntitySnapshot = {
  [K in EntityKind]: { kind: K; entity: EntityByKind[K] };
}[EntityKind];

export const EntitySnapshot: z.ZodType<EntitySnapshot> = z
  .strictObject({ kind: EntityKind, entity: z.unknown() })
  .transform((snapshot, ctx) => {
    const result = ENTITY_SCHEMAS[snapshot.kind].safeParse(snapshot.entity);
    if (!result.success) {
      ctx.addIssue({ code: 'custom', message: 'Invalid entity snapshot', path: ['entity'] });
      return z.NEVER;
    }
    return { kind: snapshot.kind, entity: result.data } as EntitySnapshot;
  });
