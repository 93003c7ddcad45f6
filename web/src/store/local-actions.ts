// The local action executor: assistant and API actions turned into commands on the local
// document, exactly once per operation id, with derived ids and a 24-hour duplicate guard.

import {
  ReminderEntryInput,
  RoutineEntity,
  UnifiedAction,
  applyCommand,
  canonicalJson,
  entitiesOf,
  localDate,
  localDateOfDue,
  matchesActionFilters,
  millisToTimestamp,
  normalizeTagNames,
  reminderEntryDueDate,
  reminderEntryInputFields,
  reminderEntryNow,
  routineRecurrenceFromActionData,
  timestampToMillis,
  wallTimeToDueValue,
  DocumentInput,
  DocumentPatch,
  NoteInput,
  NotePatch,
  type ActionFilters,
  type Projection,
  type ReminderEntity,
  type RoutineEntity as Routine,
} from '../model';
import { control } from './bridge';
import { desktopDocumentPort } from './account-document';
import { LocalRepository } from './repository';

const DAY_MS = 86_400_000;
const DEFAULT_LIMIT = 50;

type Loose = Record<string, unknown>;

export interface ActionAccount {
  userId: string;
  deviceId: string;
  [member: string]: unknown;
}

export interface LocalActionDeps {
  repository?: (account: ActionAccount) => LocalRepository;
  readControl?: (key: string) => Promise<unknown>;
  now?: () => number;
  systemZone?: () => string;
}

const fail = (code: string): never => {
  throw new Error(code);
};

// ---- derived ids ---------------------------------------------------------------------------

const VERSION_7 = /[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}/i;

/**
 * A version 7 id derived from a text: the same text always gives the same id, and the id keeps
 * the time stamp of the operation id found inside the text.
 */
export async function deriveReminderId(text: string, entity = false): Promise<string> {
  const input = `talvor:reminder:${entity ? 'entity' : 'operation'}:${text}`;
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(input));
  const bytes = new Uint8Array(digest).slice(0, 16);
  const found = VERSION_7.exec(text);
  const stamp = found ? found[0].replace(/-/g, '').slice(0, 12).toLowerCase() : '019000000000';
  for (let index = 0; index < 6; index += 1) {
    bytes[index] = parseInt(stamp.slice(index * 2, index * 2 + 2), 16);
  }
  bytes[6] = (bytes[6] & 0x0f) | 0x70;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// ---- context ---------------------------------------------------------------------------------

interface ExecutorContext {
  userId: string;
  now: number;
  timezone: string;
  snapshot(): Promise<Projection>;
  commit(command: Loose, operationId: string, baseRevisions: Record<string, number>): Promise<void>;
}

const lower = (text: string) => text.toLocaleLowerCase();
const sameName = (a: string, b: string) => lower(a.trim()) === lower(b.trim());
const live = <T extends { deletedAt: string | null }>(items: readonly T[]) =>
  items.filter((item) => item.deletedAt === null);

