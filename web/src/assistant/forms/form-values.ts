// Conversions between the assistant's form and proposal records and the editors' values: edit
// forms made from results, proposals laid over stored items, extra properties and new tags.
import { v7 } from 'uuid';
import {
  ACTION_DATA_FIELDS,
  SUPPORTED_ACTION_FIELDS,
  buildDueValue,
  normalizeTagNames,
  routineRecurrenceFromActionData,
  type ActionType,
  type DueValue,
  type ListEntity,
  type RoutineEntity,
  type TaskEntity,
} from '../../model';
import {
  routineFormValues,
  taskFormValues,
  type ReminderPreset,
  type RoutineFormValues,
  type TaskFormValues,
} from '../../content/task-form/task-form-values';
import type { ResultItem } from '../cards/result-items';
import type { AssistantForm } from '../chat-types';
import { FORM_LIFETIME_MS, isRecord, type Loose } from './form-action';

type Named = { id: string; name: string; deletedAt: string | null };
type ListLike = Pick<ListEntity, 'id' | 'name' | 'deletedAt'>;

/** A tag the form names that does not exist yet: offered as if it did, created with the save. */
export interface PendingTag {
  id: string;
  name: string;
  deletedAt: null;
}

const EXTRA_PROPERTY_NAMES: Readonly<Record<string, readonly string[]>> = {
  task: ['status', 'remindAtDue', 'windowMinutes'],
  routine: ['paused', 'naggingIntervalMinutes', 'remindAtDue', 'windowMinutes'],
  reminder: ['active'],
};

export type ExtraProperties = Loose;

export function extraPropertyNames(entity: string): readonly string[] {
  return EXTRA_PROPERTY_NAMES[entity] ?? [];
}

/** The members of the data that the editors do not show but the assistant may set. */
export function extraProperties(entity: string, data: unknown): ExtraProperties {
  const source = isRecord(data) ? data : {};
  const extras: ExtraProperties = {};
  for (const name of extraPropertyNames(entity)) {
    if (source[name] !== undefined) extras[name] = source[name];
  }
  return extras;
}

/** The values with the extras laid over them; a switched-off reminder has no window. */
export function mergeExtraProperties<T extends object>(values: T, extras: ExtraProperties): T {
  const merged: Loose = { ...values, ...extras };
  if (merged.remindAtDue === false) delete merged.windowMinutes;
  return merged as T;
}

