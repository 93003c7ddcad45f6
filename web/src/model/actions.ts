// The actions through which the assistant and the public API change the workspace: their
// schema with its cross-field rules, the fields each type supports, find-filter matching and
// tag-name normalising.

import { z } from 'zod';
import { ContentMode, RoutineFrequency, TagIds } from './entities';
import {
  CalendarDate,
  ClockTime,
  DueValue,
  Id,
  Priority,
  Timestamp,
  isUuid,
  type DueValue as DueValueType,
} from './primitives';
import { boundedText, integer, textOfLength, trimmedText } from './schema-kit';
import { localDate } from './time-zones';

const listName = trimmedText(1, 200);

const actionDataFields = {
  content: boundedText(100_000),
  originalContent: boundedText(100_000),
  formattedContent: boundedText(100_000).nullable(),
  contentMode: ContentMode,
  groupId: Id.nullable(),
  group: trimmedText(1, 200),
  sourceDocumentId: Id.nullable(),
  title: trimmedText(0, 500),
  name: trimmedText(1, 200),
  description: boundedText(10_000),
  priority: Priority,
  starred: z.boolean(),
  tags: z.array(trimmedText(1, 100)).max(100),
  tagIds: TagIds,
  listId: Id.nullable(),
  list: listName,
  list_name: listName,
  listName: listName,
  due: DueValue.nullable(),
  scheduled: DueValue.nullable(),
  due_date: CalendarDate.nullable(),
  due_time: ClockTime.nullable(),
  status: z.enum(['open', 'completed']),
  frequency: RoutineFrequency,
  cron: trimmedText(1, 500),
  paused: z.boolean(),
  activeFrom: CalendarDate,
  activeUntil: CalendarDate.nullable(),
  windowMinutes: integer(0, 525_600),
  naggingIntervalMinutes: integer(0, 86_400),
  remindAtDue: z.boolean(),
  time: ClockTime.nullable(),
  deletedAt: Timestamp.nullable(),
  anchorDate: CalendarDate,
  intervalMonths: integer(1, 120).nullable(),
  intervalDays: integer(1, 3660).nullable(),
  daysBefore: integer(0, 3650),
  timezone: textOfLength(1, 100),
  active: z.boolean(),
};

/** The members of action data, in the order in which entities are copied into it. */
export const ACTION_DATA_FIELDS = Object.keys(
  actionDataFields,
) as (keyof typeof actionDataFields)[];

export const ActionData = z.strictObject(actionDataFields).partial();
export type ActionData = z.infer<typeof ActionData>;

export const ActionFilters = z
  .strictObject({
    title: boundedText(500),
    description: boundedText(10_000),
    content: boundedText(100_000),
    query: boundedText(500),
    contentMode: actionDataFields.contentMode,
    sourceDocumentId: actionDataFields.sourceDocumentId,
    tagIds: actionDataFields.tagIds,
    tags: actionDataFields.tags,
    due: actionDataFields.due,
    scheduled: actionDataFields.scheduled,
    cron: actionDataFields.cron,
    activeFrom: actionDataFields.activeFrom,
    activeUntil: actionDataFields.activeUntil,
    remindAtDue: actionDataFields.remindAtDue,
    windowMinutes: actionDataFields.windowMinutes,
    naggingIntervalMinutes: actionDataFields.naggingIntervalMinutes,
    anchorDate: actionDataFields.anchorDate,
    intervalMonths: actionDataFields.intervalMonths,
    intervalDays: actionDataFields.intervalDays,
    daysBefore: actionDataFields.daysBefore,
    time: actionDataFields.time,
    created_from: CalendarDate,
    created_to: CalendarDate,
    updated_from: CalendarDate,
    updated_to: CalendarDate,
    date_from: CalendarDate,
    date_to: CalendarDate,
    active: z.boolean(),
    starred: z.boolean(),
    paused: z.boolean(),
    status: z.enum(['open', 'completed', 'all']),
    priority: Priority,
    groupId: Id.nullable(),
    group: listName,
    tagId: Id,
    limit: integer(1, 200),
    frequency: RoutineFrequency,
    listId: Id.nullable(),
    list_name: listName,
    listName: listName,
    list: listName,
    id: Id,
    operation: z.enum(['list', 'count']),
  })
  .partial();
