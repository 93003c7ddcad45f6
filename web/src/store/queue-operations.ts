// Local operations queued in the outbox: each checked against the projection's revisions,
// applied to it, and appended with the revisions of what it changed as they were before.

import { applyCommand, commandSchemaVersion, type Operation } from '../model';
import {
  fail,
  revisionsById,
  type LocalAccountDocument,
  type OutboxEntry,
} from './account-document';

/**
 * Queues checked operations made at `at` in one change of the document; an operation already
 * queued with the same command is passed over.
 */
export function queueOperations(
  document: LocalAccountDocument,
  valid: readonly Operation[],
  userId: string,
  at: string,
): void {
  // Only the batch's own ids are looked up: the queue keeps every operation ever made.
  const wanted = new Set(valid.map((operation) => operation.operationId));
  const queued = new Map<string, OutboxEntry>();
  for (const entry of document.queue) {
    if (wanted.has(entry.operation.operationId)) queued.set(entry.operation.operationId, entry);
  }
  for (const operation of valid) {
    const existing = queued.get(operation.operationId);
    if (existing) {
      if (JSON.stringify(existing.operation.command) !== JSON.stringify(operation.command)) {
        fail('VALIDATION_FAILED');
      }
      if (existing.status === 'failed') fail(existing.code ?? 'SYNC_CONFLICT');
      continue;
    }
    const bases = Object.entries(operation.baseRevisions);
    if (bases.length > 0) {
      const revisions = revisionsById(document.projection);
      for (const [id, revision] of bases) {
        if ((revisions.get(id) ?? 0) !== revision) fail('SYNC_CONFLICT');
      }
    }
    const written = applyCommand(document.projection, operation.command, userId, at, 'local');
    // A local command leaves revisions alone and creates at 0, so each written snapshot
    // still carries the revision the entity had before the command.
    const baseRevisions: Record<string, number> = {};
    for (const snapshot of written) {
      if (!Object.hasOwn(baseRevisions, snapshot.entity.id)) {
        baseRevisions[snapshot.entity.id] = snapshot.entity.revision;
      }
    }
    document.sequence += 1;
    const entry: OutboxEntry = {
      operation: {
        ...operation,
        baseRevisions,
        schemaVersion: commandSchemaVersion(operation.command),
        localSeq: document.sequence,
      },
      at,
      status: 'pending',
    };
    document.queue.push(entry);
    queued.set(operation.operationId, entry);
  }
}
