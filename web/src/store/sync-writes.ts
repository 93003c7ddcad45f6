// What a sync round writes into the document: push receipts taken in and pulled pages applied,
// several in one write, and pages without events passed over while the document is settled.

import { PushReceipt, type PullPage, type QueuedOperation } from '../model';
import {
  CheckedRecords,
  fail,
  rebuild,
  sameJsonText,
  type LocalAccountDocument,
} from './account-document';
import type { KeptDocument } from './kept-document';
import {
  applyPage,
  canonicalPositions,
  documentState,
  isQuietAt,
  mergeInto,
  pageOf,
} from './pulled-pages';
import { pushableOf } from './repository-overview';
import type { PromiseChain } from './vault';

/** The pages up to the first that fails its check, and that one's error. */
function checkedPages(pages: readonly unknown[]): {
  valid: PullPage[];
  invalid: { error: unknown } | null;
} {
  const valid: PullPage[] = [];
  for (const page of pages) {
    try {
      valid.push(pageOf(page));
    } catch (error) {
      return { valid, invalid: { error } };
    }
  }
  return { valid, invalid: null };
}

/** Takes in a push receipt: acknowledge's change of the document. */
function takeReceipt(
  document: LocalAccountDocument,
  receipt: PushReceipt,
  checked: CheckedRecords | undefined,
): void {
  const entry = document.queue.find(
    (candidate) => candidate.operation.operationId === receipt.operationId,
  );
  if (!entry) fail('VALIDATION_FAILED');
  mergeInto(document, receipt.snapshots, canonicalPositions(document), checked);
  entry.status = receipt.status === 'accepted' ? 'acknowledged' : 'failed';
  if (receipt.code === undefined) delete entry.code;
  else entry.code = receipt.code;
  rebuild(document);
}

/** The sync writes of one LocalRepository, on its chain of mutations and its kept document. */
export class SyncWrites {
  /**
   * The generation at which a pull without events last found the document as it would leave it
   * (its rebuild yields the stored projection and queue): another such pull at the same cursor
   * has nothing to do while the document stays at that generation.
   */
  private settled: number | null = null;

  constructor(
    private readonly kept: KeptDocument,
    private readonly chain: PromiseChain,
    private readonly checked: CheckedRecords | undefined,
  ) {}

  acknowledge(receipt: unknown): Promise<QueuedOperation | undefined> {
    const valid = PushReceipt.parse(receipt);
    return this.kept.step((document) => {
      takeReceipt(document, valid, this.checked);
      const next = pushableOf(document)[0];
      return next === undefined ? undefined : structuredClone(next);
    });
  }

  endsQueue(operationId: string): Promise<boolean> {
    return this.chain.run(async () => {
      const seen = await this.kept.peek(
        (document) => document.queue.at(-1)?.operation.operationId === operationId,
      );
      return seen?.value === true;
    });
  }

  async applyPulls(pages: readonly unknown[], receipts: readonly unknown[] = []): Promise<void> {
    if (receipts.length > 0) return this.acknowledgeAndApply(receipts, pages);
    const { valid, invalid } = checkedPages(pages);
    const quiet = valid.every((page) => page.events.length === 0);
    if (valid.length > 0 && quiet && (await this.settledAt(valid))) {
      if (invalid !== null) throw invalid.error;
      return;
    }
    if (valid.length > 0) {
      // Pages without events leave the canonical state and the cursor as they were, and their
      // rebuild normally yields the stored projection again: nothing is written then, unless
      // nothing is stored yet (a new account's first pull stores its document).
      let settling: number | null = null;
      const result = await this.kept.step(
        (document) => {
          settling = document.generation;
          const before = quiet && document.generation > 0 ? documentState(document) : null;
          const positions = canonicalPositions(document);
          for (const [index, page] of valid.entries()) {
            try {
              applyPage(document, page, positions, this.checked);
            } catch (error) {
              if (index === 0) throw error;
              return { refused: { error }, same: false };
            }
          }
          return {
            refused: null,
            same: before !== null && sameJsonText(before, documentState(document)),
          };
        },
        ({ same }) => same,
      );
      if (result.refused !== null) throw result.refused.error;
      if (result.same) this.settled = settling;
    }
    if (invalid !== null) throw invalid.error;
  }

  private async acknowledgeAndApply(
    receipts: readonly unknown[],
    pages: readonly unknown[],
  ): Promise<void> {
    const taken = receipts.map((receipt) => PushReceipt.parse(receipt));
    const { valid, invalid } = checkedPages(pages);
    const failed = await this.kept.step((document) => {
      for (const receipt of taken) takeReceipt(document, receipt, this.checked);
      if (valid.length === 0) return null;
      const positions = canonicalPositions(document);
      for (const page of valid) {
        try {
          applyPage(document, page, positions, this.checked);
        } catch (error) {
          return { error };
        }
      }
      return null;
    });
    const refused = failed ?? invalid;
    if (refused !== null) throw refused.error;
  }

  /**
   * Whether pages without events would leave the document exactly as it is: it is still the
   * settled one, and each page stays at its cursor as applyPage requires. Anything else takes
   * the full path, which also reports the pages' faults.
   */
  private settledAt(pages: readonly PullPage[]): Promise<boolean> {
    return this.chain.run(async () => {
      const seen = await this.kept.peek(
        (document) =>
          document.generation === this.settled &&
          pages.every((page) => isQuietAt(document.cursor, page)),
      );
      return seen?.value === true;
    });
  }
}
