// The list and date helpers that the task screens share: archive filtering, grouping and
// counting by list or routine, the nearest deadlines, and due values from date and time fields.

import { daysFromCivil, parseCalendarDate, parseClockTime } from './calendar';
import type { ListEntity, TaskEntity } from './entities';
import type { DueValue } from './primitives';
import { compareTasks, isOverdue, isVisibleTask } from './task-rules';
import { localClock, wallTimeToInstant } from './time-zones';

export type ArchiveFilter = 'all' | 'active' | 'archived';

/** Whether an entity with this `archivedAt` passes the filter; entities without one are active. */
export function matchesArchiveFilter(
  archivedAt: string | null | undefined,
  filter: ArchiveFilter,
): boolean {
  if (filter === 'all') return true;
  const archived = archivedAt !== null && archivedAt !== undefined;
  return filter === 'archived' ? archived : !archived;
}

export function indexById<T extends { id: string }>(entities: readonly T[]): Map<string, T> {
  return new Map(entities.map((entity) => [entity.id, entity]));
}

/** Tasks by list id (null for none), each group in input order. */
export function groupTasksByList<T extends { listId: string | null }>(
  tasks: readonly T[],
): Map<string | null, T[]> {
  const groups = new Map<string | null, T[]>();
  for (const task of tasks) {
    const group = groups.get(task.listId);
    if (group) group.push(task);
    else groups.set(task.listId, [task]);
  }
  return groups;
}

interface Countable {
  listId: string | null;
  deletedAt: string | null;
  status?: string;
}

/** How many entities that are not deleted (and, when asked, still open) each list holds. */
export function countTasksByList(
  entities: readonly Countable[],
  openOnly = false,
): Map<string | null, number> {
  const counts = new Map<string | null, number>();
  for (const entity of entities) {
    if (entity.deletedAt !== null) continue;
    if (openOnly && entity.status !== 'open') continue;
    counts.set(entity.listId, (counts.get(entity.listId) ?? 0) + 1);
  }
  return counts;
}

export function countOpenTasksByRoutine(
  tasks: readonly Pick<TaskEntity, 'routineId' | 'deletedAt' | 'status'>[],
): Map<string, number> {
  const counts = new Map<string, number>();
  for (const task of tasks) {
    if (task.routineId === null || task.deletedAt !== null || task.status !== 'open') continue;
    counts.set(task.routineId, (counts.get(task.routineId) ?? 0) + 1);
  }
  return counts;
}

export const NEAREST_TASKS_LIMIT = 5;

/** The open, visible tasks whose deadline is still ahead, soonest first, at most five. */
export function nearestTasks<T extends TaskEntity>(
  tasks: readonly T[],
  lists: readonly Pick<ListEntity, 'id' | 'deletedAt' | 'archivedAt'>[],
  now: string | number,
  timezone: string,
): T[] {
  return tasks
    .filter(
      (task) =>
        task.status === 'open' &&
        task.due !== null &&
        isVisibleTask(task, lists) &&
        !isOverdue(task.due, now, timezone),
    )
    .sort((a, b) => compareTasks(a, b, now, timezone))
    .slice(0, NEAREST_TASKS_LIMIT);
}

const pad2 = (n: number) => String(n).padStart(2, '0');

const hasZone = (timezone: string | null | undefined): timezone is string =>
  typeof timezone === 'string' && timezone !== '';

/** The date and time fields of a due value, read in the zone or, without one, the system's. */
export function splitDueValue(
  due: DueValue | null | undefined,
  timezone?: string | null,
): { day: string; time: string } {
  if (!due) return { day: '', time: '' };
  if (due.kind === 'date') return { day: due.date, time: '' };
  if (hasZone(timezone)) {
    const clock = localClock(due.at, timezone);
    return { day: clock.date, time: `${pad2(clock.hour)}:${pad2(clock.minute)}` };
  }
  const local = new Date(due.at);
  if (Number.isNaN(local.getTime())) return { day: '', time: '' };
  return {
    day: `${String(local.getFullYear()).padStart(4, '0')}-${pad2(local.getMonth() + 1)}-${pad2(local.getDate())}`,
    time: `${pad2(local.getHours())}:${pad2(local.getMinutes())}`,
  };
}

function validationFailed(): never {
  throw new Error('VALIDATION_FAILED');
}

/**
 * The instant at which the system zone's clocks show the date and time. The platform moves a
 * skipped wall time forward instead of refusing it, so the reading is checked to come back
 * unchanged.
 */
function systemWallTime(date: string, time: string): string {
  const civil = parseCalendarDate(date);
  const clock = parseClockTime(time);
  if (!civil || !clock) validationFailed();
  const local = new Date(0);
  // setFullYear, not the constructor, so that years 0 to 99 are not read as 1900 to 1999.
  local.setFullYear(civil.year, civil.month - 1, civil.day);
  local.setHours(clock.hour, clock.minute, 0, 0);
  const sameWallTime =
    daysFromCivil(local.getFullYear(), local.getMonth() + 1, local.getDate()) ===
      daysFromCivil(civil.year, civil.month, civil.day) &&
    local.getHours() === clock.hour &&
    local.getMinutes() === clock.minute;
  if (Number.isNaN(local.getTime()) || !sameWallTime) validationFailed();
  return local.toISOString();
}

/**
 * A due value from a date field and a time field. A time is placed by the exact wall-time rule
 * of the zone, so that a daylight-saving day never shifts it by an hour; a wall time the zone
 * skips fails with "VALIDATION_FAILED", as do a time without a date and fields that cannot be
 * read.
 */
export function buildDueValue(
  day: string,
  time: string,
  timezone?: string | null,
): DueValue | null {
  const date = day.trim();
  const clock = time.trim();
  if (date === '' && clock === '') return null;
  if (date === '' || !parseCalendarDate(date)) validationFailed();
  if (clock === '') return { kind: 'date', date };
  if (!parseClockTime(clock)) validationFailed();
  if (!hasZone(timezone)) return { kind: 'datetime', at: systemWallTime(date, clock) };
  const at = wallTimeToInstant(date, clock, timezone);
  if (at === null) validationFailed();
  return { kind: 'datetime', at };
}

const LOCAL_DATE_TIME = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})$/;

/** The instant of a "YYYY-MM-DDTHH:MM" text in the zone (or the system zone without one). */
export function parseLocalDateTime(text: string, timezone?: string | null): string {
  const match = LOCAL_DATE_TIME.exec(text);
  if (!match) validationFailed();
  const due = buildDueValue(match[1], match[2], timezone);
  if (due?.kind !== 'datetime') validationFailed();
  return due.at;
}
