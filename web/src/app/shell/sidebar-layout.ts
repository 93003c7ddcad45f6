// The sidebar's stored layout (order and hidden tabs per account) and the store that reads and
// writes it through the controller's control slot.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';

export const SIDEBAR_ITEMS = [
  'dashboard',
  'notes',
  'documents',
  'tasks',
  'routines',
  'reminders',
  'chat',
] as const;

export type SidebarItem = (typeof SIDEBAR_ITEMS)[number];

export interface SidebarLayout {
  version: 1;
  order: SidebarItem[];
  hidden: SidebarItem[];
}

export type SidebarLayoutError = '' | 'read' | 'write';

/** The controller's `sidebarLayout` slot, or anything that reads and writes like it. */
export interface SidebarLayoutStorage {
  read(): Promise<unknown>;
  write(value: SidebarLayout): Promise<unknown>;
}

export function isSidebarItem(value: unknown): value is SidebarItem {
  return typeof value === 'string' && (SIDEBAR_ITEMS as readonly string[]).includes(value);
}

export function defaultSidebarLayout(): SidebarLayout {
  return { version: 1, order: [...SIDEBAR_ITEMS], hidden: [] };
}

function knownIds(value: unknown): SidebarItem[] {
  if (!Array.isArray(value)) return [];
  const ids: SidebarItem[] = [];
  for (const id of value) if (isSidebarItem(id) && !ids.includes(id)) ids.push(id);
  return ids;
}

/** Any stored value as a complete layout: known ids in stored order, then the missing defaults. */
export function normalizeSidebarLayout(value: unknown): SidebarLayout {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return defaultSidebarLayout();
  }
  const stored = value as { version?: unknown; order?: unknown; hidden?: unknown };
  if (stored.version !== 1) return defaultSidebarLayout();
  const order = knownIds(stored.order);
  for (const id of SIDEBAR_ITEMS) if (!order.includes(id)) order.push(id);
  return { version: 1, order, hidden: knownIds(stored.hidden) };
}

/**
 * The order with `item` taken out and put in front of `before` (at the end when `before` is
 * null); the same order when the item is `before` or either is not in it.
 */
export function move(
  order: readonly SidebarItem[],
  item: SidebarItem,
  before: SidebarItem | null,
): SidebarItem[] {
  if (item === before || !order.includes(item)) return [...order];
  if (before !== null && !order.includes(before)) return [...order];
  const rest = order.filter((id) => id !== item);
  const at = before === null ? rest.length : rest.indexOf(before);
  rest.splice(at, 0, item);
  return rest;
}

export function sameOrder(a: readonly SidebarItem[], b: readonly SidebarItem[]): boolean {
  return a.length === b.length && a.every((id, index) => id === b[index]);
}

export interface SidebarLayoutSnapshot {
  storage: SidebarLayoutStorage | null;
  layout: SidebarLayout;
  ready: boolean;
  error: SidebarLayoutError;
}

function startingSnapshot(storage: SidebarLayoutStorage | null): SidebarLayoutSnapshot {
  return { storage, layout: defaultSidebarLayout(), ready: storage === null, error: '' };
}

/**
 * One account's layout: read when bound to a storage, shown at once when saved, written one
 * write after another. Every outcome checks that the store has not moved on meanwhile.
 */
export class SidebarLayoutStore {
  private snapshot: SidebarLayoutSnapshot;
  private readonly listeners = new Set<() => void>();
  // Bumped by bind and release: answers of an earlier binding are dropped.
  private binding = 0;
  private bound = false;
  // Bumped by every read started: only the latest read may land.
  private reads = 0;
  // Bumped by every layout shown: a write's outcome counts only for the latest layout.
  private changes = 0;
  private writes: Promise<unknown> = Promise.resolve();

  constructor(storage: SidebarLayoutStorage | null = null) {
    this.snapshot = startingSnapshot(storage);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): SidebarLayoutSnapshot => this.snapshot;

  private update(next: Partial<SidebarLayoutSnapshot>) {
    this.snapshot = { ...this.snapshot, ...next };
    for (const listener of [...this.listeners]) listener();
  }

  /** Starts over with `storage` (null: none, ready at once with the default layout). */
  bind(storage: SidebarLayoutStorage | null): void {
    this.binding += 1;
    this.bound = true;
    this.changes += 1;
    this.writes = Promise.resolve();
    const current = this.snapshot;
    const fresh = startingSnapshot(storage);
    const unchanged =
      current.storage === storage &&
      current.ready === fresh.ready &&
      current.error === '' &&
      sameOrder(current.layout.order, fresh.layout.order) &&
      current.layout.hidden.length === 0;
    if (!unchanged) this.update(fresh);
    if (storage) this.read();
  }

  /** Stops every pending answer from landing; the store is unmounted or rebound next. */
  release(): void {
    this.binding += 1;
    this.bound = false;
  }

  private read(): void {
    const storage = this.snapshot.storage;
    if (!storage) return;
    const binding = this.binding;
    const mine = ++this.reads;
    const current = () => this.bound && binding === this.binding && mine === this.reads;
    let answer: Promise<unknown>;
    try {
      answer = Promise.resolve(storage.read());
    } catch (failure) {
      answer = Promise.reject(failure);
    }
    answer.then(
      (stored) => {
        if (current())
          this.update({ layout: normalizeSidebarLayout(stored), ready: true, error: '' });
      },
      () => {
        if (current()) this.update({ layout: defaultSidebarLayout(), ready: false, error: 'read' });
      },
    );
  }

  /**
   * Shows `layout` at once and queues its write; ignored unless ready and still bound to
   * `expected` (the storage the caller rendered with).
   */
  save(layout: SidebarLayout, expected: SidebarLayoutStorage | null = this.snapshot.storage): void {
    const { ready, storage } = this.snapshot;
    if (!this.bound || !ready || storage !== expected) return;
    const mark = ++this.changes;
    const binding = this.binding;
    this.update({ layout });
    if (!storage) return;
    const latest = () => this.bound && binding === this.binding && mark === this.changes;
    this.writes = this.writes
      .catch(() => undefined)
      .then(() => storage.write(layout))
      .then(
        () => {
          if (latest()) this.update({ error: '' });
        },
        () => {
          if (latest()) this.update({ error: 'write' });
        },
      );
  }

  /** After a read error reads again; otherwise writes the shown layout again. */
  retry(): void {
    if (!this.bound) return;
    if (this.snapshot.error === 'read') {
      this.update({ error: '' });
      this.read();
      return;
    }
    this.save(this.snapshot.layout);
  }
}

export interface SidebarLayoutState {
  layout: SidebarLayout;
  ready: boolean;
  error: SidebarLayoutError;
  save: (layout: SidebarLayout) => void;
  retry: () => void;
}

/** The layout store of the given storage, read at mount and whenever the storage changes. */
export function useSidebarLayout(storage?: SidebarLayoutStorage | null): SidebarLayoutState {
  const slot = storage ?? null;
  const [store] = useState(() => new SidebarLayoutStore(slot));
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  useEffect(() => {
    store.bind(slot);
    return () => store.release();
  }, [store, slot]);
  const save = useCallback((layout: SidebarLayout) => store.save(layout, slot), [store, slot]);
  const retry = useCallback(() => store.retry(), [store]);
  // Until the effect has rebound the store, a new storage shows its starting state.
  const shown = useMemo(
    () => (snapshot.storage === slot ? snapshot : startingSnapshot(slot)),
    [snapshot, slot],
  );
  return { layout: shown.layout, ready: shown.ready, error: shown.error, save, retry };
}
