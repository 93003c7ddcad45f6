// The reminder deliveries of an account, kept beside its local document in a record that signing
// out leaves in place: signing out erases the document, and signing in again to the same account
// must not show a reminder that was already shown. The record holds delivery identities only
// (ids and times, never titles).

import { invoke } from './bridge';
import type { DeliveryState } from './account-document';

export type DeliveryRecord = Record<string, DeliveryState>;

/** Where an account's delivery record is kept. */
export interface DeliveryLedgerPort {
  read(): Promise<unknown>;
  write(record: DeliveryRecord): Promise<unknown>;
}

export const deliveryLedgerKey = (account: string) => `reminder-deliveries:${account}`;

/** The port over the desktop's control records. */
export function desktopDeliveryLedger(account: string): DeliveryLedgerPort {
  const key = deliveryLedgerKey(account);
  return {
    read: () => invoke('control_get', { key }),
    write: (record) => invoke('control_set', { key, value: record }),
  };
}

const STATES: ReadonlySet<unknown> = new Set(['claimed', 'submitted', 'failed']);

/** The stored record's entries that are delivery states; anything else counts as unrecorded. */
export function deliveryRecordOf(stored: unknown): DeliveryRecord {
  const record: DeliveryRecord = {};
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return record;
  for (const [identity, state] of Object.entries(stored)) {
    if (STATES.has(state)) record[identity] = state as DeliveryState;
  }
  return record;
}

export async function readDeliveries(port: DeliveryLedgerPort): Promise<DeliveryRecord> {
  return deliveryRecordOf(await port.read());
}

/**
 * Adds `entries` to the stored record. A claim never replaces an outcome already recorded: the
 * document of an earlier sign-in may still hold "claimed" for what was since submitted.
 */
export async function recordDeliveries(
  port: DeliveryLedgerPort,
  entries: DeliveryRecord,
): Promise<void> {
  const record = await readDeliveries(port);
  let changed = false;
  for (const [identity, state] of Object.entries(entries)) {
    const known = record[identity];
    if (known === state || (state === 'claimed' && known !== undefined)) continue;
    record[identity] = state;
    changed = true;
  }
  if (changed) await port.write(record);
}

/** Forgets the failed deliveries, so that they may be claimed again. */
export async function forgetFailedDeliveries(port: DeliveryLedgerPort): Promise<void> {
  const record = await readDeliveries(port);
  const failed = Object.keys(record).filter((identity) => record[identity] === 'failed');
  if (failed.length === 0) return;
  for (const identity of failed) delete record[identity];
  await port.write(record);
}
