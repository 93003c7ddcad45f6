// What the routines screen derives from the routines: the visible ones, the list and frequency
// cards, the backlog of open generated tasks, the short reminder offset and today's hand-made task.
import {
  localDate,
  nextRoutineOccurrence,
  routineScheduledTime,
  TASK_PRIORITIES,
  wallTimeToDueValue,
  wallTimeToInstant,
  type Command,
  type DueValue,
  type ListEntity,
  type Priority,
  type RoutineEntity,
  type RoutineFrequency,
  type TaskEntity,
} from '../../model';

/** Open generated tasks at which a routine stops making tasks, by itself or by hand. */
export const ROUTINE_BACKLOG_LIMIT = 7;
export const DEFAULT_CARD_ID = 'default';
export const FREQUENCIES: readonly RoutineFrequency[] = ['daily', 'weekly', 'monthly', 'custom'];

export type RoutineStatusFilter = 'active' | 'paused' | 'all';
export type ListFilter = 'active' | 'all' | 'archived';

export interface RoutineFilters {
  status: RoutineStatusFilter;
  frequency: RoutineFrequency | 'all';
  starredOnly: boolean;
  priorities: readonly Priority[];
  search: string;
}

export function visibleRoutines(
  routines: readonly RoutineEntity[],
  filters: RoutineFilters,
): RoutineEntity[] {
  const query = filters.search.trim().toLowerCase();
  const everyPriority = TASK_PRIORITIES.every((priority) => filters.priorities.includes(priority));
  return routines.filter((routine) => {
    if (routine.deletedAt !== null) return false;
    if (filters.status === 'active' && routine.paused) return false;
    if (filters.status === 'paused' && !routine.paused) return false;
    if (filters.frequency !== 'all' && routine.frequency !== filters.frequency) return false;
    if (filters.starredOnly && !routine.starred) return false;
    if (!everyPriority && !filters.priorities.includes(routine.priority)) return false;
    if (query === '') return true;
    return (
      routine.title.toLowerCase().includes(query) ||
      routine.description.toLowerCase().includes(query)
    );
  });
}

export interface RoutineListCard {
  /** `default` for My tasks, else the list's id. */
  id: string;
  listId: string | null;
  name: string;
  routines: RoutineEntity[];
}

/** The list cards in their shown order; the default card's name is left to the caller. */
export function routineListCards(
  lists: readonly ListEntity[],
  visible: readonly RoutineEntity[],
  options: {
    listFilter: ListFilter;
    hiddenListIds: readonly string[];
    cardOrder: readonly string[];
    defaultName: string;
  },
): RoutineListCard[] {
  const live = lists.filter((list) => list.deletedAt === null);
  const liveIds = new Set(live.map((list) => list.id));
  const byCard = new Map<string, RoutineEntity[]>();
  for (const routine of visible) {
    // A routine whose list has gone is shown with My tasks rather than not at all.
    const id =
      routine.listId !== null && liveIds.has(routine.listId) ? routine.listId : DEFAULT_CARD_ID;
    const group = byCard.get(id);
    if (group) group.push(routine);
    else byCard.set(id, [routine]);
  }
  const cards: RoutineListCard[] = [];
  if (options.listFilter !== 'archived') {
    cards.push({
      id: DEFAULT_CARD_ID,
      listId: null,
      name: options.defaultName,
      routines: byCard.get(DEFAULT_CARD_ID) ?? [],
    });
  }
  for (const list of live) {
    const archived = list.archivedAt !== null;
    if (options.listFilter === 'active' && archived) continue;
    if (options.listFilter === 'archived' && !archived) continue;
    cards.push({
      id: list.id,
      listId: list.id,
      name: list.name,
      routines: byCard.get(list.id) ?? [],
    });
  }
  const hidden = new Set(options.hiddenListIds);
  const kept = cards.filter(
    (card) => !hidden.has(card.id) && (card.id === DEFAULT_CARD_ID || card.routines.length > 0),
  );
  const rank = new Map(options.cardOrder.map((id, index) => [id, index]));
  const ranked = kept.filter((card) => rank.has(card.id));
  ranked.sort((a, b) => (rank.get(a.id) ?? 0) - (rank.get(b.id) ?? 0));
  return [...ranked, ...kept.filter((card) => !rank.has(card.id))];
}

/** Open generated tasks per routine id. */
export function openGeneratedCounts(tasks: readonly TaskEntity[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const task of tasks) {
    if (task.deletedAt !== null || task.status !== 'open' || !task.routineId) continue;
    counts.set(task.routineId, (counts.get(task.routineId) ?? 0) + 1);
  }
  return counts;
}

/**
 * The row's short reminder offset: hours to one decimal place from an hour up ("1.5h", "1.7h",
 * "2h"), else minutes ("45m").
 */
export function shortReminderOffset(minutes: number): string {
  if (minutes < 60) return `${minutes}m`;
  return `${Math.round((minutes / 60) * 10) / 10}h`;
}

/** Today's date on the account's clock; the UTC date would be yesterday or tomorrow near midnight. */
export function routineToday(now: string | number, zone: string): string {
  try {
    return localDate(now, zone);
  } catch {
    return localDate(now, 'UTC');
  }
}

export function nextRoutineDate(routine: RoutineEntity, today: string): string | null {
  return nextRoutineOccurrence(routine, today);
}

/** The due value of a task made on `today`: at the scheduled time in the zone, else the day. */
export function todayDueValue(routine: RoutineEntity, today: string, zone: string): DueValue {
  const time = routineScheduledTime(routine.cron);
  if (time === null) return { kind: 'date', date: today };
  const at = wallTimeToInstant(today, time, zone);
  if (at !== null) return { kind: 'datetime', at };
  return wallTimeToDueValue(today, time, zone) ?? { kind: 'date', date: today };
}

/** The "task.create" of the task made by hand; neither the priority nor the star is carried. */
export function todayTaskCommand(
  routine: RoutineEntity,
  id: string,
  today: string,
  zone: string,
): Command {
  return {
    type: 'task.create',
    task: {
      id,
      title: routine.title,
      description: routine.description,
      due: todayDueValue(routine, today, zone),
      scheduled: null,
      listId: routine.listId ?? null,
      tagIds: [...(routine.tagIds ?? [])],
      routineId: routine.id,
    },
  };
}
