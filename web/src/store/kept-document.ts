// The stored copy of one account document: reads and compare-and-set writes, and the copy last
// written kept for the next mutation so that it need not be read and checked again.

import {
  CheckedRecords,
  DOCUMENT_VERSION,
  fail,
  migrateDocument,
  newDocument,
  sameJsonText,
  validateDocument,
  type AccountDocumentPort,
  type LocalAccountDocument,
} from './account-document';
import type { PromiseChain } from './vault';
import { lostRace, type RetryPorts } from './write-retry';

/**
 * What a LocalRepository keeps of its document. A step waits its turn on the repository's chain
 * of mutations; the other calls are for code that already runs in that chain.
 */
export class KeptDocument {
  private isClosed = false;
  /**
   * The document as this instance last wrote it, while no mutation is working on it. It saves
   * the next mutation the transfer, parse and check; the compare-and-set of every write still
   * finds out when another writer has moved the stored document on.
   */
  private written: LocalAccountDocument | null = null;
  private writeCount = 0;
  readonly retryPorts: RetryPorts = {
    write: (document) => this.save(document),
    read: () => this.load(true),
  };

  constructor(
    private readonly port: AccountDocumentPort,
    private readonly userId: string,
    private readonly deviceId: string,
    readonly checked: CheckedRecords | undefined,
    private readonly chain: PromiseChain,
  ) {}

  get closed(): boolean {
    return this.isClosed;
  }

  /** How many documents were written so far. */
  get writes(): number {
    return this.writeCount;
  }

  /**
   * Reads, upgrades and checks the stored document; a new one when nothing is stored. When the
   * stored document is the one this instance wrote, a mutation gets that very object back
   * (`own`), so what was checked of it stays checked.
   */
  async load(own = false, checkClosed = true): Promise<LocalAccountDocument> {
    if (checkClosed && this.closed) fail('ACCOUNT_CLOSED');
    const stored = await this.port.read();
    if (checkClosed && this.closed) fail('ACCOUNT_CLOSED');
    if (stored === null || stored === undefined) {
      if (own) this.written = null;
      return newDocument(this.userId, this.deviceId);
    }
    if (typeof stored !== 'object' || Array.isArray(stored)) fail('SCHEMA_UNSUPPORTED');
    const document = stored as LocalAccountDocument;
    this.checkOwner(document);
    const migrated = migrateDocument(document as unknown as Record<string, unknown>);
    if (document.version !== DOCUMENT_VERSION) fail('SCHEMA_UNSUPPORTED');
    this.checkOwner(document);
    const written = this.written;
    if (!migrated && written !== null && sameJsonText(document, written)) {
      // The same text as written: its check fails exactly where this one would.
      validateDocument(written, this.userId, this.checked);
      if (!own) return document;
      this.written = null;
      return written;
    }
    // Read while kept or not, a stored document unlike the kept one means another writer moved it
    // on: the kept copy is stale.
    if (own || written !== null) this.written = null;
    validateDocument(document, this.userId, this.checked);
    if (migrated) await this.save(document);
    return document;
  }

  /**
   * The stored document's generation, 0 when nothing is stored; null when the port cannot tell,
   * so that the caller reads the document instead.
   */
  async storedGeneration(): Promise<number | null> {
    if (this.closed) fail('ACCOUNT_CLOSED');
    if (!this.port.storedGeneration) return null;
    const stored = await this.port.storedGeneration();
    if (this.closed) fail('ACCOUNT_CLOSED');
    if (stored === null || stored === undefined) return 0;
    return typeof stored === 'number' && Number.isSafeInteger(stored) && stored >= 0
      ? stored
      : null;
  }

  /**
   * `look` of the kept copy while it is still the stored document (the stored generation is
   * its own), without moving the document across; null when nothing is kept or the stored
   * document moved on. `look` must answer nothing that refers into the document: the next
   * mutation changes the kept copy in place.
   */
  async peek<T>(look: (document: LocalAccountDocument) => T): Promise<{ value: T } | null> {
    if (this.written === null) return null;
    const stored = await this.storedGeneration();
    const kept = this.written;
    if (kept === null || stored === null || stored !== kept.generation) return null;
    return { value: look(kept) };
  }

