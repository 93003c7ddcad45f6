// A write that loses the account document's compare-and-set to another writer (another
// repository of the same account) is tried again on the document that writer stored.
import type { LocalAccountDocument } from './account-document';

/** Whether a failed write lost the compare-and-set. */
export const lostRace = (error: unknown) =>
  error === 'STORAGE_BUSY' || (error instanceof Error && error.message === 'STORAGE_BUSY');

/** How often a change is tried in all. */
const WRITE_ATTEMPTS = 3;

export interface RetryPorts {
  write(document: LocalAccountDocument): Promise<void>;
  /** The stored document, read afresh. */
  read(): Promise<LocalAccountDocument>;
}

/**
 * Applies `change` to `document` and writes it, unless `unchanged` says there is nothing to
 * write. When another writer won the compare-and-set (the document was a kept copy that has gone
 * stale, or a write came in between), the stored document is read and the change applied to it
 * again, a few times at most; `change` must therefore change nothing but the document. Answers
 * the document written (or left as it was) and the change's result.
 */
export async function writeRetrying<T>(
  ports: RetryPorts,
  document: LocalAccountDocument,
  change: (document: LocalAccountDocument) => T,
  unchanged: (result: T) => boolean = () => false,
): Promise<{ document: LocalAccountDocument; result: T }> {
  for (let attempt = 1; ; attempt += 1) {
    const result = change(document);
    if (unchanged(result)) return { document, result };
    try {
      await ports.write(document);
      return { document, result };
    } catch (error) {
      if (!lostRace(error) || attempt >= WRITE_ATTEMPTS) throw error;
      document = await ports.read();
    }
  }
}
