// Failed task changes sent again: the retry or cancel the sync review asks for, and the
// automatic re-queue of a task change refused for a conflict, rebased on the synced revisions.

import { applyCommand, QueuedOperation } from '../model';
import {
  fail,
  newDocument,
  rebuild,
  type LocalAccountDocument,
  type OutboxEntry,
} from './account-document';
import { canonicalTask, commandOf, failureRecord, hasRelatedChanges } from './failures';

const TASK_COMMANDS = new Set(['task.patch', 'task.complete', 'task.delete']);

/**
 * The failed entry that recoverTaskConflict may re-queue: a task change refused for a conflict at
 * the head of what is not acknowledged, not itself a re-queued one. Null when there is none.
 */
export function conflictAtHead(
  document: LocalAccountDocument,
): { position: number; failed: OutboxEntry } | null {
  const position = document.queue.findIndex((entry) => entry.status !== 'acknowledged');
  const failed = document.queue[position];
  if (
    !failed ||
    failed.status !== 'failed' ||
    failed.code !== 'SYNC_CONFLICT' ||
    failed.automaticRetryOf !== undefined ||
    !TASK_COMMANDS.has(String(commandOf(failed).type))
  ) {
    return null;
  }
  return { position, failed };
}

/** retryOperation's change: the failed entry settled and sent again under a new id at the end. */
export function retryFailed(
  document: LocalAccountDocument,
  operationId: string,
  newOperationId: string,
  at: string,
  reviewVersion: string | undefined,
): void {
  const entry = document.queue.find((item) => item.operation.operationId === operationId);
  if (!entry || entry.status !== 'failed' || entry.code !== 'SYNC_CONFLICT') {
    fail('RETRY_NOT_SUPPORTED');
  }
  if (
    reviewVersion !== undefined &&
    reviewVersion !== failureRecord(document, entry).reviewVersion
  ) {
    fail('SYNC_REVIEW_CHANGED');
  }
  if (document.queue.some((item) => item.operation.operationId === newOperationId)) {
    fail('VALIDATION_FAILED');
  }
  const command = commandOf(entry);
  if (command.type !== 'task.patch' && command.type !== 'task.complete') {
    fail('RETRY_NOT_SUPPORTED');
  }
  const liveCanonical = (id: unknown) => {
    const task = typeof id === 'string' ? canonicalTask(document, id) : null;
    if (!task || task.deletedAt !== null) fail('ENTITY_DELETED');
    return task;
  };
  liveCanonical(command.taskId);
  if (hasRelatedChanges(document, entry)) fail('RETRY_DEPENDENT_CHANGES');
  const targets =
    command.type === 'task.complete' ? (command.confirmedIds as string[]) : [command.taskId];
  const baseRevisions: Record<string, number> = {};
  for (const id of targets) baseRevisions[id as string] = liveCanonical(id).revision;
  const operation = QueuedOperation.parse({
    ...entry.operation,
    operationId: newOperationId,
    localSeq: document.sequence + 1,
    baseRevisions,
  });
  entry.status = 'acknowledged';
  document.sequence += 1;
  const retried: OutboxEntry = { operation, at, status: 'pending' };
  document.queue.push(retried);
  rebuild(document);
  if (retried.status === 'failed') fail(retried.code ?? 'RETRY_NOT_SUPPORTED');
}

/** cancelOperation's change: the failed entry settled. */
export function cancelFailed(
  document: LocalAccountDocument,
  operationId: string,
  reviewVersion: string | undefined,
): void {
  const entry = document.queue.find(
    (item) => item.operation.operationId === operationId && item.status === 'failed',
  );
  if (entry) {
    if (
      reviewVersion !== undefined &&
      reviewVersion !== failureRecord(document, entry).reviewVersion
    ) {
      fail('SYNC_REVIEW_CHANGED');
    }
    entry.status = 'acknowledged';
  }
  rebuild(document);
}

/** The change of recoverTaskConflict; false when it does not apply (nothing changed then). */
export function requeueConflict(
  document: LocalAccountDocument,
  userId: string,
  deviceId: string,
  nextId: () => string,
): boolean {
  const head = conflictAtHead(document);
  if (head === null) return false;
  const { position, failed } = head;
  const command = commandOf(failed);
  const canonicalRevisions = new Map(
    document.canonical.map((snapshot) => [snapshot.entity.id, snapshot.entity.revision]),
  );
  for (const [id, revision] of Object.entries(failed.operation.baseRevisions)) {
    if (revision > (canonicalRevisions.get(id) ?? 0)) return false;
  }
  const synced = newDocument(userId, deviceId);
  synced.canonical = structuredClone(document.canonical);
  rebuild(synced);
  let written;
  try {
    written = applyCommand(synced.projection, command, userId, failed.at);
  } catch {
    return false;
  }
  const operationId = nextId();
  if (document.queue.some((entry) => entry.operation.operationId === operationId)) {
    fail('VALIDATION_FAILED');
  }
  const baseRevisions: Record<string, number> = {};
  for (const snapshot of written) {
    baseRevisions[snapshot.entity.id] = canonicalRevisions.get(snapshot.entity.id) ?? 0;
  }
  const operation = QueuedOperation.parse({
    ...failed.operation,
    operationId,
    localSeq: document.sequence + 1,
    baseRevisions,
  });
  failed.status = 'acknowledged';
  document.queue.splice(position + 1, 0, {
    operation,
    at: failed.at,
    status: 'pending',
    automaticRetryOf: failed.operation.operationId,
  });
  document.sequence += 1;
  rebuild(document);
  return true;
}