  /**
   * `look` of the kept copy as a read would answer it, while the kept copy is still the stored
   * document: checked as a read of it is, and its answer copied through JSON as the stored text
   * comes back, so that nothing refers into the kept copy. Null as `peek`.
   */
  peekAsRead<T>(look: (document: LocalAccountDocument) => T): Promise<{ value: T } | null> {
    return this.peek((document) => {
      validateDocument(document, this.userId, this.checked);
      return JSON.parse(JSON.stringify(look(document))) as T;
    });
  }

  /** Writes the next generation of a document with compare-and-set. */
  async save(document: LocalAccountDocument): Promise<void> {
    const generation = document.generation;
    document.generation = generation + 1;
    await this.port.write(document, generation);
    this.writeCount += 1;
  }

  /** Remembers a document that was just written, for the next mutation of this instance. */
  keep(document: LocalAccountDocument): void {
    if (this.checked && !this.closed) this.written = document;
  }

  /**
   * Writes a document over the generation it was read at, whatever generation the document
   * itself carries now, with compare-and-set.
   */
  async writeOver(document: LocalAccountDocument, generation: number): Promise<void> {
    document.generation = generation + 1;
    await this.port.write(document, generation);
    this.writeCount += 1;
  }

  /**
   * One mutation step that always writes: the mutator on the document, then one write. It starts
   * from the document this instance wrote last, when there is one. Whenever that start could
   * make a difference (the mutator or the write failed), the stored document is read and the
   * step ends as it would have without the kept copy; the mutator must therefore change nothing
   * but the document and may run twice.
   */
  step<T>(
    mutator: (document: LocalAccountDocument) => T,
    unchanged: (result: T) => boolean = () => false,
  ): Promise<T> {
    return this.chain.run(async () => {
      if (this.closed) fail('ACCOUNT_CLOSED');
      const kept = this.written;
      this.written = null;
      if (kept !== null) {
        const base = kept.generation;
        let result: T;
        try {
          validateDocument(kept, this.userId, this.checked);
          result = mutator(kept);
        } catch {
          return this.stepOn(await this.load(true, false), mutator, unchanged);
        }
        if (unchanged(result)) {
          this.keep(kept);
          return result;
        }
        try {
          await this.save(kept);
        } catch (error) {
          // What the plain path would have done depends on whether the stored document had
          // moved on: unchanged, it would have failed alike; moved on, it would have run the
          // mutator on the stored document, and written it unless the failure was the lost race.
          const stored = await this.load(true, false);
          if (stored.generation === base) throw error;
          if (lostRace(error)) return this.stepOn(stored, mutator, unchanged);
          mutator(stored);
          throw error;
        }
        this.keep(kept);
        return result;
      }
      return this.stepOn(await this.load(true), mutator, unchanged);
    });
  }

  /**
   * The document this instance wrote last when it is still the stored one, else the stored one.
   * Whatever is written from it still goes through the compare-and-set.
   */
  async keptOrLoaded(): Promise<LocalAccountDocument> {
    if (this.closed) fail('ACCOUNT_CLOSED');
    // A copy that another writer's document replaced would answer for the past where nothing
    // is written (nothing due, no conflict): it is not used then.
    if (this.written !== null) {
      const stored = await this.storedGeneration();
      if (stored !== null && stored !== this.written?.generation) this.written = null;
    }
    const kept = this.written;
    this.written = null;
    if (kept !== null) {
      try {
        validateDocument(kept, this.userId, this.checked);
        return kept;
      } catch {
        // Read afresh below.
      }
    }
    return this.load(true);
  }

  private async stepOn<T>(
    document: LocalAccountDocument,
    mutator: (document: LocalAccountDocument) => T,
    unchanged: (result: T) => boolean = () => false,
  ): Promise<T> {
    const result = mutator(document);
    if (!unchanged(result)) await this.save(document);
    this.keep(document);
    return result;
  }

  private checkOwner(document: LocalAccountDocument): void {
    if (document.userId !== this.userId || document.deviceId !== this.deviceId) {
      fail('ACCOUNT_MISMATCH');
    }
  }

  /** Drops the kept copy. */
  forget(): void {
    this.written = null;
  }

  close(): void {
    this.isClosed = true;
    this.written = null;
  }
}
