// The assistant and API actions this PC carried out for an account, kept beside its local
// document in a record that signing out leaves in place: signing out erases the document with
// its action receipts, and a conversation opened after signing in again must still show what its
// actions did, and must not carry one out a second time. The record holds identities only
// (operation ids, the kind of action, the id of the item it changed and a digest of the action,
// never titles or content); what a kept action shows is read from the workspace as it is now.

import type { Projection } from '../model';
import type { ActionReceipt } from './account-document';
import { invoke } from './bridge';

/** What is kept of one action carried out on this PC. */
export interface KeptAction {
  action: string;
  type: string;
  /** The item the action added, changed or deleted. */
  id: string;
  /**
   * SHA-256 of the action's receipt payload (its canonical JSON text), as lower-case hex. Entries
   * kept by earlier versions have none.
   */
  digest?: string;
}

export type ActionRecord = Record<string, KeptAction>;

/** Where an account's action record is kept. */
export interface ActionLedgerPort {
  read(): Promise<unknown>;
  write(record: ActionRecord): Promise<unknown>;
}

export const actionLedgerKey = (account: string) => `action-receipts:${account}`;

/** The port over the desktop's control records. */
export function desktopActionLedger(account: string): ActionLedgerPort {
  const key = actionLedgerKey(account);
  return {
    read: () => invoke('control_get', { key }),
    write: (record) => invoke('control_set', { key, value: record }),
  };
}

type Loose = Record<string, unknown>;

const isRecord = (value: unknown): value is Loose =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

const keptOf = (value: unknown): KeptAction | null => {
  if (
    !isRecord(value) ||
    typeof value.action !== 'string' ||
    typeof value.type !== 'string' ||
    typeof value.id !== 'string'
  ) {
    return null;
  }
  const kept: KeptAction = { action: value.action, type: value.type, id: value.id };
  if (typeof value.digest === 'string') kept.digest = value.digest;
  return kept;
};

/** The digest a kept entry holds of a receipt's payload. */
export async function payloadDigest(payload: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(payload));
  return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** The stored record's well-formed entries; anything else counts as unrecorded. */
export function actionRecordOf(stored: unknown): ActionRecord {
  const record: ActionRecord = {};
  if (!isRecord(stored)) return record;
  for (const [operationId, entry] of Object.entries(stored)) {
    const kept = keptOf(entry);
    if (kept) record[operationId] = kept;
  }
  return record;
}

/** What the record keeps of a document's receipts: those of actions that changed an item. */
export async function keptActionsOf(
  receipts: Record<string, ActionReceipt> | undefined,
): Promise<ActionRecord> {
  const record: ActionRecord = {};
  for (const [operationId, receipt] of Object.entries(receipts ?? {})) {
    const kept = keptOf(receipt.result);
    if (!kept || (receipt.result as Loose).success !== true) continue;
    record[operationId] = { ...kept, digest: await payloadDigest(receipt.payload) };
  }
  return record;
}

/** Adds `entries` to the stored record; an action already recorded keeps its entry. */
export async function recordActions(port: ActionLedgerPort, entries: ActionRecord): Promise<void> {
  const record = actionRecordOf(await port.read());
  let changed = false;
  for (const [operationId, kept] of Object.entries(entries)) {
    if (record[operationId]) continue;
    record[operationId] = kept;
    changed = true;
  }
  if (changed) await port.write(record);
}

const COLLECTIONS: Record<string, keyof Projection> = {
  task: 'tasks',
  routine: 'routines',
  note: 'notes',
  document: 'documents',
  reminder: 'reminderEntries',
};

/**
 * The result of a kept action, as its receipt would answer it: the action with the item it
 * changed as the workspace holds it now. An item this PC does not hold (not synced back yet)
 * shows as the action described it.
 */
export function keptResult(action: Loose, kept: KeptAction, projection: Projection): Loose {
  const collection = COLLECTIONS[kept.type];
  const items = (collection ? projection[collection] : undefined) as Loose[] | undefined;
  const item = items?.find((candidate) => candidate.id === kept.id);
  const data = item ?? (isRecord(action.data) ? action.data : null);
  return { ...action, id: kept.id, data: structuredClone(data), success: true, saved: true };
}

/**
 * Whether a kept entry belongs to this action (`payload` its canonical JSON text), as a receipt
 * would tell it: the same payload. An entry kept without a digest can only tell the kind of
 * action and the item it changed, so it answers an action of that kind on that item (for an add,
 * whose item id comes from the operation id, any add of that type); refusing it outright would
 * turn every action confirmed before such an entry was written into an unconfirmed one.
 */
export async function keptFor(payload: string, action: Loose, kept: KeptAction): Promise<boolean> {
  if (kept.digest !== undefined) return kept.digest === (await payloadDigest(payload));
  return (
    action.action === kept.action &&
    action.type === kept.type &&
    (action.action === 'add' || action.id === kept.id)
  );
}
