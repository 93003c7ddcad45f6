// Reading the actions of an assistant reply for its cards: which card an action gets, the items
// the cards hand to their callbacks, filter chips, count labels and local due dates.
import {
  DocumentEntity,
  ReminderEntryEntity,
  formatDateTime,
  isOverdue,
  localClock,
  type DateFormat,
  type DueValue,
  type TimeFormat,
} from '../../model';
import { byCount } from '../../i18n/plural';
import type { AssistantAction } from '../chat-types';

export type Translate = (key: string, english: string) => string;
type Loose = Record<string, unknown>;

export const MAX_LIST_ROWS = 10;
export const NOTE_PREVIEW_LIMIT = 180;
export const FALLBACK_TIMEZONE = 'Asia/Ho_Chi_Minh';

/** What a card hands to its callbacks. */
export interface ResultItem {
  type: string;
  id: string;
  title: string;
  revision?: number;
  snapshot: Loose;
  description?: string;
  status?: string;
  priority?: string;
  starred?: boolean;
  due_date?: string | null;
  due_time?: string | null;
  frequency?: string;
  cron?: string;
  tags?: string[];
}

export const isRecord = (value: unknown): value is Loose =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The record elements of a value that should be an array; anything else reads as empty. */
export const recordsOf = (value: unknown): Loose[] =>
  Array.isArray(value) ? value.filter(isRecord) : [];

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown): string | undefined =>
  typeof value === 'string' ? value : undefined;
const numberOf = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

/** The reply's actions, tolerating a missing or malformed list. */
export function replyActions(data: unknown): AssistantAction[] {
  return isRecord(data) ? (recordsOf(data.actions) as AssistantAction[]) : [];
}

/** A created item with neither a title nor a name says nothing worth a card. */
export function hasCard(action: AssistantAction): boolean {
  if (action.action !== 'add' || action.success === false || !isRecord(action.data)) return true;
  return text(action.data.title).trim() !== '' || text(action.data.name).trim() !== '';
}

export type CardKind = 'failed' | 'reminders' | 'notes' | 'saved' | 'tasks' | 'update' | 'deleted';

export function cardKind(action: AssistantAction): CardKind | null {
  if (action.success === false) return 'failed';
  if (action.type === 'reminder') return 'reminders';
  const noteLike = action.type === 'note' || action.type === 'document';
  if (action.action === 'find' && noteLike && action.resultMode !== 'duplicate') return 'notes';
  if (action.action === 'add' && isRecord(action.data)) return 'saved';
  if (action.action === 'find') return 'tasks';
  if (action.action === 'update') return 'update';
  if (action.action === 'delete') return 'deleted';
  return null;
}

/** A zone the platform knows: the given one, else the fallback for unknown accounts. */
export function usableZone(zone: string | null | undefined): string {
  for (const candidate of [zone, FALLBACK_TIMEZONE]) {
    if (!candidate) continue;
    try {
      localClock(0, candidate);
      return candidate;
    } catch {
      // try the next one
    }
  }
  return 'UTC';
}

const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;
const pad2 = (n: number) => String(n).padStart(2, '0');

/** A due value as the assistant may send it: a due record, a calendar date, or an instant. */
export function readDue(value: unknown): DueValue | null {
  if (isRecord(value)) {
    if (value.kind === 'date' && typeof value.date === 'string')
      return { kind: 'date', date: value.date };
    if (value.kind === 'datetime' && typeof value.at === 'string')
      return { kind: 'datetime', at: value.at };
    return null;
  }
  if (typeof value !== 'string' || value.trim() === '') return null;
  if (DATE_ONLY.test(value)) return { kind: 'date', date: value };
  return Number.isFinite(Date.parse(value)) ? { kind: 'datetime', at: value } : null;
}

/**
 * The local calendar date and wall-clock time of a due value in the account's zone. An instant
 * is converted rather than cut, so "2026-03-01T17:30Z" is 2 March 00:30 in Ho Chi Minh City.
 */
