// The local account document: its layout, the port through which it is stored, the upgrade of
// documents written by older versions of the interface, and the projection rebuild.

import {
  applyCommand,
  collectionFor,
  COLLECTION_BY_KIND,
  ENTITY_KINDS,
  ENTITY_SCHEMAS,
  EntitySnapshot,
  Id,
  QueuedOperation,
  Timestamp,
  toListNames,
  type Projection,
} from '../model';
import { invoke } from './bridge';
import { desktopActionLedger, type ActionLedgerPort } from './action-ledger';
import { desktopDeliveryLedger, type DeliveryLedgerPort } from './delivery-ledger';
import { storedGeneration, writingDocument } from './generation-answers';

export const DOCUMENT_VERSION = 11;

export type OutboxStatus = 'pending' | 'acknowledged' | 'failed';
export type DeliveryState = 'claimed' | 'submitted' | 'failed';

export interface OutboxEntry {
  operation: QueuedOperation;
  at: string;
  status: OutboxStatus;
  code?: string;
  automaticRetryOf?: string;
}

export interface ActionReceipt {
  payload: string;
  result: unknown;
}

export interface LocalAccountDocument {
  version: number;
  generation: number;
  userId: string;
  deviceId: string;
  projection: Projection;
  canonical: EntitySnapshot[];
  queue: OutboxEntry[];
  sequence: number;
  cursor: string;
  deliveries: Record<string, DeliveryState>;
  actionReceipts?: Record<string, ActionReceipt>;
}

/** The repository's access to the stored document of one account. */
export interface AccountDocumentPort {
  read(): Promise<unknown>;
  write(document: LocalAccountDocument, expected: number): Promise<unknown>;
  erase(): Promise<unknown>;
  /** The account's delivery record that outlives `erase`; without it, only the document's. */
  deliveries?: DeliveryLedgerPort;
  /** The account's record of actions carried out, which outlives `erase`. */
  actions?: ActionLedgerPort;
  /**
   * The stored generation (null when nothing is stored), without the document. A port that
   * cannot tell leaves it out, and every read moves the whole document.
   */
  storedGeneration?(): Promise<unknown>;
}

/** The port over the desktop's document commands. */
export function desktopDocumentPort(account: string): AccountDocumentPort {
  return {
    read: () => invoke('local_read', { account }),
    storedGeneration: () => storedGeneration(account),
    write: (document, expected) =>
      writingDocument(account, () => invoke('local_write', { account, document, expected })),
    erase: () => writingDocument(account, () => invoke('local_erase', { account })),
    deliveries: desktopDeliveryLedger(account),
    actions: desktopActionLedger(account),
  };
}

export function fail(code: string): never {
  throw new Error(code);
}

export function emptyProjection(): Projection {
  return {
    tasks: [],
    lists: [],
    tags: [],
    reminders: [],
    routines: [],
    notes: [],
    noteGroups: [],
    documents: [],
    documentGroups: [],
  };
}

export function newDocument(userId: string, deviceId: string): LocalAccountDocument {
  return {
    version: DOCUMENT_VERSION,
    generation: 0,
    userId,
    deviceId,
    projection: emptyProjection(),
    canonical: [],
    queue: [],
    sequence: 0,
    cursor: '0',
    deliveries: {},
  };
}

type Loose = Record<string, unknown>;

function projectionOf(document: Loose): Loose {
  if (document.projection === null || typeof document.projection !== 'object') {
    document.projection = {};
  }
  return document.projection as Loose;
}

function ensureArrays(document: Loose, names: string[]): void {
  const projection = projectionOf(document);
  for (const name of names) {
    if (!Array.isArray(projection[name])) projection[name] = [];
  }
}

// Each step lifts a document by one version. Most reset the cursor so that the next pull
// fetches the whole feed again and fills in what the older layout could not hold.
const MIGRATIONS: Record<number, (document: Loose) => void> = {
  1: (document) => {
    document.projection = toListNames(document.projection);
    document.canonical = toListNames(document.canonical);
  },
  2: () => undefined,
  3: (document) => {
    document.cursor = '0';
    ensureArrays(document, ['notes', 'noteGroups']);
  },
  4: (document) => {
    document.cursor = '0';
    ensureArrays(document, ['documents', 'documentGroups']);
  },
  5: (document) => {
    document.cursor = '0';
    const lists = projectionOf(document).lists;
    for (const list of Array.isArray(lists) ? lists : []) {
      if (list && typeof list === 'object' && !Object.hasOwn(list, 'color')) {
        (list as Loose).color = null;
      }
    }
  },
  6: (document) => {
    document.cursor = '0';
    ensureArrays(document, ['reminderEntries']);
  },
  7: (document) => {
    document.cursor = '0';
    ensureArrays(document, ['reminderGroups']);
  },
  8: (document) => {
    document.cursor = '0';
    if (Array.isArray(document.canonical)) {
      document.canonical = document.canonical.filter((snapshot: Loose | null) => {
        const entity = snapshot?.entity as Loose | undefined;
        return !(
          snapshot?.kind === 'reminderEntry' &&
          entity?.deletedAt !== null &&
          entity?.deletedAt !== undefined
        );
      });
    }
  },
  9: (document) => {
    document.cursor = '0';
  },
  10: (document) => {
    document.actionReceipts = {};
  },
};

/** Lifts a stored document to the current layout in place; answers whether anything ran. */
export function migrateDocument(document: Loose): boolean {
  let version = document.version;
  if (typeof version !== 'number' || !Number.isInteger(version) || version < 1) return false;
  let migrated = false;
  while ((version as number) < DOCUMENT_VERSION) {
    MIGRATIONS[version as number](document);
    version = (version as number) + 1;
    document.version = version;
    migrated = true;
  }
  return migrated;
}