const tagKey = (name: string) => name.trim().replace(/^#+/, '').toLocaleLowerCase();
const live = <T extends { deletedAt: string | null }>(items: readonly T[]) =>
  items.filter((item) => item.deletedAt === null);

/**
 * The tags a form names that no live tag has, each with a new time-ordered id. Throws
 * "INVALID_TAG_NAME" for a name that is empty once normalised.
 */
export function pendingTags(
  names: readonly string[],
  tags: readonly Named[],
  makeId: () => string = v7,
): PendingTag[] {
  const known = new Set(live(tags).map((tag) => tagKey(tag.name)));
  return normalizeTagNames(names)
    .filter((name) => !known.has(tagKey(name)))
    .map((name) => ({ id: makeId(), name, deletedAt: null }));
}

/** The names of tag ids; an id of no known tag fails with "TAG_NOT_FOUND". */
export function tagNamesFor(tagIds: readonly string[], tags: readonly Named[]): string[] {
  const names = new Map(tags.map((tag) => [tag.id, tag.name]));
  return tagIds.map((id) => {
    const name = names.get(id);
    if (name === undefined) throw new Error('TAG_NOT_FOUND');
    return name;
  });
}

/** The texts of a `tags` member; anything that is not a list of texts reads as none. */
export function tagNamesOf(data: unknown): string[] {
  const tags = isRecord(data) ? data.tags : undefined;
  return Array.isArray(tags) ? tags.filter((tag): tag is string => typeof tag === 'string') : [];
}

/** One live item by case-insensitive name, or null when none or several match. */
function onlyMatch<T extends Named>(items: readonly T[], name: string): T | null {
  const key = name.trim().toLocaleLowerCase();
  const found = live(items).filter((item) => item.name.trim().toLocaleLowerCase() === key);
  return found.length === 1 ? found[0] : null;
}

/** The action data members of a record, without `deletedAt` and undefined members. */
function actionData(record: Loose): Loose {
  const data: Loose = {};
  for (const field of ACTION_DATA_FIELDS) {
    if (field !== 'deletedAt' && record[field] !== undefined) data[field] = record[field];
  }
  return data;
}

const EDIT_ENTITIES = new Set(['reminder', 'note', 'document', 'routine']);

/** An update form for a result item, valid for one hour. */
export function editFormFor(item: ResultItem, now: number = Date.now()): AssistantForm {
  const source = isRecord(item.snapshot) ? item.snapshot : (item as unknown as Loose);
  const form: AssistantForm = {
    action: 'update',
    entity: EDIT_ENTITIES.has(item.type) ? item.type : 'task',
    id: item.id,
    expiresAt: new Date(now + FORM_LIFETIME_MS).toISOString(),
    data: actionData(source),
  };
  if (item.revision !== undefined) form.revision = item.revision;
  return form;
}

/** An update form for a stored task or routine record. */
export function editFormForTaskOrRoutine(
  record: Loose & { id: string; revision?: number },
  now: number = Date.now(),
): AssistantForm {
  const form: AssistantForm = {
    action: 'update',
    entity: 'frequency' in record ? 'routine' : 'task',
    id: record.id,
    expiresAt: new Date(now + FORM_LIFETIME_MS).toISOString(),
    data: actionData(record),
  };
  if (record.revision !== undefined) form.revision = record.revision;
  return form;
}

const PRESET_BY_WINDOW: ReadonlyMap<number, ReminderPreset> = new Map([
  [15, 'fifteen-min'],
  [60, 'one-hour'],
  [240, 'four-hour'],
  [1440, 'one-day'],
]);

function tagIdsOf(data: Loose, tags: readonly Named[]): string[] {
  if (Array.isArray(data.tagIds)) return data.tagIds.filter((id) => typeof id === 'string');
  return normalizeTagNames(tagNamesOf(data)).map((name) => {
    const tag = live(tags).find((candidate) => tagKey(candidate.name) === tagKey(name));
    if (!tag) throw new Error(`TAG_NOT_FOUND: ${name}`);
    return tag.id;
  });
}

function listIdOf(data: Loose, lists: readonly ListLike[]): string | null {
  if (data.listId !== undefined) return typeof data.listId === 'string' ? data.listId : null;
  for (const member of ['list_name', 'listName', 'list']) {
    const name = data[member];
    if (typeof name !== 'string') continue;
    const list = onlyMatch(lists, name);
    if (!list) throw new Error('LIST_NOT_FOUND_OR_AMBIGUOUS');
    return list.id;
  }
  return null;
}

const DATE_TEXT = /^\d{4}-\d{2}-\d{2}$/;

function dueValueOf(value: unknown): DueValue | null {
  if (typeof value === 'string' && DATE_TEXT.test(value)) return { kind: 'date', date: value };
  return isRecord(value) && (value.kind === 'date' || value.kind === 'datetime')
    ? (value as DueValue)
    : null;
}

const textOr = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);

/**
 * The editor values for a create or update form. The tags given should include the pending new
 * tags, so that a name the form introduces resolves to its pending id instead of failing.
 */
export function formEditorValues(
  form: AssistantForm,
  entity: 'task' | 'routine',
  lists: readonly ListLike[],
  tags: readonly Named[],
  timezone?: string | null,
): TaskFormValues | RoutineFormValues {
  const data = isRecord(form.data) ? form.data : {};
  const tagIds = tagIdsOf(data, tags);
  const listId = listIdOf(data, lists);
  if (entity === 'routine') return routineEditorValues(data, tagIds, listId, timezone);

  const task = {
    title: textOr(data.title, ''),
    description: textOr(data.description, ''),
    due: dueValueOf(data.due),
    scheduled: dueValueOf(data.scheduled),
    priority: typeof data.priority === 'string' ? data.priority : 'none',
    starred: data.starred === true,
    listId,
    tagIds,
  } as unknown as TaskEntity;
  const values = taskFormValues(task, timezone);
  if ('due_date' in data) values.dueDate = textOr(data.due_date, '');
  if ('due_time' in data) values.dueTime = textOr(data.due_time, '');
  values.reminder =
    data.remindAtDue === true
      ? (PRESET_BY_WINDOW.get(Number(data.windowMinutes)) ?? 'deadline')
      : 'none';
  return values;
}