export function localDueParts(
  due: DueValue | null,
  zone: string,
): { date: string | null; time: string | null } {
  if (!due) return { date: null, time: null };
  if (due.kind === 'date') return { date: due.date, time: null };
  const ms = Date.parse(due.at);
  if (!Number.isFinite(ms)) return { date: null, time: null };
  const clock = localClock(ms, usableZone(zone));
  return { date: clock.date, time: `${pad2(clock.hour)}:${pad2(clock.minute)}` };
}

export interface DisplayFormats {
  timezone: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
}

/** A calendar date in the account's date format. */
export const displayDate = (date: string, formats: DisplayFormats) =>
  formatDateTime(date, 'UTC', formats.dateFormat, formats.timeFormat);

/** A due value as the account reads it: the local date, and the local time when it has one. */
export function displayDue(due: DueValue | null, formats: DisplayFormats): string {
  if (!due) return '';
  if (due.kind === 'date') return displayDate(due.date, formats);
  return formatDateTime(
    due.at,
    usableZone(formats.timezone),
    formats.dateFormat,
    formats.timeFormat,
  );
}

/** An instant (such as `updatedAt`) as local date and time. */
export function displayInstant(value: unknown, formats: DisplayFormats): string {
  if (typeof value !== 'string' || value === '') return '';
  return formatDateTime(
    value,
    usableZone(formats.timezone),
    formats.dateFormat,
    formats.timeFormat,
  );
}

/** The due record of created or found task data: explicit date and time fields win over `due`. */
function dueOfData(data: Loose, zone: string): { date: string | null; time: string | null } {
  const parts = localDueParts(readDue(data.due), zone);
  const date = typeof data.due_date === 'string' && data.due_date ? data.due_date : parts.date;
  const time = typeof data.due_time === 'string' && data.due_time ? data.due_time : parts.time;
  return { date, time: date ? time : null };
}

function tagTexts(...candidates: unknown[]): string[] | undefined {
  for (const candidate of candidates) {
    if (Array.isArray(candidate) && candidate.length > 0)
      return candidate.filter((tag): tag is string => typeof tag === 'string');
  }
  return undefined;
}

function withOptional(item: ResultItem, extra: Partial<ResultItem>): ResultItem {
  for (const [key, value] of Object.entries(extra)) {
    if (value !== undefined) (item as unknown as Loose)[key] = value;
  }
  return item;
}

/** The item of a saved card: what the assistant created. */
export function savedItem(action: AssistantAction, zone: string): ResultItem {
  const data = isRecord(action.data) ? action.data : {};
  const first = recordsOf(action.results)[0];
  const due = dueOfData(data, zone);
  return withOptional(
    {
      type: action.type ?? 'task',
      id: optionalText(action.id) ?? optionalText(data.id) ?? text(first?.id),
      title: text(data.title) || text(data.name),
      snapshot: data,
      status: text(data.status) || 'open',
      due_date: due.date,
      due_time: due.time,
    },
    {
      revision: numberOf(data.revision) ?? numberOf(action.revision),
      description: optionalText(data.content) ?? optionalText(data.description),
      priority: optionalText(data.priority),
      starred: typeof data.starred === 'boolean' ? data.starred : undefined,
      frequency: optionalText(data.frequency),
      cron: optionalText(data.cron),
      tags: tagTexts(data.tags, data.tagIds),
    },
  );
}

/** The item of a task or routine result row. */
export function rowItem(type: string, result: Loose, zone: string): ResultItem {
  const due = dueOfData(result, zone);
  return withOptional(
    {
      type,
      id: text(result.id),
      title: text(result.title) || text(result.name),
      snapshot: result,
      due_date: due.date,
      due_time: due.time,
    },
    {
      revision: numberOf(result.revision),
      description: optionalText(result.description) ?? optionalText(result.content),
      status: optionalText(result.status),
      priority: optionalText(result.priority),
      starred: typeof result.starred === 'boolean' ? result.starred : undefined,
      frequency: optionalText(result.frequency),
      cron: optionalText(result.cron),
      tags: tagTexts(result.tags, result.tagNames),
    },
  );
}

export const isDeletedResult = (result: Loose) =>
  (result.deletedAt !== undefined && result.deletedAt !== null) || result.status === 'deleted';

