// A long pull written in groups of pages: whenever the process dies between two writes, the
// stored cursor matches exactly the events merged, and a new process goes on from there.

import { describe, expect, it } from 'vitest';
import type { AccountDocumentPort, LocalAccountDocument } from './account-document';
import { LocalRepository } from './repository';
import { PULL_PAGES_PER_WRITE, SyncEngine, type SyncEngineTransport } from './sync';
import { DEVICE, USER, idOf, serverTask } from './test-support';

const PAGES = 25;
const PER_PAGE = 3;

// Event s updates task s % 7 to revision s, so later pages overwrite earlier ones.
const event = (sequence: number) => ({
  sequence: String(sequence),
  snapshots: [
    serverTask(idOf(1 + (sequence % 7)), { revision: sequence, title: `At ${sequence}` }),
  ],
});

function feed(): SyncEngineTransport {
  const last = PAGES * PER_PAGE;
  return {
    push: async () => null,
    pull: async (body) => {
      const cursor = Number((body as { cursor: string }).cursor);
      const events = [];
      for (let s = cursor + 1; s <= Math.min(last, cursor + PER_PAGE); s += 1)
        events.push(event(s));
      const next = cursor + events.length;
      return { events, nextCursor: String(next), watermark: String(last), hasMore: next < last };
    },
  };
}

/** The canonical state that exactly the events up to the cursor make. */
function canonicalAt(cursor: number) {
  const byId = new Map<string, unknown>();
  for (let s = 1; s <= cursor; s += 1) {
    const [snapshot] = event(s).snapshots;
    byId.set(snapshot.entity.id, snapshot);
  }
  return [...byId.values()];
}

/** A document row that dies (refuses every call) after a number of writes. */
class DyingStore {
  text: string | null = null;
  generation = 0;
  writes = 0;
  cursors: number[] = [];

  constructor(private readonly lifetime: number) {}

  port(): AccountDocumentPort {
    const alive = () => {
      if (this.writes >= this.lifetime) throw 'KILLED';
    };
    return {
      read: async () => {
        alive();
        return this.text === null ? null : JSON.parse(this.text);
      },
      write: async (document: LocalAccountDocument, expected: number) => {
        alive();
        if (this.generation !== expected) throw 'STORAGE_BUSY';
        this.text = JSON.stringify(document);
        this.generation = document.generation;
        this.writes += 1;
        const cursor = Number(document.cursor);
        this.cursors.push(cursor);
        // Every write holds exactly the events up to its cursor: none lost, none twice.
        expect(document.canonical).toEqual(canonicalAt(cursor));
        return null;
      },
      erase: async () => null,
    };
  }
}

describe('a pull written in groups of pages', () => {
  it('writes ten pages at a time and the last page at once', async () => {
    const store = new DyingStore(Infinity);
    await new SyncEngine(new LocalRepository(store.port(), USER, DEVICE), feed()).pull();
    const step = PULL_PAGES_PER_WRITE * PER_PAGE;
    expect(store.cursors).toEqual([step, 2 * step, PAGES * PER_PAGE]);
  });

  it.each([0, 1, 2])('loses nothing when the process dies after write %i', async (lifetime) => {
    const store = new DyingStore(lifetime);
    const first = new SyncEngine(new LocalRepository(store.port(), USER, DEVICE), feed());
    await expect(first.pull()).rejects.toBe('KILLED');
    const stored = JSON.parse(store.text ?? '{"cursor":"0"}') as LocalAccountDocument;
    expect(store.cursors.at(-1) ?? 0).toBe(Number(stored.cursor));

    // A new process on the same row starts from the stored cursor and finishes the feed.
    const revived = Object.assign(new DyingStore(Infinity), {
      text: store.text,
      generation: store.generation,
    });
    const requested: string[] = [];
    const transport = feed();
    const second = new SyncEngine(new LocalRepository(revived.port(), USER, DEVICE), {
      ...transport,
      pull: (body) => {
        requested.push((body as { cursor: string }).cursor);
        return transport.pull(body);
      },
    });
    await second.pull();
    expect(requested[0]).toBe(stored.cursor);
    const done = JSON.parse(revived.text!) as LocalAccountDocument;
    expect(done.cursor).toBe(String(PAGES * PER_PAGE));
    expect(done.canonical).toEqual(canonicalAt(PAGES * PER_PAGE));
  });
});