function routineEditorValues(
  data: Loose,
  tagIds: string[],
  listId: string | null,
  timezone: string | null | undefined,
): RoutineFormValues {
  const base = routineFormValues(
    typeof data.cron === 'string'
      ? ({
          cron: data.cron,
          frequency: data.frequency ?? 'daily',
          activeFrom: data.activeFrom,
          remindAtDue: data.remindAtDue === true,
          windowMinutes: Number(data.windowMinutes ?? 0),
        } as unknown as RoutineEntity)
      : null,
    { timezone },
  );
  const values: RoutineFormValues = {
    ...base,
    title: textOr(data.title, ''),
    description: textOr(data.description, ''),
    activeFrom: textOr(data.activeFrom, base.activeFrom),
    activeUntil: typeof data.activeUntil === 'string' ? data.activeUntil : null,
    listId,
    tagIds,
    priority: (typeof data.priority === 'string'
      ? data.priority
      : 'none') as RoutineFormValues['priority'],
    starred: data.starred === true,
  };
  if (typeof data.frequency === 'string') {
    values.frequency = data.frequency as RoutineFormValues['frequency'];
  }
  const time = 'time' in data ? data.time : 'due_time' in data ? data.due_time : undefined;
  if (time !== undefined) values.time = textOr(time, '');
  if (values.time !== '' && data.remindAtDue === true) {
    values.reminder = PRESET_BY_WINDOW.get(Number(data.windowMinutes)) ?? 'deadline';
  }
  return values;
}

export interface ProposalWorkspace {
  tags: readonly Named[];
  lists: readonly ListLike[];
  noteGroups?: readonly Named[];
  documentGroups?: readonly Named[];
  reminderGroups?: readonly Named[];
  timezone?: string | null;
}

const CONTENT_MEMBERS = ['content', 'originalContent', 'formattedContent', 'contentMode'];

function choiceFailure(name: string): Error {
  return new Error(`Choose a valid category, List or tag: ${name}`);
}

/** The item with the proposal's data laid over it, with names resolved to ids. */
export function applyProposal<T extends Loose>(
  item: T,
  proposal: AssistantForm,
  workspace: ProposalWorkspace,
): T {
  const entity = proposal.entity ?? 'task';
  if (entity === 'both') throw new Error('Choose Task or Routine first.');
  const supported = SUPPORTED_ACTION_FIELDS[entity as ActionType]?.data ?? [];
  const data: Loose = { ...(isRecord(proposal.data) ? proposal.data : {}) };
  for (const member of Object.keys(data)) {
    if (!supported.includes(member)) throw new Error(`Unsupported ${entity} field: ${member}`);
  }

  if (data.tags !== undefined) {
    data.tagIds = normalizeTagNames(tagNamesOf(data)).map((name) => {
      const found = live(workspace.tags).filter((tag) => tagKey(tag.name) === tagKey(name));
      if (found.length !== 1) throw choiceFailure(name);
      return found[0].id;
    });
    delete data.tags;
  }
  for (const member of ['list', 'listName', 'list_name']) {
    const name = data[member];
    delete data[member];
    if (typeof name !== 'string') continue;
    const list = onlyMatch(workspace.lists, name);
    if (!list) throw choiceFailure(name);
    data.listId = list.id;
  }
  if (typeof data.group === 'string') {
    const groups =
      entity === 'document'
        ? workspace.documentGroups
        : entity === 'reminder'
          ? workspace.reminderGroups
          : workspace.noteGroups;
    const group = onlyMatch(groups ?? [], data.group);
    if (!group) throw choiceFailure(data.group);
    data.groupId = group.id;
    delete data.group;
  }

  if (entity === 'task' && ('due_date' in data || 'due_time' in data)) {
    const date = data.due_date;
    if (date !== null && typeof date !== 'string') {
      throw new Error('A date is required with due_time.');
    }
    data.due =
      date === null
        ? null
        : buildDueValue(date, textOr(data.due_time, ''), workspace.timezone || 'UTC');
    delete data.due_date;
    delete data.due_time;
  }

  if (entity === 'routine' && ['cron', 'frequency', 'time', 'due_time'].some((m) => m in data)) {
    const existing =
      typeof item.cron === 'string' && typeof item.frequency === 'string'
        ? { cron: item.cron, frequency: item.frequency as RoutineEntity['frequency'] }
        : null;
    Object.assign(data, routineRecurrenceFromActionData(data, existing));
    delete data.time;
    delete data.due_time;
  }

  if ((entity === 'note' || entity === 'document') && CONTENT_MEMBERS.some((m) => m in data)) {
    if ('content' in data && !('originalContent' in data)) {
      data.originalContent = data.content;
      data.formattedContent = null;
      data.contentMode = 'verbatim';
    }
    const original = textOr(
      data.originalContent,
      textOr(data.content, textOr(item.originalContent, '')),
    );
    const mode = textOr(data.contentMode, textOr(item.contentMode, 'verbatim'));
    const content =
      mode === 'verbatim'
        ? original
        : textOr(data.content, textOr(data.formattedContent, textOr(item.content, '')));
    data.originalContent = original;
    data.contentMode = mode;
    data.content = content;
    if (mode === 'format') data.formattedContent = content;
  }

  return { ...item, ...data };
}