function byNewest<T extends { updatedAt: string; id: string }>(a: T, b: T): number {
  if (a.updatedAt !== b.updatedAt) return a.updatedAt < b.updatedAt ? 1 : -1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

function findResult(action: UnifiedAction, matches: Loose[]): Loose {
  const operation = action.operation ?? action.filters?.operation ?? 'list';
  const limit = action.filters?.limit ?? DEFAULT_LIMIT;
  return {
    ...action,
    success: true,
    operation,
    count: matches.length,
    results: operation === 'count' ? [] : matches.slice(0, limit),
  };
}

function queryMatches(query: string | undefined, id: string, text: string): boolean {
  const wanted = query?.trim() ?? '';
  if (wanted === '') return true;
  return id === wanted || lower(text).includes(lower(wanted));
}

const ITEMS = { task: 'tasks', routine: 'routines', note: 'notes', document: 'documents' } as const;
type ItemType = keyof typeof ITEMS;

function itemsOf(projection: Projection, type: ItemType): Loose[] {
  return ((projection as unknown as Loose)[ITEMS[type]] as Loose[] | undefined) ?? [];
}

function beforeDueReminders(projection: Projection, taskId: string): ReminderEntity[] {
  return projection.reminders.filter(
    (reminder) =>
      reminder.taskId === taskId &&
      reminder.triggerKind === 'before_due' &&
      reminder.deletedAt === null,
  );
}

// ---- find ------------------------------------------------------------------------------------

function findTasksOrRoutines(action: UnifiedAction, projection: Projection, zone: string): Loose {
  const type = action.type as 'task' | 'routine';
  const filters: ActionFilters = action.filters ?? {};
  const listName = filters.list ?? filters.listName ?? filters.list_name;
  const candidates =
    listName === undefined
      ? null
      : new Set(
          live(projection.lists)
            .filter((list) => sameName(list.name, listName))
            .map((list) => list.id),
        );
  let items = itemsOf(projection, type);
  if (type === 'task') {
    items = items.map((task) => {
      const newest = [...beforeDueReminders(projection, task.id as string)].sort(byNewest)[0];
      return {
        ...task,
        remindAtDue: newest !== undefined,
        windowMinutes: newest?.offsetMinutes ?? 0,
      };
    });
  }
  const matches = items.filter((item) => {
    if (item.deletedAt !== null) return false;
    if (!matchesActionFilters(item, filters, zone, projection.tags)) return false;
    if (filters.id !== undefined && item.id !== filters.id) return false;
    const text = `${String(item.title ?? '')}\n${String(item.description ?? '')}`;
    if (!queryMatches(filters.query, item.id as string, text)) return false;
    if (filters.listId !== undefined && item.listId !== filters.listId) return false;
    if (candidates !== null && !candidates.has(item.listId as string)) return false;
    for (const member of ['priority', 'starred', 'frequency', 'paused'] as const) {
      if (filters[member] !== undefined && (item[member] ?? false) !== filters[member]) {
        return false;
      }
    }
    if (type === 'task') {
      const status = filters.status ?? 'open';
      if (status !== 'all' && item.status !== status) return false;
    }
    const from = filters.date_from;
    const to = filters.date_to;
    if (from !== undefined || to !== undefined) {
      const inRange = (date: string | null) =>
        date !== null && (from === undefined || date >= from) && (to === undefined || date <= to);
      if (type === 'routine') {
        const start = item.activeFrom as string;
        const end = item.activeUntil as string | null;
        if (
          (to !== undefined && start > to) ||
          (from !== undefined && end !== null && end < from)
        ) {
          return false;
        }
      } else {
        const due = localDateOfDue(item.due as never, zone);
        const scheduled = localDateOfDue(item.scheduled as never, zone);
        if (!inRange(due) && !inRange(scheduled)) return false;
      }
    }
    return true;
  });
  return findResult(action, matches.sort(byNewest as (a: Loose, b: Loose) => number));
}

function findContent(action: UnifiedAction, projection: Projection, zone: string): Loose {
  const type = action.type as 'note' | 'document';
  const filters: ActionFilters = action.filters ?? {};
  const groups = type === 'note' ? projection.noteGroups : projection.documentGroups;
  let namedGroup: string | null | undefined;
  if (filters.group !== undefined) {
    const named = live(groups ?? []).filter((group) => sameName(group.name, filters.group!));
    if (named.length > 1) fail('NOTE_GROUP_NOT_FOUND_OR_AMBIGUOUS');
    namedGroup = named[0]?.id ?? null;
  }
  const matches = itemsOf(projection, type).filter((item) => {
    if (item.deletedAt !== null) return false;
    if (!matchesActionFilters(item, filters, zone, projection.tags)) return false;
    if (filters.id !== undefined && item.id !== filters.id) return false;
    const text = `${String(item.title ?? '')}\n${String(item.content ?? '')}`;
    if (!queryMatches(filters.query, item.id as string, text)) return false;
    const groupId = (item.groupId as string | null | undefined) ?? null;
    if (filters.groupId !== undefined && groupId !== filters.groupId) return false;
    if (namedGroup === null) return false;
    if (namedGroup !== undefined && groupId !== namedGroup) return false;
    if (filters.starred !== undefined && item.starred !== filters.starred) return false;
    if (filters.tagId !== undefined && !(item.tagIds as string[]).includes(filters.tagId)) {
      return false;
    }
    return true;
  });
  return findResult(action, matches.sort(byNewest as (a: Loose, b: Loose) => number));
}

// ---- changes ---------------------------------------------------------------------------------

interface Collected {
  command: Loose;
  suffix: string;
  baseRevisions: Record<string, number>;
  touched: string[];
}

/** Normalised title for the duplicate guard. */
export function normalizedTitle(title: string): string {
  return title.normalize('NFKC').trim().replace(/\s+/g, ' ').toLowerCase();
}

const ZONE_FILTERS = [
  'date_from',
  'date_to',
  'created_from',
  'created_to',
  'updated_from',
  'updated_to',
];

class ActionRun {
  readonly collected: Collected[] = [];

  constructor(
    readonly action: UnifiedAction,
    readonly context: ExecutorContext,
    readonly working: Projection,
  ) {}

  /** Collects a command and applies it to the working copy, so later steps see its effect. */
  collect(command: Loose, suffix: string, baseRevisions: Record<string, number>, apply = true) {
    let touched: string[] = [];
    if (apply) {
      touched = applyCommand(
        this.working,
        command,
        this.context.userId,
        millisToTimestamp(this.context.now),
      ).map((snapshot) => snapshot.entity.id);
    }
    this.collected.push({ command, suffix, baseRevisions, touched });
  }

  async commitAll(operationKey: (suffix: string) => string): Promise<void> {
    const touched = new Set<string>();
    for (const item of this.collected) {
      let baseRevisions = item.baseRevisions;
      if (Object.keys(baseRevisions).some((id) => touched.has(id))) {
        const current = await this.context.snapshot();
        const revisions = new Map<string, number>();
        for (const array of Object.values(current) as { id: string; revision: number }[][]) {
          for (const entity of array ?? []) revisions.set(entity.id, entity.revision);
        }
        baseRevisions = Object.fromEntries(
          Object.entries(baseRevisions).map(([id, revision]) => [
            id,
            touched.has(id) ? (revisions.get(id) ?? 0) : revision,
          ]),
        );
      }
      await this.context.commit(
        item.command,
        await deriveReminderId(operationKey(item.suffix)),
        baseRevisions,
      );
      for (const id of item.touched) touched.add(id);
      for (const id of Object.keys(item.baseRevisions)) touched.add(id);
    }
  }
}

async function resolveNames(
  run: ActionRun,
  data: Loose,
  type: ItemType,
  operationId: string,
): Promise<void> {
  const projection = run.working;
  if (Array.isArray(data.tags)) {
    const names = normalizeTagNames(data.tags as string[]);
    const tagIds: string[] = [];
    for (const [index, name] of names.entries()) {
      const found = live(projection.tags).filter((tag) => sameName(tag.name, name));
      if (found.length > 1) fail('TAG_NOT_FOUND_OR_AMBIGUOUS');
      if (found.length === 1) {
        tagIds.push(found[0].id);
        continue;
      }
      const id = await deriveReminderId(`${type}:${operationId}:tag:${index}`, true);
      run.collect({ type: 'tag.create', id, name }, `tag:${index}`, {});
      tagIds.push(id);
    }
    data.tagIds = tagIds;
    delete data.tags;
  }
  if (typeof data.group === 'string') {
    const groups = type === 'document' ? projection.documentGroups : projection.noteGroups;
    const found = live(groups ?? []).filter((group) => sameName(group.name, data.group as string));
    if (found.length !== 1) fail('CATEGORY_LIST_OR_TAG_NOT_FOUND_OR_AMBIGUOUS');
    data.groupId = found[0].id;
    delete data.group;
  }
  const listName = data.list ?? data.listName ?? data.list_name;
  if (typeof listName === 'string') {
    const found = live(projection.lists).filter((list) => sameName(list.name, listName));
    if (found.length !== 1) fail('CATEGORY_LIST_OR_TAG_NOT_FOUND_OR_AMBIGUOUS');
    data.listId = found[0].id;
  }
  delete data.list;
  delete data.listName;
  delete data.list_name;
}

async function changeItem(action: UnifiedAction, context: ExecutorContext, zone: string) {
  const type = action.type as ItemType;
  const operationId = action.operationId ?? fail('OPERATION_ID_REQUIRED');
  const adding = action.action === 'add';
  const deleting = action.action === 'delete';
  if (!adding && action.revision === undefined) fail('REVISION_REQUIRED');
  if (deleting && action.confirm !== true) fail('DELETE_CONFIRMATION_REQUIRED');

  const working = structuredClone(await context.snapshot());
  const run = new ActionRun(action, context, working);
  const targetId = adding
    ? await deriveReminderId(`${type}:${operationId}`, true)
    : (action.id as string);
  const items = () => itemsOf(working, type);
  const data: Loose = structuredClone((action.data ?? {}) as Loose);
  const nowText = millisToTimestamp(context.now);

  if (adding && (type === 'task' || type === 'routine') && typeof data.title === 'string') {
    const wanted = normalizedTitle(data.title);
    const twin = items().find(
      (item) =>
        item.id !== targetId &&
        item.deletedAt === null &&
        !(type === 'task' && item.routineId) &&
        context.now - timestampToMillis(item.createdAt as string) < DAY_MS &&
        normalizedTitle(String(item.title)) === wanted,
    );
    if (twin) {
      fail(`${type.toUpperCase()}_DUPLICATE_24H:${twin.id}:${twin.createdAt}:${twin.title}`);
    }
  }

  const existing = adding ? undefined : items().find((item) => item.id === targetId);
  if (!adding) {
    if (!existing) fail('ENTITY_NOT_FOUND');
    if (existing!.revision !== action.revision) fail('SYNC_CONFLICT');
  }
  const entityBase: Record<string, number> = adding ? {} : { [targetId]: action.revision! };
  const alreadyHeld = () => items().some((item) => item.id === targetId);

  if (!deleting) await resolveNames(run, data, type, operationId);

  if (type === 'note' || type === 'document') {
    const key = type === 'note' ? 'note' : 'document';
    if (adding) {
      const input = (type === 'note' ? NoteInput : DocumentInput).parse(data);
      run.collect(
        { type: `${type}.create`, id: targetId, [key]: input },
        'entity',
        entityBase,
        !alreadyHeld(),
      );
    } else if (deleting) {
      run.collect(
        { type: `${type}.delete`, id: targetId },
        'entity',
        entityBase,
        existing!.deletedAt === null,
      );
    } else {
      const patch = (type === 'note' ? NotePatch : DocumentPatch).parse(data);
      run.collect({ type: `${type}.patch`, id: targetId, patch }, 'entity', entityBase);
    }
  } else if (deleting) {
    const command =
      type === 'task'
        ? { type: 'task.delete', taskId: targetId }
        : { type: 'routine.delete', id: targetId };
    run.collect(command, 'entity', entityBase, existing!.deletedAt === null);
  } else if (type === 'routine') {
    const current = existing as Routine | undefined;
    const converted = routineRecurrenceFromActionData(
      data,
      current ? { frequency: current.frequency, cron: current.cron } : null,
    ) as Loose;
    delete converted.deletedAt;
    const full = RoutineEntity.parse({
      description: '',
      listId: null,
      activeFrom: localDate(context.now, context.timezone),
      activeUntil: null,
      windowMinutes: 0,
      naggingIntervalMinutes: 0,
      priority: 'none',
      starred: false,
      tagIds: [],
      paused: false,
      ...(current ?? {}),
      ...converted,
      id: targetId,
      userId: context.userId,
      createdAt: nowText,
      updatedAt: nowText,
      deletedAt: null,
      revision: 0,
      localVersion: 1,
    }) as Loose;
    if (adding) {
      const routine = { ...full };
      for (const member of [
        'id',
        'userId',
        'createdAt',
        'updatedAt',
        'deletedAt',
        'revision',
        'localVersion',
      ]) {
        delete routine[member];
      }
      run.collect(
        { type: 'routine.create', id: targetId, routine },
        'entity',
        entityBase,
        !alreadyHeld(),
      );
    } else {
      run.collect({ type: 'routine.patch', id: targetId, patch: converted }, 'entity', entityBase);
    }
  } else {
    await changeTask(run, data, { adding, targetId, operationId, existing, entityBase, zone });
  }

  await run.commitAll((suffix) => `${type}:${operationId}:${suffix}`);
  const after = itemsOf(await context.snapshot(), type).find((item) => item.id === targetId);
  return { ...action, id: targetId, data: after ?? null, success: true, saved: true };
}

interface TaskChange {
  adding: boolean;
  targetId: string;
  operationId: string;
  existing: Loose | undefined;
  entityBase: Record<string, number>;
  zone: string;
}

async function changeTask(run: ActionRun, data: Loose, change: TaskChange): Promise<void> {
  const { adding, targetId, operationId, existing, zone } = change;
  if ('due_date' in data || 'due_time' in data) {
    if (!('due' in data)) {
      const date = data.due_date;
      if (date === null) data.due = null;
      else if (typeof date !== 'string') fail('DUE_DATE_REQUIRED');
      else {
        data.due = wallTimeToDueValue(date, (data.due_time as string | null) ?? '', zone);
      }
    }
    delete data.due_date;
    delete data.due_time;
  }
  const remindAtDue = data.remindAtDue as boolean | undefined;
  const windowMinutes = data.windowMinutes as number | undefined;
  delete data.remindAtDue;
  delete data.windowMinutes;
  const reminders = adding ? [] : beforeDueReminders(run.working, targetId);
  const effectiveDue = ('due' in data ? data.due : (existing?.due ?? null)) as {
    kind?: string;
  } | null;
  if (
    (remindAtDue === true ||
      (remindAtDue === undefined && windowMinutes !== undefined && reminders.length > 0)) &&
    effectiveDue?.kind !== 'datetime'
  ) {
    fail('REMINDER_DUE_DATETIME_REQUIRED');
  }
  if (windowMinutes !== undefined && remindAtDue !== true && reminders.length === 0) {
    fail('REMINDER_NOT_ENABLED');
  }

  let patchedFields = false;
  if (adding) {
    const task = {
      id: targetId,
      title: data.title,
      description: data.description ?? '',
      due: data.due ?? null,
      scheduled: data.scheduled ?? null,
      listId: data.listId ?? null,
      tagIds: data.tagIds ?? [],
    };
    const held = run.working.tasks.some((item) => item.id === targetId);
    run.collect({ type: 'task.create', task }, 'entity', {}, !held);
    const properties = Object.fromEntries(
      (['starred', 'priority', 'status'] as const)
        .filter((m) => m in data)
        .map((m) => [m, data[m]]),
    );
    if (Object.keys(properties).length > 0) {
      run.collect({ type: 'task.patch', taskId: targetId, patch: properties }, 'properties', {});
    }
  } else if (Object.keys(data).length > 0) {
    run.collect({ type: 'task.patch', taskId: targetId, patch: data }, 'entity', change.entityBase);
    patchedFields = true;
  }

  if (remindAtDue === undefined && windowMinutes === undefined) return;
  const taskBase = adding || patchedFields ? {} : change.entityBase;
  const on = remindAtDue ?? reminders.length > 0;
  if (on) {
    const task = run.working.tasks.find((item) => item.id === targetId);
    if (task?.due?.kind !== 'datetime') fail('REMINDER_DUE_DATETIME_REQUIRED');
    const derived = await deriveReminderId(`task:${operationId}:notification`, true);
    const current = reminders.find((reminder) => reminder.id !== derived);
    const config = {
      triggerKind: 'before_due',
      offsetMinutes: windowMinutes ?? current?.offsetMinutes ?? 0,
      fixedTriggerAt: null,
    };
    if (current) {
      run.collect({ type: 'reminder.patch', id: current.id, config }, 'notification', {
        [current.id]: current.revision,
        ...taskBase,
      });
    } else {
      const held = run.working.reminders.some((reminder) => reminder.id === derived);
      run.collect(
        { type: 'reminder.create', id: derived, taskId: targetId, config },
        'notification',
        taskBase,
        !held,
      );
    }
  } else {
    for (const reminder of reminders) {
      run.collect({ type: 'reminder.delete', id: reminder.id }, `notification:${reminder.id}`, {
        [reminder.id]: reminder.revision,
        ...taskBase,
      });
    }
  }
}

// ---- reminder entries ------------------------------------------------------------------------

const INPUT_MEMBERS = Object.keys(reminderEntryInputFields);

async function reminderAction(action: UnifiedAction, context: ExecutorContext): Promise<Loose> {
  const projection = await context.snapshot();
  const entries = entitiesOf(projection, 'reminderEntry');
  const categories = live(entitiesOf(projection, 'reminderGroup'));
  const categoryNamed = (name: string) => {
    const found = categories.filter((category) => sameName(category.name, name));
    if (found.length !== 1) fail('REMINDER_CATEGORY_NOT_FOUND_OR_AMBIGUOUS');
    return found[0].id;
  };

  if (action.action === 'find') {
    const filters: ActionFilters = action.filters ?? {};
    const zoned = ['created_from', 'created_to', 'updated_from', 'updated_to'].some(
      (member) => (filters as Loose)[member] !== undefined,
    );
    const zone = zoned ? context.timezone : 'UTC';
    const category = filters.group !== undefined ? categoryNamed(filters.group) : filters.groupId;
    const matches = live(entries).filter((entry) => {
      if (!matchesActionFilters(entry as unknown as Loose, filters, zone, projection.tags)) {
        return false;
      }
      if (filters.id !== undefined && entry.id !== filters.id) return false;
      if (!queryMatches(filters.query, entry.id, `${entry.title}\n${entry.description}`)) {
        return false;
      }
      if (category !== undefined && (entry.groupId ?? null) !== category) return false;
      if (filters.starred !== undefined && (entry.starred ?? false) !== filters.starred) {
        return false;
      }
      const active = entry.archivedAt === null && entry.completedAt === null;
      if (filters.active !== undefined && active !== filters.active) return false;
      if (filters.date_from !== undefined || filters.date_to !== undefined) {
        const due = reminderEntryDueDate(entry, reminderEntryNow(entry, context.now).occurrence);
        if (filters.date_from !== undefined && due < filters.date_from) return false;
        if (filters.date_to !== undefined && due > filters.date_to) return false;
      }
      return true;
    });
    return findResult(action, (matches as unknown as Loose[]).sort(byNewest as never));
  }

  const operationId = action.operationId ?? fail('OPERATION_ID_REQUIRED');
  if (action.action === 'delete' && action.confirm !== true) fail('DELETE_CONFIRMATION_REQUIRED');
  const adding = action.action === 'add';
  const existing = adding ? undefined : entries.find((entry) => entry.id === action.id);
  if (!adding && (!existing || action.revision === undefined)) {
    fail('REMINDER_NOT_FOUND_OR_REVISION_REQUIRED');
  }
  const data: Loose = structuredClone((action.data ?? {}) as Loose);
  if (typeof data.group === 'string') {
    data.groupId = categoryNamed(data.group);
    delete data.group;
  }
  const active = data.active as boolean | undefined;
  delete data.active;
  const targetId = adding ? await deriveReminderId(operationId, true) : (action.id as string);

  let command: Loose;
  if (action.action === 'delete') {
    command = { type: 'reminderEntry.delete', id: targetId };
  } else if (active !== undefined) {
    if (adding || Object.keys(data).length > 0) fail('REMINDER_ACTIVE_CHANGE_MUST_BE_SEPARATE');
    command = { type: 'reminderEntry.archive', id: targetId, archived: !active };
  } else {
    if ('timezone' in data) data.timezone = context.timezone;
    const base = adding
      ? { description: '', daysBefore: 7, time: '09:00' }
      : Object.fromEntries(
          INPUT_MEMBERS.filter((member) => member in existing!).map((member) => [
            member,
            (existing as unknown as Loose)[member],
          ]),
        );
    const merged: Loose = { ...base, ...data, timezone: context.timezone };
    if ((merged.intervalMonths ?? null) !== null && (merged.intervalDays ?? null) !== null) {
      fail('REMINDER_REPEAT_CONFLICT');
    }
    const entry = ReminderEntryInput.parse(merged);
    if (
      entry.groupId !== undefined &&
      entry.groupId !== null &&
      !categories.some((category) => category.id === entry.groupId)
    ) {
      fail('REMINDER_CATEGORY_NOT_FOUND_OR_AMBIGUOUS');
    }
    command = adding
      ? { type: 'reminderEntry.create', id: targetId, entry }
      : {
          type: 'reminderEntry.patch',
          id: targetId,
          patch: Object.fromEntries(
            Object.entries(data).filter(([member]) => INPUT_MEMBERS.includes(member)),
          ),
        };
  }
  await context.commit(
    command,
    await deriveReminderId(operationId),
    adding ? {} : { [targetId]: action.revision! },
  );
  const after = entitiesOf(await context.snapshot(), 'reminderEntry').find(
    (entry) => entry.id === targetId,
  );
  return { ...action, id: targetId, data: after ?? null, success: true, saved: true };
}

// ---- the executor ----------------------------------------------------------------------------

async function runExecutor(action: UnifiedAction, context: ExecutorContext): Promise<Loose> {
  if (action.type === 'reminder') return reminderAction(action, context);
  if (action.type === 'list') fail('UNSUPPORTED_ACTION');
  const data = (action.data ?? {}) as Loose;
  const filters = (action.filters ?? {}) as Loose;
  const zoned =
    (action.action === 'add' && action.type === 'routine') ||
    typeof data.due_date === 'string' ||
    ZONE_FILTERS.some((member) => filters[member] !== undefined);
  const zone = zoned ? context.timezone : 'UTC';
  if (action.action === 'find') {
    const projection = await context.snapshot();
    return action.type === 'note' || action.type === 'document'
      ? findContent(action, projection, zone)
      : findTasksOrRoutines(action, structuredClone(projection), zone);
  }
  return changeItem(action, context, zone);
}

function systemZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

async function accountZone(deps: Required<LocalActionDeps>, userId: string): Promise<string> {
  for (const key of [`timezone-pending:${userId}`, `timezone:${userId}`]) {
    const record = await deps.readControl(key);
    const zone = (record as { timezone?: unknown } | null)?.timezone;
    if (typeof zone === 'string' && zone !== '') return zone;
  }
  return deps.systemZone();
}

function withDefaults(deps: LocalActionDeps): Required<LocalActionDeps> {
  return {
    repository:
      deps.repository ??
      ((account) =>
        new LocalRepository(desktopDocumentPort(account.userId), account.userId, account.deviceId)),
    readControl: deps.readControl ?? control.get,
    now: deps.now ?? Date.now,
    systemZone: deps.systemZone ?? systemZone,
  };
}

async function checkSession(deps: Required<LocalActionDeps>, userId: string): Promise<void> {
  const account = await deps.readControl('account');
  const pending = await deps.readControl('logout-pending');
  if ((account as { userId?: unknown } | null)?.userId !== userId || pending !== null) {
    fail('AUTH_REQUIRED');
  }
}

/** Carries out one assistant or API action on the account's local document. */
export async function executeLocalAction(
  account: ActionAccount,
  action: unknown,
  options: LocalActionDeps = {},
): Promise<Loose> {
  const deps = withDefaults(options);
  const repository = deps.repository(account);
  await checkSession(deps, account.userId);
  const valid = UnifiedAction.parse(action);
  const now = deps.now();
  const timezone = await accountZone(deps, account.userId);
  const contextOf = (target: LocalRepository): ExecutorContext => ({
    userId: account.userId,
    now,
    timezone,
    snapshot: () => target.snapshot(),
    async commit(command, operationId, baseRevisions) {
      await checkSession(deps, account.userId);
      await target.commit(
        { command, operationId, baseRevisions, deviceId: account.deviceId },
        millisToTimestamp(deps.now()),
      );
    },
  });
  if (valid.action === 'find') return runExecutor(valid, contextOf(repository));
  if (!valid.operationId) fail('OPERATION_ID_REQUIRED');
  return repository.withActionReceipt(valid.operationId!, canonicalJson(valid), (scratch) =>
    runExecutor(valid, contextOf(scratch)),
  );
}

const DUPLICATE = /^(TASK|ROUTINE)_DUPLICATE_24H:([0-9a-f-]{36}):/;

/** The existing item behind a 24-hour duplicate failure, or null for any other failure. */
export async function duplicateLookup(
  account: ActionAccount,
  error: unknown,
  options: LocalActionDeps = {},
): Promise<Loose | null> {
  const message = error instanceof Error ? error.message : '';
  const found = DUPLICATE.exec(message);
  if (!found) return null;
  const type = found[1] === 'TASK' ? 'task' : 'routine';
  // Routines have no status, and their find refuses the filter.
  const filters = type === 'task' ? { id: found[2], status: 'all' } : { id: found[2] };
  const result = await executeLocalAction(account, { action: 'find', type, filters }, options);
  return { ...result, resultMode: 'duplicate' };
}