/** An open task whose due value has passed at `now` in the account's zone. */
export function isOverdueResult(result: Loose, now: number, zone: string): boolean {
  if (result.status === 'completed' || isDeletedResult(result)) return false;
  const due = readDue(result.due);
  if (!due) return false;
  try {
    return isOverdue(due, now, usableZone(zone));
  } catch {
    return false;
  }
}

export function entityPlural(type: string | undefined, t: Translate, short = false): string {
  if (type === 'note') return t('nav.notes', 'Notes');
  if (type === 'document') return short ? t('nav.docs', 'Docs') : t('nav.documents', 'Documents');
  if (type === 'routine') return t('nav.routines', 'Routines');
  if (type === 'reminder') return t('nav.reminders', 'Reminders');
  return t('nav.tasks', 'Tasks');
}

/** The entity's word for one of them, as the count label shows it. */
function entitySingular(type: string | undefined, t: Translate): string {
  if (type === 'note') return t('nav.notesOne', 'Note');
  if (type === 'document') return t('nav.docsOne', 'Doc');
  if (type === 'routine') return t('nav.routinesOne', 'Routine');
  if (type === 'reminder') return t('nav.remindersOne', 'Reminder');
  return t('nav.tasksOne', 'Task');
}

/** The panel's filter title: the entity's plural (or "Filters") and a colon. */
export function filterTitle(type: string | undefined, t: Translate): string {
  const known = ['task', 'routine', 'note', 'document', 'reminder'];
  const word =
    type && known.includes(type) ? entityPlural(type, t) : t('common.filters', 'Filters');
  return `${word}:`;
}

export interface Chip {
  key: string;
  label: string;
  tone: 'neutral' | 'accent' | 'success' | 'mono';
}

const filtersOf = (action: AssistantAction): Loose =>
  isRecord(action.filters) ? action.filters : {};

export function taskChips(action: AssistantAction, t: Translate): Chip[] {
  const filters = filtersOf(action);
  const chips: Chip[] = [];
  const from = text(filters.date_from);
  if (from) {
    const to = text(filters.date_to);
    chips.push({ key: 'date', label: to ? `${from} → ${to}` : from, tone: 'mono' });
  }
  if (text(filters.query).trim())
    chips.push({ key: 'query', label: `"${text(filters.query)}"`, tone: 'accent' });
  if (filters.status === 'completed')
    chips.push({ key: 'status', label: t('common.completed', 'Completed'), tone: 'success' });
  if (text(filters.priority))
    chips.push({ key: 'priority', label: text(filters.priority).toUpperCase(), tone: 'neutral' });
  if (text(filters.frequency))
    chips.push({ key: 'frequency', label: text(filters.frequency), tone: 'neutral' });
  if (typeof filters.paused === 'boolean')
    chips.push({
      key: 'paused',
      label: filters.paused ? t('common.paused', 'Paused') : t('common.active', 'Active'),
      tone: 'neutral',
    });
  return chips;
}

export interface Named {
  id: string;
  name: string;
}

function groupLabel(filters: Loose, groups: readonly Named[], t: Translate): string | null {
  if (text(filters.group)) return text(filters.group);
  if (!('groupId' in filters) || filters.groupId === undefined) return null;
  if (filters.groupId === null) return t('notes.uncategorized', 'Uncategorized');
  const group = groups.find((candidate) => candidate.id === filters.groupId);
  return group ? group.name : `${t('notes.category', 'Category')} ${text(filters.groupId)}`;
}

export function noteChips(
  action: AssistantAction,
  groups: readonly Named[],
  tags: readonly Named[],
  t: Translate,
): Chip[] {
  const filters = filtersOf(action);
  const chips: Chip[] = [];
  if (text(filters.query).trim())
    chips.push({ key: 'query', label: `"${text(filters.query)}"`, tone: 'accent' });
  const group = groupLabel(filters, groups, t);
  if (group !== null) chips.push({ key: 'group', label: group, tone: 'neutral' });
  if (typeof filters.starred === 'boolean')
    chips.push({
      key: 'starred',
      label: filters.starred
        ? t('tasks.starred', 'Starred')
        : t('common.notStarred', 'Not starred'),
      tone: 'neutral',
    });
  if (text(filters.tagId)) {
    const tag = tags.find((candidate) => candidate.id === filters.tagId);
    chips.push({ key: 'tag', label: `#${tag ? tag.name : text(filters.tagId)}`, tone: 'neutral' });
  }
  if (text(filters.id)) chips.push({ key: 'id', label: text(filters.id), tone: 'mono' });
  return chips;
}

