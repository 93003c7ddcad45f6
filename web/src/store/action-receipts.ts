// Actions carried out once per operation id: run with their receipt in one write, and answered
// again from that receipt or, after a sign-out, from the record of actions that outlived it.

import { fail, type AccountDocumentPort, type LocalAccountDocument } from './account-document';
import {
  actionRecordOf,
  keptFor,
  keptResult,
  type ActionLedgerPort,
  type ActionRecord,
} from './action-ledger';
import type { KeptDocument } from './kept-document';
import type { LocalRepository } from './repository';
import type { PromiseChain } from './vault';

/** The action receipts of one LocalRepository, on its chain of mutations and its reads. */
export class ActionReceipts {
  private keptActionRecord: ActionRecord | null = null;

  constructor(
    private readonly kept: KeptDocument,
    private readonly chain: PromiseChain,
    private readonly ledger: ActionLedgerPort | undefined,
    /** The repository's read after the mutations queued before it. */
    private readonly query: <T>(pick: (document: LocalAccountDocument) => T) => Promise<T>,
    /** A repository of the same account and device over `port`. */
    private readonly scratchOn: (port: AccountDocumentPort) => LocalRepository,
  ) {}

  async receipt(operationId: string, payload: string): Promise<unknown> {
    const found = await this.query((document) => {
      const receipt = document.actionReceipts?.[operationId];
      if (!receipt) return null;
      if (receipt.payload !== payload) fail('IDEMPOTENCY_KEY_REUSED');
      return { result: structuredClone(receipt.result) };
    });
    if (found) return found.result;
    const kept = (await this.keptActions())[operationId];
    if (!kept) return null;
    const action = JSON.parse(payload) as Record<string, unknown>;
    if (!(await keptFor(payload, action, kept))) fail('IDEMPOTENCY_KEY_REUSED');
    return this.query((document) => keptResult(action, kept, document.projection));
  }

  /** The record of the actions carried out before the last sign-outs, read once per instance. */
  private async keptActions(): Promise<ActionRecord> {
    const ledger = this.ledger;
    if (!ledger) return {};
    this.keptActionRecord ??= actionRecordOf(await ledger.read());
    return this.keptActionRecord;
  }

  run<T>(
    operationId: string,
    payload: string,
    action: (scratch: LocalRepository) => Promise<T>,
  ): Promise<T> {
    return this.chain.run(async () => {
      let working = await this.kept.load(true);
      const generation = working.generation;
      const existing = working.actionReceipts?.[operationId];
      if (existing) {
        if (existing.payload !== payload) fail('IDEMPOTENCY_KEY_REUSED');
        this.kept.keep(working);
        return structuredClone(existing.result) as T;
      }
      // Carried out before a sign-out: its receipt went with the erased document.
      const kept = (await this.keptActions())[operationId];
      if (kept) {
        const action = JSON.parse(payload) as Record<string, unknown>;
        if (!(await keptFor(payload, action, kept))) fail('IDEMPOTENCY_KEY_REUSED');
        this.kept.keep(working);
        return keptResult(action, kept, working.projection) as T;
      }
      const scratch = this.scratchOn({
        read: async () => structuredClone(working),
        write: async (document) => {
          working = structuredClone(document);
        },
        erase: async () => fail('UNSUPPORTED_ACTION'),
      });
      const result = await action(scratch);
      working.actionReceipts = {
        ...(working.actionReceipts ?? {}),
        [operationId]: { payload, result: structuredClone(result) },
      };
      await this.kept.writeOver(working, generation);
      this.kept.keep(working);
      return result;
    });
  }

  /** Drops the record read, as the document it came with is erased. */
  forget(): void {
    this.keptActionRecord = null;
  }
}
