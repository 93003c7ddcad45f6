// What the tasks screen shows and in which order, without React: the filtered task set, the
// board's cards and their stored order, the bulk deletion plan, failure texts and the address.

import {
  compareTasks,
  compareTimestamps,
  groupTasksByList,
  indexById,
  isTodayTask,
  localDate,
  localDateOfDue,
  matchesArchiveFilter,
  parseTimestamp,
  subtasksOf,
  type ArchiveFilter,
  type ListColor,
  type ListEntity,
  type Priority,
  type TaskEntity,
} from '../../model';
import { STORAGE_UNAVAILABLE_TEXT } from '../../kit/user-message';
import type { CardSort, TaskDisplayMode, TaskView } from '../screen-props';

/** The card id of the tasks without list. */
export const MY_TASKS_CARD_ID = 'default';
export const MY_TASKS_NAME = 'My tasks';

export interface TaskSetFilters {
  view: TaskView;
  starredOnly: boolean;
  listFilter: ArchiveFilter;
  selectedPriorities: readonly Priority[];
  hiddenListIds: readonly string[];
  searchQuery: string;
}

export const cardIdOf = (listId: string | null): string => listId ?? MY_TASKS_CARD_ID;

/** The earliest of the task's deadline and scheduled dates that lies after today, if any. */
function upcomingDate(task: TaskEntity, today: string, zone: string): string | null {
  let earliest: string | null = null;
  for (const value of [task.due, task.scheduled]) {
    const date = localDateOfDue(value, zone);
    if (date !== null && date > today && (earliest === null || date < earliest)) earliest = date;
  }
  return earliest;
}

/**
 * The task set of the page, in its order (Today: task order; Upcoming: earliest date after today;
 * else workspace order; ties keep workspace order).
 */
export function selectTaskSet(
  tasks: readonly TaskEntity[],
  lists: readonly ListEntity[],
  filters: TaskSetFilters,
  now: string | number,
  zone: string,
): TaskEntity[] {
  const listsById = indexById(lists);
  const priorities = new Set(filters.selectedPriorities);
  const hidden = new Set(filters.hiddenListIds);
  const query = filters.searchQuery.trim().toLowerCase();
  const today = localDate(now, zone);

  const shown = tasks.filter((task) => {
    if (task.deletedAt !== null || !priorities.has(task.priority)) return false;
    let archivedAt: string | null = null;
    if (task.listId !== null) {
      const list = listsById.get(task.listId);
      if (!list || list.deletedAt !== null) return false;
      archivedAt = list.archivedAt;
    }
    if (!matchesArchiveFilter(archivedAt, filters.listFilter)) return false;
    if (hidden.has(cardIdOf(task.listId))) return false;
    if (filters.starredOnly && !task.starred) return false;
    if (
      query !== '' &&
      !task.title.toLowerCase().includes(query) &&
      !task.description.toLowerCase().includes(query)
    ) {
      return false;
    }
    switch (filters.view) {
      case 'Completed':
        return task.status === 'completed';
      case 'Today':
        return isTodayTask(task, now, zone);
      case 'Upcoming':
        return task.status === 'open' && upcomingDate(task, today, zone) !== null;
      default:
        return true;
    }
  });

  if (filters.view === 'Today') return shown.sort((a, b) => compareTasks(a, b, now, zone));
  if (filters.view === 'Upcoming') {
    // Dates are read once per task: reading a timed value in a zone goes through the formatter.
    return sortByKey(shown, (task) => upcomingDate(task, today, zone)!);
  }
  return shown;
}

/** A stable ascending sort on a text key computed once per item. */
function sortByKey<T>(items: readonly T[], key: (item: T) => string): T[] {
  return items
    .map((item, position) => ({ item, position, key: key(item) }))
    .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.position - b.position))
    .map(({ item }) => item);
}

const collators = new Map<string, Intl.Collator>();

function collatorFor(locale: string | undefined): Intl.Collator {
  const name = locale ?? '';
  let collator = collators.get(name);
  if (!collator) {
    collator = new Intl.Collator(locale);
    collators.set(name, collator);
  }
  return collator;
}

/**
 * One card's tasks in the card's sort: newest first (then by id), by title, or by deadline date
 * with tasks without deadline last. Stable, so ties keep the task-set order.
 */
