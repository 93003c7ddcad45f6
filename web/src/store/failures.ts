// How failed outbox entries are described to the sync review, and whether one may be sent again
// on its own without breaking the changes queued around it.

import { toListNames, type EntitySnapshot, type TaskEntity } from '../model';
import type { LocalAccountDocument, OutboxEntry } from './account-document';

export interface TaskReviewItem {
  taskId: string;
  title: string;
  local: Record<string, unknown>;
  synced: TaskEntity | null;
}

export interface TaskReview {
  action: 'patch' | 'complete';
  tasks: TaskReviewItem[];
}

export interface OperationFailure {
  operationId: string;
  code: string;
  canRetry: boolean;
  retryBlocked?: 'related';
  reviewVersion: string;
  taskReview?: TaskReview;
}

type LooseCommand = Record<string, unknown> & { type?: unknown };

export function commandOf(entry: OutboxEntry): LooseCommand {
  try {
    const command = toListNames(entry.operation.command);
    return command !== null && typeof command === 'object' ? (command as LooseCommand) : {};
  } catch {
    return {};
  }
}

const isTaskChange = (command: LooseCommand) =>
  command.type === 'task.patch' || command.type === 'task.complete';

const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];

export function canonicalTask(document: LocalAccountDocument, id: string): TaskEntity | null {
  const found = document.canonical.find(
    (snapshot): snapshot is Extract<EntitySnapshot, { kind: 'task' }> =>
      snapshot.kind === 'task' && snapshot.entity.id === id,
  );
  return found ? found.entity : null;
}

/** The ids of the tasks a patch or complete command changes, in review order. */
export function reviewedTaskIds(command: LooseCommand): string[] {
  if (command.type === 'task.complete') return textList(command.confirmedIds);
  return typeof command.taskId === 'string' ? [command.taskId] : [];
}

function taskReviewOf(document: LocalAccountDocument, command: LooseCommand): TaskReview | null {
  if (!isTaskChange(command)) return null;
  const complete = command.type === 'task.complete';
  return {
    action: complete ? 'complete' : 'patch',
    tasks: reviewedTaskIds(command).map((taskId) => {
      const synced = canonicalTask(document, taskId);
      const shown = document.projection.tasks.find((task) => task.id === taskId);
      return {
        taskId,
        title: synced?.title ?? shown?.title ?? '',
        local: complete
          ? { status: 'completed' }
          : structuredClone((command.patch ?? {}) as Record<string, unknown>),
        synced: synced ? structuredClone(synced) : null,
      };
    }),
  };
}

/** Every task joined to the given one through parent and child links, itself included. */
function taskFamily(document: LocalAccountDocument, taskId: string): Set<string> {
  const links = new Map<string, string[]>();
  const link = (a: string, b: string) => {
    const known = links.get(a);
    if (known) known.push(b);
    else links.set(a, [b]);
  };
  const tasks = [
    ...document.canonical.flatMap((snapshot) =>
      snapshot.kind === 'task' ? [snapshot.entity] : [],
    ),
    ...document.projection.tasks,
  ];
  for (const task of tasks) {
    if (task.parentTaskId) {
      link(task.id, task.parentTaskId);
      link(task.parentTaskId, task.id);
    }
  }
  const family = new Set([taskId]);
  const waiting = [taskId];
  while (waiting.length > 0) {
    for (const next of links.get(waiting.pop()!) ?? []) {
      if (!family.has(next)) {
        family.add(next);
        waiting.push(next);
      }
    }
  }
  return family;
}

/** Whether other outstanding changes depend on the failed entry, so it cannot go alone. */
export function hasRelatedChanges(document: LocalAccountDocument, failed: OutboxEntry): boolean {
  const command = commandOf(failed);
  if (!isTaskChange(command) || typeof command.taskId !== 'string') return true;
  const family = taskFamily(document, command.taskId);
  return document.queue.some((entry) => {
    if (entry === failed || entry.status === 'acknowledged') return false;
    const other = commandOf(entry);
    if (!isTaskChange(other)) return true;
    if (other.type === 'task.patch') {
      const patch = (other.patch ?? {}) as Record<string, unknown>;
      if (Object.hasOwn(patch, 'listId') || Object.hasOwn(patch, 'tagIds')) return true;
    }
    if (typeof other.taskId === 'string' && family.has(other.taskId)) return true;
    return (
      other.type === 'task.complete' && textList(other.confirmedIds).some((id) => family.has(id))
    );
  });
}

export function failureRecord(
  document: LocalAccountDocument,
  entry: OutboxEntry,
): OperationFailure {
  const command = commandOf(entry);
  const review = taskReviewOf(document, command);
  const related = review !== null && hasRelatedChanges(document, entry);
  const reviewVersion = JSON.stringify([
    entry.operation,
    entry.code ?? null,
    review === null
      ? null
      : review.tasks.map((task) => [
          task.taskId,
          task.synced?.revision ?? null,
          task.synced?.deletedAt ?? null,
        ]),
  ]);
  const record: OperationFailure = {
    operationId: entry.operation.operationId,
    code: entry.code ?? 'SYNC_CONFLICT',
    canRetry:
      entry.code === 'SYNC_CONFLICT' &&
      review !== null &&
      !related &&
      review.tasks.every((task) => task.synced !== null && task.synced.deletedAt === null),
    reviewVersion,
  };
  if (related) record.retryBlocked = 'related';
  if (review !== null) record.taskReview = review;
  return record;
}