export type ActionFilters = z.infer<typeof ActionFilters>;

export type ActionType = 'task' | 'routine' | 'list' | 'note' | 'document' | 'reminder';

const COMMON_FILTERS = [
  'id',
  'query',
  'title',
  'starred',
  'limit',
  'operation',
  'created_from',
  'created_to',
  'updated_from',
  'updated_to',
];
const NOTE_DATA = [
  'title',
  'content',
  'originalContent',
  'formattedContent',
  'contentMode',
  'groupId',
  'group',
  'tagIds',
  'tags',
  'starred',
];
const NOTE_FILTERS = [
  ...COMMON_FILTERS,
  'groupId',
  'group',
  'tagId',
  'tagIds',
  'tags',
  'content',
  'contentMode',
];

/** The members of `data` and `filters` that each type of thing supports. */
export const SUPPORTED_ACTION_FIELDS: Record<ActionType, { data: string[]; filters: string[] }> = {
  task: {
    data: [
      'title',
      'description',
      'priority',
      'starred',
      'listId',
      'list',
      'listName',
      'list_name',
      'tagIds',
      'tags',
      'due',
      'scheduled',
      'due_date',
      'due_time',
      'status',
      'remindAtDue',
      'windowMinutes',
      'deletedAt',
    ],
    filters: [
      ...COMMON_FILTERS,
      'tagId',
      'tagIds',
      'tags',
      'description',
      'status',
      'priority',
      'listId',
      'list',
      'listName',
      'list_name',
      'date_from',
      'date_to',
      'due',
      'scheduled',
      'remindAtDue',
      'windowMinutes',
    ],
  },
  routine: {
    data: [
      'title',
      'description',
      'priority',
      'starred',
      'listId',
      'list',
      'listName',
      'list_name',
      'tagIds',
      'tags',
      'frequency',
      'cron',
      'paused',
      'activeFrom',
      'activeUntil',
      'windowMinutes',
      'naggingIntervalMinutes',
      'remindAtDue',
      'time',
      'due_time',
      'deletedAt',
    ],
    filters: [
      ...COMMON_FILTERS,
      'tagId',
      'tagIds',
      'tags',
      'description',
      'priority',
      'listId',
      'list',
      'listName',
      'list_name',
      'date_from',
      'date_to',
      'frequency',
      'cron',
      'paused',
      'activeFrom',
      'activeUntil',
      'windowMinutes',
      'naggingIntervalMinutes',
      'remindAtDue',
    ],
  },
  note: { data: NOTE_DATA, filters: NOTE_FILTERS },
  document: {
    data: [...NOTE_DATA, 'sourceDocumentId'],
    filters: [...NOTE_FILTERS, 'sourceDocumentId'],
  },
  reminder: {
    data: [
      'title',
      'description',
      'groupId',
      'group',
      'starred',
      'anchorDate',
      'intervalMonths',
      'intervalDays',
      'daysBefore',
      'time',
      'timezone',
      'active',
    ],
    filters: [
      ...COMMON_FILTERS,
      'groupId',
      'group',
      'description',
      'active',
      'date_from',
      'date_to',
      'anchorDate',
      'intervalMonths',
      'intervalDays',
      'daysBefore',
      'time',
    ],
  },
  list: { data: ['title', 'name', 'deletedAt'], filters: ['id', 'query', 'limit', 'operation'] },
};

const ALIAS_GROUPS = [
  ['tagIds', 'tags'],
  ['groupId', 'group'],
  ['listId', 'list', 'listName', 'list_name'],
];
const RANGES = [
  ['date_from', 'date_to'],
  ['created_from', 'created_to'],
  ['updated_from', 'updated_to'],
] as const;

const token = textOfLength(20, 4096);

const unifiedActionFields = z.strictObject({
  action: z.enum(['add', 'find', 'update', 'delete']),
  type: z.enum(['task', 'routine', 'list', 'note', 'document', 'reminder']),
  operation: z.enum(['list', 'count']).optional(),
  id: Id.optional(),
  operationId: z.string().refine(isUuid, 'Invalid UUID').optional(),
  confirm: z.boolean().optional(),
  formToken: token.optional(),
  confirmationToken: token.optional(),
  revision: integer(0).optional(),
  filters: ActionFilters.optional(),
  data: ActionData.optional(),
});