export function sortCardTasks(
  tasks: readonly TaskEntity[],
  sort: CardSort,
  zone: string,
  locale?: string,
): TaskEntity[] {
  switch (sort) {
    case 'title': {
      const collator = collatorFor(locale);
      return [...tasks].sort((a, b) => collator.compare(a.title, b.title));
    }
    case 'due':
      return sortByKey(tasks, (task) => localDateOfDue(task.due, zone) ?? '9999');
    default:
      return [...tasks].sort((a, b) => {
        const left = createdKey(a);
        const right = createdKey(b);
        if (left.ms !== right.ms) return right.ms - left.ms;
        // Same millisecond: the digits past it, as the full comparison reads them.
        const finer = left.text === right.text ? 0 : compareTimestamps(b.createdAt, a.createdAt);
        return finer || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
      });
  }
}

interface CreatedKey {
  text: string;
  /** The instant to the millisecond; an unreadable stamp sorts before every readable one. */
  ms: number;
}

// Entities are replaced, never edited, so a key stays right for as long as its task object lives;
// a board sorted again (a keystroke in the search, another filter) reads no stamp twice.
const createdKeys = new WeakMap<TaskEntity, CreatedKey>();

function createdKey(task: TaskEntity): CreatedKey {
  let key = createdKeys.get(task);
  if (key === undefined || key.text !== task.createdAt) {
    const parsed = parseTimestamp(task.createdAt);
    key = { text: task.createdAt, ms: parsed ? parsed.ms : -Infinity };
    createdKeys.set(task, key);
  }
  return key;
}

export interface BoardCard {
  id: string;
  listId: string | null;
  name: string;
  archived: boolean;
  color: ListColor;
}

export const MY_TASKS_CARD: BoardCard = Object.freeze({
  id: MY_TASKS_CARD_ID,
  listId: null,
  name: MY_TASKS_NAME,
  archived: false,
  color: null,
});

/**
 * The board's cards in card order (stored order first, then candidate order) and the task set
 * grouped by card id. My tasks stays even when empty; a list card only with tasks to show.
 */
export function boardCards(
  lists: readonly ListEntity[],
  taskSet: readonly TaskEntity[],
  listFilter: ArchiveFilter,
  hiddenListIds: readonly string[],
  gridCardOrder: readonly string[],
): { cards: BoardCard[]; groups: Map<string, TaskEntity[]> } {
  const byList = groupTasksByList(taskSet);
  const hidden = new Set(hiddenListIds);
  const candidates: BoardCard[] = [
    MY_TASKS_CARD,
    ...lists
      .filter((list) => list.deletedAt === null)
      .map((list) => ({
        id: list.id,
        listId: list.id,
        name: list.name,
        archived: list.archivedAt !== null,
        color: list.color,
      })),
  ];
  const kept = candidates.filter(
    (card) =>
      !hidden.has(card.id) &&
      matchesArchiveFilter(card.archived ? 'archived' : null, listFilter) &&
      (card.listId === null || (byList.get(card.listId)?.length ?? 0) > 0),
  );

  const keptById = new Map(kept.map((card) => [card.id, card]));
  const cards: BoardCard[] = [];
  const placed = new Set<string>();
  for (const id of [...gridCardOrder, ...kept.map((card) => card.id)]) {
    const card = keptById.get(id);
    if (!card || placed.has(id)) continue;
    placed.add(id);
    cards.push(card);
  }

  const groups = new Map<string, TaskEntity[]>(
    cards.map((card) => [card.id, byList.get(card.listId) ?? []]),
  );
  return { cards, groups };
}

/**
 * The stored card order after the shown cards were reordered: the shown cards take each other's
 * slots in their new order, so cards not shown (hidden, empty, filtered out) keep theirs.
 */
export function commitCardOrder(
  gridCardOrder: readonly string[],
  shownInNewOrder: readonly string[],
): string[] {
  const newOrder = [...new Set(shownInNewOrder)];
  const shown = new Set(newOrder);
  const slots = [...new Set([...gridCardOrder, ...newOrder])];
  let next = 0;
  return slots.map((id) => (shown.has(id) ? newOrder[next++] : id));
}

export interface DeletionRoot {
  id: string;
  confirmedIds: string[];
}

/**
 * The deletions for a selection of completed tasks: each selected completed task with all its
 * descendants (any status), dropping selected tasks already inside another one's subtree.
 */
export function planCompletedDeletion(
  tasks: readonly TaskEntity[],
  selectedIds: Iterable<string>,
): DeletionRoot[] {
  const selected = new Set(selectedIds);
  const roots = tasks
    .filter(
      (task) => selected.has(task.id) && task.deletedAt === null && task.status === 'completed',
    )
    .map((task) => ({
      id: task.id,
      descendants: subtasksOf(tasks, task.id).map((descendant) => descendant.id),
    }));
  const covered = new Set(roots.flatMap((root) => root.descendants));
  return roots
    .filter((root) => !covered.has(root.id))
    .map((root) => ({ id: root.id, confirmedIds: [root.id, ...root.descendants] }));
}

