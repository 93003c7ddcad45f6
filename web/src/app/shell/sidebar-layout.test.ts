// The stored sidebar layout: normalisation, moves, and the store's reads and chained writes.
import { describe, expect, it, vi } from 'vitest';
import {
  SIDEBAR_ITEMS,
  SidebarLayoutStore,
  move,
  normalizeSidebarLayout,
  type SidebarItem,
  type SidebarLayout,
} from './sidebar-layout';

const DEFAULT_ORDER = [...SIDEBAR_ITEMS];

interface Pending<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

function pending<T>(): Pending<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** A storage whose every read and write waits until the test settles it. */
function manualStorage() {
  const reads: Pending<unknown>[] = [];
  const writes: (Pending<unknown> & { value: SidebarLayout })[] = [];
  return {
    reads,
    writes,
    read: vi.fn(() => {
      const next = pending<unknown>();
      reads.push(next);
      return next.promise;
    }),
    write: vi.fn((value: SidebarLayout) => {
      const next = { ...pending<unknown>(), value };
      writes.push(next);
      return next.promise;
    }),
  };
}

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

const layoutWith = (order: SidebarItem[], hidden: SidebarItem[] = []): SidebarLayout => ({
  version: 1,
  order,
  hidden,
});

describe('normalizeSidebarLayout', () => {
  const defaults = layoutWith(DEFAULT_ORDER);
  it.each<[string, unknown, SidebarLayout]>([
    ['nothing stored', null, defaults],
    ['not an object', 'tasks,notes', defaults],
    ['an array', ['tasks'], defaults],
    ['version 2', { version: 2, order: ['chat'], hidden: ['notes'] }, defaults],
    ['no version', { order: ['chat'], hidden: [] }, defaults],
    [
      'an unknown id, a duplicate and missing ids',
      { version: 1, order: ['chat', 'calendar', 'tasks', 'chat'], hidden: [] },
      layoutWith(['chat', 'tasks', 'dashboard', 'notes', 'documents', 'routines', 'reminders']),
    ],
    [
      'hidden with unknown and repeated ids',
      { version: 1, order: DEFAULT_ORDER, hidden: ['notes', 'x', 'notes', 4] },
      layoutWith(DEFAULT_ORDER, ['notes']),
    ],
    [
      'hidden not an array, order not an array',
      { version: 1, order: 'chat', hidden: 'notes' },
      defaults,
    ],
  ])('%s', (_case, stored, expected) => {
    expect(normalizeSidebarLayout(stored)).toEqual(expected);
  });
});

describe('move', () => {
  const order: SidebarItem[] = ['dashboard', 'notes', 'tasks', 'chat'];
  it.each<[string, SidebarItem, SidebarItem | null, SidebarItem[]]>([
    ['in front of another item', 'chat', 'notes', ['dashboard', 'chat', 'notes', 'tasks']],
    [
      'down in front of a later item',
      'dashboard',
      'tasks',
      ['notes', 'dashboard', 'tasks', 'chat'],
    ],
    ['to the end', 'notes', null, ['dashboard', 'tasks', 'chat', 'notes']],
    ['in front of itself', 'tasks', 'tasks', order],
    ['an item not in the order', 'routines', 'notes', order],
    ['in front of an item not in the order', 'notes', 'routines', order],
  ])('%s', (_case, item, before, expected) => {
    expect(move(order, item, before)).toEqual(expected);
  });
});