function jsonEqual(a: unknown, b: unknown, ordered: boolean): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!jsonEqual(a[i], b[i], ordered)) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const left = Object.keys(a);
  const right = Object.keys(b);
  if (left.length !== right.length) return false;
  for (let i = 0; i < left.length; i += 1) {
    const key = left[i];
    if (right[i] !== key && (ordered || !Object.hasOwn(b, key))) return false;
    if (!jsonEqual((a as Loose)[key], (b as Loose)[key], ordered)) return false;
  }
  return true;
}

/** Deep equality of two parsed JSON values. */
export function sameJson(a: unknown, b: unknown): boolean {
  return jsonEqual(a, b, false);
}

/**
 * Whether two parsed JSON values would be written as the same JSON text: deep equality with
 * members in the same order.
 */
export function sameJsonText(a: unknown, b: unknown): boolean {
  return jsonEqual(a, b, true);
}

/**
 * The records of documents that one repository has already checked, by object identity. Only
 * code that never edits a checked record in place may rely on it: a record that passed stays
 * valid as long as it is the same object, so a later check of the same document passes it over.
 */
export class CheckedRecords {
  private readonly entities = new WeakMap<object, string>();
  private readonly snapshots = new WeakMap<object, object>();
  private readonly entries = new WeakMap<
    object,
    { operation: object; at: string; retry?: string }
  >();

  kindOf(entity: unknown): string | undefined {
    return typeof entity === 'object' && entity !== null ? this.entities.get(entity) : undefined;
  }

  markEntity(entity: object, kind: string): void {
    this.entities.set(entity, kind);
  }

  hasSnapshot(snapshot: EntitySnapshot): boolean {
    return (
      this.snapshots.get(snapshot) === snapshot.entity &&
      this.entities.get(snapshot.entity) === snapshot.kind
    );
  }

  markSnapshot(snapshot: EntitySnapshot): void {
    this.snapshots.set(snapshot, snapshot.entity);
    this.entities.set(snapshot.entity, snapshot.kind);
  }

  hasEntry(entry: OutboxEntry): boolean {
    const seen = this.entries.get(entry);
    return (
      seen !== undefined &&
      seen.operation === entry.operation &&
      seen.at === entry.at &&
      seen.retry === entry.automaticRetryOf
    );
  }

  markEntry(entry: OutboxEntry): void {
    this.entries.set(entry, {
      operation: entry.operation,
      at: entry.at,
      retry: entry.automaticRetryOf,
    });
  }
}

/**
 * Checks every entity, snapshot and queue entry; throws the schema library's error. With the
 * records already checked, only the others are checked again, in the same order, so the first
 * failure is the one a full check would report.
 */
export function validateDocument(
  document: LocalAccountDocument,
  userId: string,
  checked?: CheckedRecords,
): void {
  if (!Array.isArray(document.canonical) || !Array.isArray(document.queue)) {
    fail('SCHEMA_UNSUPPORTED');
  }
  for (const snapshot of document.canonical) {
    if (checked?.hasSnapshot(snapshot)) continue;
    if (EntitySnapshot.parse(snapshot).entity.userId !== userId) fail('ACCOUNT_MISMATCH');
    checked?.markSnapshot(snapshot);
  }
  let synced: Map<string, EntitySnapshot> | undefined;
  const projection = document.projection as unknown as Loose;
  for (const kind of ENTITY_KINDS) {
    const entities = projection[COLLECTION_BY_KIND[kind]];
    if (entities === undefined) continue;
    if (!Array.isArray(entities)) fail('SCHEMA_UNSUPPORTED');
    for (const entity of entities as { id?: unknown }[]) {
      if (checked && checked.kindOf(entity) === kind) continue;
      // Most of the projection repeats the synced state, checked just above.
      synced ??= new Map(document.canonical.map((snapshot) => [snapshot.entity.id, snapshot]));
      const same = typeof entity?.id === 'string' ? synced.get(entity.id) : undefined;
      if (!same || same.kind !== kind || !sameJson(same.entity, entity)) {
        const valid = ENTITY_SCHEMAS[kind].parse(entity);
        if (valid.userId !== userId) fail('ACCOUNT_MISMATCH');
      }
      checked?.markEntity(entity, kind);
    }
  }
  for (const entry of document.queue) {
    if (checked?.hasEntry(entry)) continue;
    QueuedOperation.parse(entry.operation);
    Timestamp.parse(entry.at);
    if (entry.automaticRetryOf !== undefined) Id.parse(entry.automaticRetryOf);
    checked?.markEntry(entry);
  }
}

/** The projection as the canonical state with every outstanding entry applied on top. */
export function rebuild(document: LocalAccountDocument): void {
  const projection = emptyProjection();
  for (const snapshot of document.canonical) {
    (collectionFor(projection, snapshot.kind) as unknown[]).push(snapshot.entity);
  }
  for (const entry of document.queue) {
    if (entry.status === 'acknowledged') continue;
    try {
      applyCommand(projection, entry.operation.command, document.userId, entry.at);
    } catch (error) {
      entry.status = 'failed';
      entry.code = error instanceof Error && error.message ? error.message : 'SYNC_CONFLICT';
    }
  }
  document.projection = projection;
}

/** Revision of every entity of the projection by id. */
export function revisionsById(projection: Projection): Map<string, number> {
  const revisions = new Map<string, number>();
  for (const kind of ENTITY_KINDS) {
    const entities = (projection as unknown as Loose)[COLLECTION_BY_KIND[kind]];
    if (!Array.isArray(entities)) continue;
    for (const entity of entities as { id: string; revision: number }[]) {
      if (!revisions.has(entity.id)) revisions.set(entity.id, entity.revision);
    }
  }
  return revisions;
}
