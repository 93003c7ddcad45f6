// Pulled pages merged into an account document: each page checked against the cursor and the
// account before any of its snapshots goes into the canonical state.

import { PullPage, compareSequences, mergeSnapshot, type EntitySnapshot } from '../model';
import { CheckedRecords, fail, rebuild, type LocalAccountDocument } from './account-document';

const validatedPages = new WeakSet<object>();

/** Validates a pulled page; applyPull takes the page it answers without validating it again. */
export function validatePullPage(page: unknown): PullPage {
  const valid = PullPage.parse(page);
  validatedPages.add(valid);
  return valid;
}

/** The position of every canonical snapshot by entity id. */
export function canonicalPositions(document: LocalAccountDocument): Map<string, number> {
  const positions = new Map<string, number>();
  document.canonical.forEach((snapshot, position) => positions.set(snapshot.entity.id, position));
  return positions;
}

/**
 * Merges snapshots that the wire schemas already validated into the canonical state; the
 * positions follow the snapshots appended. A snapshot kept as it came is a validated record, so
 * it counts as checked.
 */
export function mergeInto(
  document: LocalAccountDocument,
  snapshots: readonly EntitySnapshot[],
  positions: Map<string, number>,
  checked: CheckedRecords | undefined,
): void {
  for (const incoming of snapshots) {
    if (incoming.entity.userId !== document.userId) fail('ACCOUNT_MISMATCH');
    const position = positions.get(incoming.entity.id);
    if (position === undefined) {
      positions.set(incoming.entity.id, document.canonical.length);
      document.canonical.push(incoming);
    } else {
      document.canonical[position] = mergeSnapshot(document.canonical[position], incoming);
    }
    checked?.markSnapshot(incoming);
  }
}

/** Applies one validated page; a page that fails a check changes nothing. */
export function applyPage(
  document: LocalAccountDocument,
  page: PullPage,
  positions: Map<string, number>,
  checked: CheckedRecords | undefined,
): void {
  let position = document.cursor;
  for (const event of page.events) {
    if (compareSequences(event.sequence, position) <= 0) fail('VALIDATION_FAILED');
    position = event.sequence;
  }
  if (
    compareSequences(page.nextCursor, position) !== 0 ||
    compareSequences(position, page.watermark) > 0
  ) {
    fail('VALIDATION_FAILED');
  }
  // Checked before anything is merged, so that a foreign snapshot leaves the page unapplied.
  for (const event of page.events) {
    for (const snapshot of event.snapshots) {
      if (snapshot.entity.userId !== document.userId) fail('ACCOUNT_MISMATCH');
    }
  }
  for (const event of page.events) mergeInto(document, event.snapshots, positions, checked);
  rebuild(document);
  document.cursor = page.nextCursor;
}

/**
 * Whether a page brings nothing and would be applied at `cursor` without a fault: no events, a
 * next cursor that stays where it is, and a watermark not behind it (as applyPage checks).
 */
export function isQuietAt(cursor: string, page: PullPage): boolean {
  return (
    page.events.length === 0 &&
    compareSequences(page.nextCursor, cursor) === 0 &&
    compareSequences(cursor, page.watermark) <= 0
  );
}

/** What a pull can change besides the canonical state: the projection, the queue, the cursor. */
export const documentState = (document: LocalAccountDocument) => ({
  projection: document.projection,
  queue: document.queue.map((entry) => [entry.status, entry.code]),
  cursor: document.cursor,
});

export const pageOf = (page: unknown): PullPage =>
  typeof page === 'object' && page !== null && validatedPages.has(page)
    ? (page as PullPage)
    : PullPage.parse(page);