/** Counts for the bulk deletion confirmation: all ids deleted, and how many beyond the k chosen. */
export function completedDeletionCounts(
  plan: readonly DeletionRoot[],
  k: number,
): { union: number; additional: number } {
  const union = new Set(plan.flatMap((root) => root.confirmedIds)).size;
  // A selection not yet pruned after a change elsewhere may count more than is deleted.
  return { union, additional: Math.max(0, union - k) };
}

const FAILURE_TEXTS: Readonly<Record<string, string>> = {
  ENTITY_DELETED: 'This task was deleted. Reload to see current data.',
  SUBTASKS_CHANGED: 'This task has descendants. Subtree confirmation is required.',
  REMINDER_REQUIRES_TIMED_DEADLINE:
    'Choose both a deadline date and time before adding this reminder.',
  SYNC_CONFLICT:
    'This task was changed on another device. The latest version is shown; review it and save again.',
  RETRY_DEPENDENT_CHANGES:
    'Other pending changes depend on this task or its family. Your changes are retained; review the dependent operations before retrying.',
  RETRY_NOT_SUPPORTED:
    'This change cannot be retried automatically. Your local change is retained for review.',
  STORAGE_UNAVAILABLE: STORAGE_UNAVAILABLE_TEXT,
};

export const TASK_FAILURE_FALLBACK =
  'Could not save locally. Previous data is unchanged. Check your input and storage, then retry.';

/** The screen's text for a failed action, by the failure's code. */
export function taskFailureText(error: unknown): string {
  // The store fails with Error(code); desktop commands may fail with the bare code text, and
  // some failures carry the code beside a readable message.
  const candidates: unknown[] = [];
  if (typeof error === 'string') candidates.push(error);
  else if (error !== null && typeof error === 'object') {
    const { code, message } = error as { code?: unknown; message?: unknown };
    candidates.push(code, message);
  }
  for (const candidate of candidates) {
    if (typeof candidate === 'string' && Object.hasOwn(FAILURE_TEXTS, candidate)) {
      return FAILURE_TEXTS[candidate];
    }
  }
  return TASK_FAILURE_FALLBACK;
}

export interface SelectionScopeParts {
  /** The account email, or the workspace kind without one. */
  account: string;
  view: TaskView;
  displayMode: TaskDisplayMode;
  listFilter: ArchiveFilter;
  starredOnly: boolean;
  selectedPriorities: readonly Priority[];
  hiddenListIds: readonly string[];
  searchQuery: string;
  selectedDay: string | null;
  calendarMonth: string;
}

/** The key whose change ends a completed-task selection. */
export function selectionScopeKey(parts: SelectionScopeParts): string {
  return JSON.stringify([
    parts.account,
    parts.view,
    parts.displayMode,
    parts.listFilter,
    parts.starredOnly,
    parts.selectedPriorities,
    parts.hiddenListIds,
    parts.searchQuery,
    parts.selectedDay,
    parts.calendarMonth,
  ]);
}

/** The selection scope of one completed group: the screen's key, the card and the day. */
export function completedGroupScope(scopeKey: string, cardId: string, day: string | null): string {
  return [scopeKey, cardId, day ?? ''].join(':');
}

/** The task an address asks to open, and whether in the editor; null without a task id. */
export function addressTask(search: string): { taskId: string; edit: boolean } | null {
  const params = new URLSearchParams(search);
  const taskId = params.get('taskId') || params.get('editTaskId');
  if (!taskId) return null;
  const edit =
    params.get('action') === 'edit' || params.get('edit') === 'true' || params.has('editTaskId');
  return { taskId, edit };
}

/** The list a new task starts in: null (My tasks) unless My tasks is hidden. */
export function defaultNewTaskList(
  lists: readonly ListEntity[],
  hiddenListIds: readonly string[],
): string | null {
  if (!hiddenListIds.includes(MY_TASKS_CARD_ID)) return null;
  const first = lists.find(
    (list) =>
      list.deletedAt === null && list.archivedAt === null && !hiddenListIds.includes(list.id),
  );
  return first?.id ?? null;
}

/** Whether a row shown for a day reads "Work on": planned for that day but not due on it. */
export function showsPlannedFor(task: TaskEntity, day: string | null, zone: string): boolean {
  if (day === null) return false;
  return localDateOfDue(task.scheduled, zone) === day && localDateOfDue(task.due, zone) !== day;
}
