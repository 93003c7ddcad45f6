// The figures the repository's reads answer, each taken from one document: what may be pushed,
// what is pending or failed, the deliveries not confirmed, and all of them at once.

import type { Projection, QueuedOperation } from '../model';
import type { LocalAccountDocument } from './account-document';
import { failureRecord, type OperationFailure } from './failures';

/** The four figures of `LocalRepository.overview()`, all from one document. */
export interface RepositoryOverview {
  projection: Projection;
  pending: number;
  failures: OperationFailure[];
  deliveryIssues: number;
  /** The generation of the document they come from. */
  generation: number;
}

/** The operations that may be pushed: the pending ones before the first failed one. */
export const pushableOf = (document: LocalAccountDocument): QueuedOperation[] => {
  const pushable: QueuedOperation[] = [];
  for (const entry of document.queue) {
    if (entry.status === 'failed') break;
    if (entry.status === 'pending') pushable.push(entry.operation);
  }
  return pushable;
};

export const pendingCountOf = (document: LocalAccountDocument): number =>
  document.queue.filter((entry) => entry.status !== 'acknowledged').length;

export const failuresOf = (document: LocalAccountDocument): OperationFailure[] =>
  document.queue
    .filter((entry) => entry.status === 'failed')
    .map((entry) => failureRecord(document, entry));

export const deliveryIssuesOf = (document: LocalAccountDocument): number =>
  Object.values(document.deliveries).filter((state) => state !== 'submitted').length;

export const overviewOf = (document: LocalAccountDocument): RepositoryOverview => ({
  projection: document.projection,
  pending: pendingCountOf(document),
  failures: failuresOf(document),
  deliveryIssues: deliveryIssuesOf(document),
  generation: document.generation,
});
