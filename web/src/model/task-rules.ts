// The task rules that every screen shares: overdue, the "Today" view, the order of tasks,
// visibility, and the subtasks of a task.

import { compareTimestamps, timestampToMillis } from './calendar';
import type { ListEntity, TaskEntity } from './entities';
import type { DueValue } from './primitives';
import { localDate, localDateOfDue } from './time-zones';

type Instant = string | number;

const millis = (instant: Instant) =>
  typeof instant === 'number' ? instant : timestampToMillis(instant);

/** Whether a due value has passed: a day once the zone's today is later, an instant once reached. */
export function isOverdue(due: DueValue | null | undefined, now: Instant, zone: string): boolean {
  if (!due) return false;
  if (due.kind === 'datetime') return timestampToMillis(due.at) < millis(now);
  return due.date < localDate(now, zone);
}

type TaskLike = Pick<TaskEntity, 'id' | 'createdAt' | 'deletedAt' | 'status' | 'due' | 'scheduled'>;

/** Whether an open task belongs to the "Today" view in the account's zone. */
export function isTodayTask(task: TaskLike, now: Instant, zone: string): boolean {
  if (task.deletedAt !== null || task.status !== 'open') return false;
  const today = localDate(now, zone);
  return (
    isOverdue(task.due, now, zone) ||
    localDateOfDue(task.due, zone) === today ||
    localDateOfDue(task.scheduled, zone) === today
  );
}

// A day-only value sorts at the end of its day.
const endOfDayMillis = (date: string) => timestampToMillis(`${date}T23:59:59Z`);

function dueInstant(due: DueValue): number {
  return due.kind === 'datetime' ? timestampToMillis(due.at) : endOfDayMillis(due.date);
}

/** Task order: overdue first and earliest due first, then newest, then by id. */
export function compareTasks(a: TaskLike, b: TaskLike, now: Instant, zone: string): number {
  const aOverdue = isOverdue(a.due, now, zone);
  const bOverdue = isOverdue(b.due, now, zone);
  if (aOverdue && bOverdue) {
    const difference = dueInstant(a.due!) - dueInstant(b.due!);
    if (difference !== 0) return difference < 0 ? -1 : 1;
  } else if (aOverdue !== bOverdue) {
    return aOverdue ? -1 : 1;
  }
  if (a.due && b.due) {
    const aDate = localDateOfDue(a.due, zone)!;
    const bDate = localDateOfDue(b.due, zone)!;
    if (aDate !== bDate) return aDate < bDate ? -1 : 1;
    const aTimed = a.due.kind === 'datetime';
    const bTimed = b.due.kind === 'datetime';
    if (aTimed && bTimed) {
      const difference = dueInstant(a.due) - dueInstant(b.due);
      if (difference !== 0) return difference < 0 ? -1 : 1;
    } else if (aTimed !== bTimed) {
      return aTimed ? -1 : 1;
    }
  } else if (a.due || b.due) {
    return a.due ? -1 : 1;
  }
  const created = compareTimestamps(b.createdAt, a.createdAt);
  if (created !== 0) return created;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** A task is visible unless deleted or filed in a list that is missing, deleted or archived. */
export function isVisibleTask(
  task: Pick<TaskEntity, 'deletedAt' | 'listId'>,
  lists: readonly Pick<ListEntity, 'id' | 'deletedAt' | 'archivedAt'>[],
): boolean {
  if (task.deletedAt !== null) return false;
  if (task.listId === null) return true;
  const list = lists.find((candidate) => candidate.id === task.listId);
  return list !== undefined && list.deletedAt === null && list.archivedAt === null;
}

/**
 * The tasks below a task, breadth-first: every task not deleted whose parent is the task or one
 * already found, each once, in projection order within a level.
 */
export function subtasksOf<T extends Pick<TaskEntity, 'id' | 'parentTaskId' | 'deletedAt'>>(
  tasks: readonly T[],
  taskId: string,
): T[] {
  const children = new Map<string, number[]>();
  tasks.forEach((task, position) => {
    if (task.deletedAt !== null || task.parentTaskId === null) return;
    const siblings = children.get(task.parentTaskId);
    if (siblings) siblings.push(position);
    else children.set(task.parentTaskId, [position]);
  });
  const found: T[] = [];
  const seen = new Set<string>([taskId]);
  let level = [taskId];
  while (level.length > 0) {
    const positions = level.flatMap((id) => children.get(id) ?? []).sort((x, y) => x - y);
    level = [];
    for (const position of positions) {
      const task = tasks[position];
      if (seen.has(task.id)) continue;
      seen.add(task.id);
      found.push(task);
      level.push(task.id);
    }
  }
  return found;
}