type ActionFields = z.infer<typeof unifiedActionFields>;

const present = (record: object, member: string) =>
  (record as Record<string, unknown>)[member] !== undefined;

/** Every cross-field issue of an action whose members have the right types. */
function checkAction(action: ActionFields, ctx: z.RefinementCtx): void {
  const issue = (message: string, ...path: string[]) =>
    ctx.addIssue({ code: 'custom', message, path });
  const { data, filters, type } = action;
  const adding = action.action === 'add';
  const updating = action.action === 'update';

  const supported = SUPPORTED_ACTION_FIELDS[type];
  for (const [part, record] of [
    ['data', data],
    ['filters', filters],
  ] as const) {
    if (!record) continue;
    for (const member of Object.keys(record)) {
      if (present(record, member) && !supported[part].includes(member)) {
        issue(`${type} does not support ${part}.${member}.`, part, member);
      }
    }
  }

  if (updating && type === 'document' && data && present(data, 'sourceDocumentId')) {
    issue('Document source links cannot be changed by Edit.', 'data', 'sourceDocumentId');
  }

  for (const [part, record] of [
    ['data', data],
    ['filters', filters],
  ] as const) {
    if (!record) continue;
    for (const group of ALIAS_GROUPS) {
      if (group.filter((member) => present(record, member)).length > 1) {
        issue(`Supply only one alias for ${group[0]}.`, part);
      }
    }
  }

  if (data) {
    if (present(data, 'due') && (present(data, 'due_date') || present(data, 'due_time'))) {
      issue('Supply canonical due or date/time aliases, not both.', 'data', 'due');
    }
    if (present(data, 'time') && present(data, 'due_time')) {
      issue('Supply only one time alias.', 'data', 'time');
    }
  }

  if (filters) {
    for (const [from, to] of RANGES) {
      const start = filters[from];
      const end = filters[to];
      if (start !== undefined && end !== undefined && start > end) {
        issue('Range end must not precede start.', 'filters', to);
      }
    }
  }

  if (action.action !== 'find' && filters) {
    issue('Execution mutations use an ID; filters are only valid for Find.', 'filters');
  }
  if (action.action === 'delete' && data) issue('Delete does not accept data.', 'data');

  if ((adding || updating) && data) {
    if (type === 'task' && data.due_time != null && data.due_date == null) {
      issue('A clock time requires a date.', 'data', 'due_time');
    }
    if (
      (type === 'task' || type === 'routine' || type === 'reminder') &&
      (adding || present(data, 'title')) &&
      (data.title === undefined || data.title.trim() === '')
    ) {
      issue('Title is required.', 'data', 'title');
    }
    if ((type === 'note' || type === 'document') && data.title !== undefined) {
      if (data.title.length > 120) {
        issue('Content titles allow at most 120 characters.', 'data', 'title');
      }
    }
    if (type === 'note') {
      for (const member of ['content', 'originalContent', 'formattedContent'] as const) {
        const text = data[member];
        if (typeof text === 'string' && text.length > 10_000) {
          issue('Notes allow at most 10000 characters.', 'data', member);
        }
      }
    }
    if (type === 'reminder') {
      if (data.time === null) issue('Reminder time cannot be null.', 'data', 'time');
      if (data.intervalDays != null && data.intervalMonths != null) {
        issue('Choose days or months, not both.', 'data', 'intervalDays');
      }
      const others = Object.keys(data).filter(
        (member) => member !== 'active' && present(data, member),
      );
      if (present(data, 'active') && (adding || others.length > 0)) {
        issue('Activation is a separate update.', 'data', 'active');
      }
    }
  }

  if ((updating || action.action === 'delete') && action.id === undefined) {
    issue('id is required for update/delete', 'id');
  }
  if (action.action === 'find' && data) issue('find actions cannot include data', 'data');
  if ((adding || updating) && !data) issue(`${action.action} actions require data`, 'data');
  if (updating && data && !Object.keys(data).some((member) => present(data, member))) {
    issue('update actions require at least one field', 'data');
  }
  if (action.action !== 'find' && action.operation !== undefined) {
    issue('operation is only valid for find actions', 'operation');
  }
}