export function reminderChips(
  action: AssistantAction,
  groups: readonly Named[],
  t: Translate,
): Chip[] {
  const filters = filtersOf(action);
  const chips: Chip[] = [];
  const from = text(filters.date_from);
  const to = text(filters.date_to);
  if (from) chips.push({ key: 'date', label: to ? `${from} → ${to}` : from, tone: 'mono' });
  else if (to) chips.push({ key: 'date', label: `≤ ${to}`, tone: 'mono' });
  if (text(filters.query).trim())
    chips.push({ key: 'query', label: `"${text(filters.query)}"`, tone: 'accent' });
  if (typeof filters.active === 'boolean')
    chips.push(
      filters.active
        ? { key: 'active', label: t('common.active', 'Active'), tone: 'success' }
        : { key: 'active', label: t('common.inactive', 'Inactive'), tone: 'neutral' },
    );
  if (typeof filters.starred === 'boolean')
    chips.push({
      key: 'starred',
      label: filters.starred
        ? t('tasks.starred', 'Starred')
        : t('common.notStarred', 'Not starred'),
      tone: 'accent',
    });
  const group = groupLabel(filters, groups, t);
  if (group !== null) chips.push({ key: 'group', label: group, tone: 'neutral' });
  return chips;
}

/** "12 Tasks", "10 of 57 Tasks", or for a count "3 items". */
export function countLabel(action: AssistantAction, shown: number, t: Translate): string {
  if (action.operation === 'count') {
    const count = numberOf(action.count) ?? 0;
    return `${count} ${byCount(count, t('chat.itemsOne', 'item'), t('chat.items', 'items'))}`;
  }
  const total = numberOf(action.count);
  const counted = total !== undefined && total > shown ? total : shown;
  const amount = counted === shown ? String(shown) : `${shown} of ${total}`;
  const word = byCount(counted, entitySingular(action.type, t), entityPlural(action.type, t, true));
  return `${amount} ${word}`;
}

/** The reminders' label carries no entity word; a count shows its count. */
export function reminderCountLabel(action: AssistantAction, shown: number): string {
  const total = numberOf(action.count);
  if (action.operation !== 'count' && total !== undefined && total > shown)
    return `${shown} of ${total}`;
  return String(total ?? shown);
}

const NoteResult = DocumentEntity.pick({ id: true, title: true, groupId: true, starred: true })
  .extend({
    content: DocumentEntity.shape.content.optional(),
    updatedAt: DocumentEntity.shape.updatedAt.optional(),
    deletedAt: DocumentEntity.shape.deletedAt.optional(),
    revision: DocumentEntity.shape.revision.optional(),
  })
  .strip();
export type NoteResult = ReturnType<typeof NoteResult.parse>;

/** The found notes or documents that read and are not deleted. */
export function noteResults(action: AssistantAction): { result: NoteResult; raw: Loose }[] {
  const rows: { result: NoteResult; raw: Loose }[] = [];
  for (const raw of recordsOf(action.results)) {
    const parsed = NoteResult.safeParse(raw);
    if (parsed.success && !parsed.data.deletedAt) rows.push({ result: parsed.data, raw });
  }
  return rows;
}

export type ReminderResult = ReturnType<typeof ReminderEntryEntity.parse>;

/** The reminder entries of an action: a find's results, else the action's data. */
export function reminderResults(action: AssistantAction): { entry: ReminderResult; raw: Loose }[] {
  const source =
    action.action === 'find'
      ? recordsOf(action.results)
      : Array.isArray(action.data)
        ? recordsOf(action.data)
        : isRecord(action.data)
          ? [action.data]
          : [];
  const rows: { entry: ReminderResult; raw: Loose }[] = [];
  for (const raw of source) {
    const rest = { ...raw };
    delete rest.formToken;
    delete rest.expiresAt;
    const parsed = ReminderEntryEntity.safeParse(rest);
    if (parsed.success && parsed.data.deletedAt === null) rows.push({ entry: parsed.data, raw });
  }
  return rows;
}
