// Reminder delivery of one LocalRepository: due occurrences claimed in the document, sent in
// summary groups and their outcome recorded, and failed deliveries let go to be claimed again.

import { Timestamp, timestampToMillis } from '../model';
import type { DeliveryState } from './account-document';
import type { ReminderOccurrence } from './bridge';
import {
  forgetFailedDeliveries,
  readDeliveries,
  recordDeliveries,
  type DeliveryLedgerPort,
} from './delivery-ledger';
import type { KeptDocument } from './kept-document';
import { claimDueReminders, groupClaims, nextClaimAt, type ReminderClaim } from './reminder-claims';
import type { PromiseChain } from './vault';
import { writeRetrying } from './write-retry';

export type DeliveryOutcome = 'none' | 'cancelled' | 'submitted' | 'failed';

export type SendSummary = (
  count: number,
  taskIds: string[],
  reminderEntryIds: string[],
  reminderOccurrences: ReminderOccurrence[],
) => Promise<unknown>;

/** Delivers the reminders of one repository's document, on its chain of mutations. */
export class ReminderDelivery {
  /**
   * Until when delivery has nothing to claim in the document of `generation`, from `from` on
   * (a clock set back looks again).
   */
  private reminderWake: { generation: number; from: number; until: number } | null = null;

  constructor(
    private readonly kept: KeptDocument,
    private readonly chain: PromiseChain,
    private readonly ledger: DeliveryLedgerPort | undefined,
  ) {}

  deliver(now: string, send: SendSummary, isCurrent: () => boolean): Promise<DeliveryOutcome> {
    Timestamp.parse(now);
    const ledger = this.ledger;
    const nowMs = timestampToMillis(now);
    return this.chain.run(async () => {
      if (!isCurrent()) return 'cancelled';
      // Until the next firing nothing can be due in the same document, so it is not read.
      const stored = await this.kept.storedGeneration();
      const wake = this.reminderWake;
      if (wake !== null && wake.generation === stored && nowMs >= wake.from && nowMs < wake.until) {
        return 'none';
      }
      const recorded = ledger ? await readDeliveries(ledger) : {};
      const claimed = await writeRetrying(
        this.kept.retryPorts,
        await this.kept.keptOrLoaded(),
        (current) => claimDueReminders(current, now, recorded),
        (claims) => claims.length === 0,
      );
      let document = claimed.document;
      if (claimed.result.length === 0) {
        // Only a document that is the stored one tells when the stored one has something due.
        this.reminderWake =
          document.generation === stored
            ? { generation: stored, from: nowMs, until: nextClaimAt(document, nowMs) }
            : null;
        this.kept.keep(document);
        return 'none';
      }
      const record = (claims: ReminderClaim[], state: DeliveryState) =>
        ledger
          ? // The document holds the same record; erasing it copies the record over again.
            recordDeliveries(
              ledger,
              Object.fromEntries(claims.map((claim) => [claim.identity, state])),
            ).catch(() => undefined)
          : undefined;
      await record(claimed.result, 'claimed');
      // No kept copy while the summaries are on their way (keptOrLoaded took it): the document
      // is still being changed.
      if (this.kept.closed || !isCurrent()) return 'cancelled';
      let failed = false;
      for (const group of groupClaims(claimed.result)) {
        if (this.kept.closed || !isCurrent()) return 'cancelled';
        let state: 'submitted' | 'failed' = 'submitted';
        try {
          await send(group.count, group.taskIds, group.reminderEntryIds, group.reminderOccurrences);
        } catch {
          state = 'failed';
          failed = true;
        }
        // Another writer may have written since the claim; the outcome goes into its document.
        ({ document } = await writeRetrying(this.kept.retryPorts, document, (current) => {
          for (const claim of group.claims) current.deliveries[claim.identity] = state;
        }));
        await record(group.claims, state);
      }
      this.kept.keep(document);
      return failed ? 'failed' : 'submitted';
    });
  }

  async retryFailed(): Promise<void> {
    await this.kept.step((document) => {
      for (const [identity, state] of Object.entries(document.deliveries)) {
        if (state === 'failed') delete document.deliveries[identity];
      }
    });
    const ledger = this.ledger;
    if (ledger) await this.chain.run(() => forgetFailedDeliveries(ledger));
  }
}