export const UnifiedAction = unifiedActionFields.superRefine(checkAction);
export type UnifiedAction = z.infer<typeof UnifiedAction>;

/** A tag name as compared: trimmed, without leading "#", in lower case. */
function tagKey(name: string): string {
  return name.trim().replace(/^#+/, '').toLocaleLowerCase();
}

/**
 * Distinct tag names: trimmed and without leading "#"; names equal in lower case are one,
 * kept where it first occurs and written as it last occurs. Throws "INVALID_TAG_NAME".
 */
export function normalizeTagNames(names: readonly string[]): string[] {
  const order: string[] = [];
  const spelling = new Map<string, string>();
  for (const name of names) {
    const cleaned = name.trim().replace(/^#+/, '');
    if (cleaned === '') throw new Error('INVALID_TAG_NAME');
    const key = cleaned.toLocaleLowerCase();
    if (!spelling.has(key)) order.push(key);
    spelling.set(key, cleaned);
  }
  return order.map((key) => spelling.get(key)!);
}

const TEXT_FILTERS = ['title', 'description', 'content'] as const;
const EXACT_FILTERS = [
  'contentMode',
  'sourceDocumentId',
  'cron',
  'activeFrom',
  'activeUntil',
  'remindAtDue',
  'windowMinutes',
  'naggingIntervalMinutes',
  'anchorDate',
  'intervalMonths',
  'intervalDays',
  'daysBefore',
  'time',
] as const;

function dueMatches(value: unknown, filter: DueValueType | null): boolean {
  if (filter === null) return value === null || value === undefined;
  if (value === null || typeof value !== 'object') return false;
  const due = value as Partial<{ kind: string; date: string; at: string }>;
  if (due.kind !== filter.kind) return false;
  return filter.kind === 'date' ? due.date === filter.date : due.at === filter.at;
}

interface TagLike {
  id: string;
  name: string;
  deletedAt: string | null;
}

/**
 * Whether an entity passes the find filters that this module owns; list, group, status and
 * the other filters are the executor's.
 */
export function matchesActionFilters(
  entity: Record<string, unknown>,
  filters: ActionFilters,
  zone: string,
  tags: readonly TagLike[],
): boolean {
  for (const member of TEXT_FILTERS) {
    const filter = filters[member];
    if (typeof filter !== 'string') continue;
    const value = typeof entity[member] === 'string' ? (entity[member] as string) : '';
    if (!value.toLocaleLowerCase().includes(filter.toLocaleLowerCase())) return false;
  }
  for (const member of EXACT_FILTERS) {
    const filter = filters[member];
    if (filter !== undefined && (entity[member] ?? null) !== filter) return false;
  }
  for (const member of ['due', 'scheduled'] as const) {
    const filter = filters[member];
    if (filter !== undefined && !dueMatches(entity[member], filter)) return false;
  }
  const entityTags = Array.isArray(entity.tagIds) ? (entity.tagIds as string[]) : [];
  const wantedIds = [...(filters.tagId ? [filters.tagId] : []), ...(filters.tagIds ?? [])];
  if (wantedIds.some((tagId) => !entityTags.includes(tagId))) return false;
  for (const name of filters.tags ?? []) {
    const key = tagKey(name);
    const carried = tags.some(
      (tag) => tag.deletedAt === null && entityTags.includes(tag.id) && tagKey(tag.name) === key,
    );
    if (!carried) return false;
  }
  const ranges = [
    ['created_from', 'created_to', 'createdAt'],
    ['updated_from', 'updated_to', 'updatedAt'],
  ] as const;
  for (const [from, to, member] of ranges) {
    const start = filters[from];
    const end = filters[to];
    if (start === undefined && end === undefined) continue;
    const stamp = entity[member];
    if (typeof stamp !== 'string') return false;
    const date = localDate(stamp, zone);
    if ((start !== undefined && date < start) || (end !== undefined && date > end)) return false;
  }
  return true;
}