describe('SidebarLayoutStore', () => {
  it('is ready at once without storage and keeps saved layouts in memory', () => {
    const store = new SidebarLayoutStore();
    store.bind(null);
    expect(store.getSnapshot()).toMatchObject({ ready: true, error: '' });
    store.save(layoutWith(DEFAULT_ORDER, ['chat']));
    expect(store.getSnapshot().layout.hidden).toEqual(['chat']);
  });

  it('writes two quick saves in order; only the latest outcome sets the error', async () => {
    const storage = manualStorage();
    const store = new SidebarLayoutStore(storage);
    store.bind(storage);
    storage.reads[0].resolve({ version: 1, order: DEFAULT_ORDER, hidden: [] });
    await settle();
    expect(store.getSnapshot().ready).toBe(true);

    const first = layoutWith(move(DEFAULT_ORDER, 'chat', 'dashboard'));
    const second = layoutWith(move(first.order, 'tasks', 'dashboard'));
    store.save(first);
    store.save(second);
    // Shown at once, written one after another.
    expect(store.getSnapshot().layout).toEqual(second);
    await settle();
    expect(storage.writes.map((write) => write.value)).toEqual([first]);

    storage.writes[0].reject(new Error('DISK_FULL'));
    await settle();
    expect(storage.writes.map((write) => write.value)).toEqual([first, second]);
    // The first layout is no longer the one shown: its failure says nothing.
    expect(store.getSnapshot().error).toBe('');

    storage.writes[1].reject(new Error('DISK_FULL'));
    await settle();
    expect(store.getSnapshot().error).toBe('write');

    // Retry writes the shown layout again and clears the mark when it lands.
    store.retry();
    await settle();
    expect(storage.writes[2].value).toEqual(second);
    storage.writes[2].resolve(undefined);
    await settle();
    expect(store.getSnapshot()).toMatchObject({ error: '', layout: second });
  });

  it('a success of an older write does not clear the error of a newer one', async () => {
    const storage = manualStorage();
    const store = new SidebarLayoutStore(storage);
    store.bind(storage);
    storage.reads[0].resolve(null);
    await settle();
    store.save(layoutWith(DEFAULT_ORDER, ['notes']));
    store.save(layoutWith(DEFAULT_ORDER, ['notes', 'chat']));
    await settle();
    storage.writes[0].resolve(undefined);
    await settle();
    storage.writes[1].reject(new Error('NO'));
    await settle();
    expect(store.getSnapshot().error).toBe('write');
  });

  it('after a failed read refuses changes until a retry reads successfully', async () => {
    const storage = manualStorage();
    const store = new SidebarLayoutStore(storage);
    store.bind(storage);
    storage.reads[0].reject(new Error('LOCKED'));
    await settle();
    expect(store.getSnapshot()).toMatchObject({
      ready: false,
      error: 'read',
      layout: layoutWith(DEFAULT_ORDER),
    });

    store.save(layoutWith(DEFAULT_ORDER, ['tasks']));
    expect(store.getSnapshot().layout.hidden).toEqual([]);
    await settle();
    expect(storage.write).not.toHaveBeenCalled();

    store.retry();
    expect(store.getSnapshot().error).toBe('');
    storage.reads[1].resolve({ version: 1, order: ['chat'], hidden: ['notes'] });
    await settle();
    expect(store.getSnapshot()).toMatchObject({ ready: true, error: '' });
    expect(store.getSnapshot().layout.order[0]).toBe('chat');
  });

  it('drops a read that lands after the store moved to another storage or was released', async () => {
    const first = manualStorage();
    const second = manualStorage();
    const store = new SidebarLayoutStore(first);
    store.bind(first);
    store.bind(second);
    first.reads[0].resolve({ version: 1, order: ['chat'], hidden: [] });
    await settle();
    expect(store.getSnapshot()).toMatchObject({ storage: second, ready: false });

    // A save rendered against the old storage is ignored too.
    second.reads[0].resolve(null);
    await settle();
    store.save(layoutWith(DEFAULT_ORDER, ['chat']), first);
    expect(store.getSnapshot().layout.hidden).toEqual([]);

    store.release();
    store.bind(first);
    store.release();
    first.reads[1].resolve({ version: 1, order: ['chat'], hidden: [] });
    await settle();
    expect(store.getSnapshot().ready).toBe(false);
  });
});
