// Finding tasks, routines, notes and documents for a local action.

import {
  localDateOfDue,
  matchesActionFilters,
  type ActionFilters,
  type Projection,
  type UnifiedAction,
} from '../model';
import {
  beforeDueReminders,
  byNewest,
  fail,
  findResult,
  itemsOf,
  live,
  queryMatches,
  sameName,
  type Loose,
} from './local-action-support';

export function findTasksOrRoutines(
  action: UnifiedAction,
  projection: Projection,
  zone: string,
): Loose {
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

export function findContent(action: UnifiedAction, projection: Projection, zone: string): Loose {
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
