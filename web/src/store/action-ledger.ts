// The assistant and API actions this PC carried out for an account, kept beside its local
// document in a record that signing out leaves in place: signing out erases the document with
// its action receipts, and a conversation opened after signing in again must still show what its
// actions did, and must not carry one out a second time. The record holds identities only
// (operation ids, the kind of action and the id of the item it changed, never titles or content);
// what a kept action shows is read from the workspace as it is now.

import type { Projection } from '../model';
import type { ActionReceipt } from './account-document';
import { invoke } from './bridge';

/** What is kept of one action carried out on this PC. */
export interface KeptAction {
  action: string;
  type: string;
  /** The item the action added, changed or deleted. */
  id: string;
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

const keptOf = (value: unknown): KeptAction | null =>
  isRecord(value) &&
  typeof value.action === 'string' &&
  typeof value.type === 'string' &&
  typeof value.id === 'string'
    ? { action: value.action, type: value.type, id: value.id }
    : null;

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
export function keptActionsOf(receipts: Record<string, ActionReceipt> | undefined): ActionRecord {
  const record: ActionRecord = {};
  for (const [operationId, receipt] of Object.entries(receipts ?? {})) {
    const kept = keptOf(receipt.result);
    if (kept && (receipt.result as Loose).success === true) record[operationId] = kept;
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

/** Whether a kept entry belongs to this action (the same operation id for the same change). */
export function keptFor(action: Loose, kept: KeptAction): boolean {
  return action.action === kept.action && action.type === kept.type;
}
