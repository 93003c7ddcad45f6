// The recovery draft of one editor, kept on this PC: found when the editor opens (older drafts
// kept with it are offered one after another; a Restore puts what the editor held back among
// them, so that a draft leaves only by a Discard of it or by a save), written 700 ms after the
// first change of a run of typing, then 700 ms after a pause and at least every 2 s while typing
// goes on (at once when the program is asked to end, once the stored draft has been read),
// removed when the editor's values return to their opening state or it is saved. Each draft keeps
// when its text was typed, however often it is written again.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useContent } from '../content-context';
import { registerExitWrite } from '../../store/exit-writes';
import type { SessionDrafts } from '../../store/workspace-contract';
import { ownDraft, recordDrafts, recordValue, type StoredDraft } from './draft-record';

export type { StoredDraft } from './draft-record';

/** How long after a pause, and after the first change of a run of typing, it is written. */
export const DRAFT_SAVE_DELAY_MS = 700;
/** While changes keep coming, they are still written this often. */
export const DRAFT_MAX_WAIT_MS = 2_000;

export type DraftStatus = 'idle' | 'saved' | 'error' | 'conflict';

export interface RecoveryDraft<V> {
  /** The stored draft offered now, until it is restored or dismissed. */
  candidate: StoredDraft<V> | null;
  /** Every draft offered: the candidate first, then those waiting behind it in their order. */
  offers: readonly StoredDraft<V>[];
  /** How many more stored drafts wait behind the candidate, each offered in its turn. */
  waiting: number;
  status: DraftStatus;
  /** What the last failed load, save or remove failed with. */
  failure: unknown;
  /** The first load has ended. */
  ready: boolean;
  /**
   * Answers the candidate's value for the editor to take. What the editor held, when it differs
   * from its opening state, is offered after the drafts still waiting, with when it was typed:
   * a Restore never drops a draft, and restoring in turn shows each one.
   */
  restore(): V | null;
  /** Drops the candidate; what the editor holds and the drafts behind it stay. */
  dismiss(): Promise<void>;
  /** Every draft goes (the values were saved); autosave starts over. */
  discard(): Promise<void>;
  /**
   * Leaving without saving: the editor's own values go, drafts still offered stay as found, and
   * a draft in conflict with another editor is left alone.
   */
  leave(): Promise<void>;
  /** Saved: every draft goes and autosave stops. */
  finish(): Promise<void>;
}

export interface RecoveryDraftOptions<V> {
  /** Read as the values are written: what changes without a render (the caret's place). */
  extra?: () => Partial<V>;
}

const revisionOf = (answer: unknown) => {
  const revision = (answer as { revision?: unknown } | null)?.revision;
  return typeof revision === 'number' ? revision : 0;
};

const isConflict = (error: unknown) =>
  (error instanceof Error ? error.message : String(error)).includes('DRAFT_CONFLICT');

/** A candidate written against another revision of the saved item than the editor's. */
export function isStaleDraft(
  candidate: Pick<StoredDraft<unknown>, 'baseRevision'>,
  baseRevision: number | null,
): boolean {
  return (candidate.baseRevision ?? null) !== baseRevision;
}

interface OnDisk<V> {
  /** The record holds the editor's own values on top. */
  own: boolean;
  /** The offered drafts the record holds. */
  offers: readonly StoredDraft<V>[];
}

/**
 * The draft under `key` of an editor whose unsaved state is `value` (a new object whenever it
 * changes) and differs from its opening state while `dirty`. Without a key (or without the
 * session's draft port) the editor keeps no draft: ready at once, it does nothing.
 */
export function useRecoveryDraft<V extends object>(
  draftKey: string | null,
  baseRevision: number | null,
  value: V,
  dirty: boolean,
  { extra }: RecoveryDraftOptions<V> = {},
): RecoveryDraft<V> {
  const port = useContent().drafts as SessionDrafts | undefined;
  const drafts = draftKey === null ? undefined : port;
  const key = draftKey ?? '';
  const [offers, setOffers] = useState<readonly StoredDraft<V>[]>([]);
  const [status, setStatus] = useState<DraftStatus>('idle');
  const [failure, setFailure] = useState<unknown>(null);
  const [ready, setReady] = useState(!drafts);
  const [stopped, setStopped] = useState(false);
  const known = useRef(0);
  // The offers as the steps between two renders see them, and what the record on disk holds.
  const offered = useRef<readonly StoredDraft<V>[]>([]);
  const onDisk = useRef<OnDisk<V>>({ own: false, offers: [] });
  const chain = useRef<Promise<void>>(Promise.resolve());
  // The load of the stored draft, settled once its answer has been taken (or dropped).
  const loading = useRef<Promise<void>>(Promise.resolve());
  const read = useRef(false);
  const settle = useRef<ReturnType<typeof setTimeout> | null>(null);
  const due = useRef<ReturnType<typeof setTimeout> | null>(null);
  // A run of typing goes on: changes have come with no pause since its first.
  const typing = useRef(false);
  // The editor's own values (JSON, without what `extra` adds) and when they were typed: values
  // written again unchanged (a draft a Restore put in, or values written once more because an
  // offer was answered) keep the time they were typed.
  const typed = useRef<{ as: string; at: string } | null>(null);
  // When the draft a Restore put in was typed, taken with the values at the render that follows.
  const restoredAt = useRef<string | null>(null);
  // A write waits its turn: it takes the values as they stand then, so another is not queued.
  const queued = useRef(false);
  const halted = useRef(false);
  const latest = useRef({ key, baseRevision, value, dirty, ready, extra });
  useLayoutEffect(() => {
    latest.current = { key, baseRevision, value, dirty, ready, extra };
    if (restoredAt.current !== null) {
      typed.current = { as: JSON.stringify(value), at: restoredAt.current };
      restoredAt.current = null;
    }
  });

  /** When `current` was typed: now, unless these are the values last stamped. */
  const typedAtOf = useCallback((current: V) => {
    const as = JSON.stringify(current);
    if (typed.current?.as !== as) typed.current = { as, at: new Date().toISOString() };
    return typed.current.at;
  }, []);

  const halt = useCallback((on: boolean) => {
    halted.current = on;
    setStopped(on);
  }, []);

  const offer = useCallback((next: readonly StoredDraft<V>[]) => {
    offered.current = next;
    setOffers(next);
  }, []);

  const clearTimers = () => {
    if (settle.current !== null) clearTimeout(settle.current);
    if (due.current !== null) clearTimeout(due.current);
    settle.current = null;
    due.current = null;
  };

  const fail = useCallback(
    (error: unknown) => {
      setFailure(error);
      if (isConflict(error)) {
        halt(true);
        setStatus('conflict');
      } else {
        setStatus('error');
      }
    },
    [halt],
  );

  // Saves and removes of one editor run one after another.
  const enqueue = useCallback((step: () => Promise<void>) => {
    const run = chain.current.then(step, step);
    chain.current = run.catch(() => undefined);
    return run;
  }, []);

  /**
   * Brings the record in line with the editor as it stands when its turn comes: its own values
   * (unless `own` is false) over the drafts still offered, those drafts alone, or nothing.
   */
  const bringInLine = useCallback(
    async (port: SessionDrafts, own: boolean) => {
      // Every change so far is written now; a timer still running would only write them again.
      clearTimers();
      const { key: draftKey, baseRevision: base, value: current, dirty: changed } = latest.current;
      const waiting = offered.current;
      if (own && changed) {
        const top = { ...current, ...latest.current.extra?.() };
        const kept = recordValue(top, typedAtOf(current), waiting);
        const saved = await port.save(draftKey, kept, base, known.current);
        known.current = revisionOf(saved) || known.current + 1;
        onDisk.current = { own: true, offers: waiting };
        setStatus('saved');
        return;
      }
      const [first, ...rest] = waiting;
      if (first) {
        if (!onDisk.current.own && onDisk.current.offers === waiting) return;
        const kept = recordValue(first.value, first.updatedAt, rest);
        const saved = await port.save(draftKey, kept, first.baseRevision, known.current);
        known.current = revisionOf(saved) || known.current + 1;
      } else {
        if (known.current === 0) return;
        await port.remove(draftKey, known.current);
        known.current = 0;
      }
      onDisk.current = { own: false, offers: waiting };
      setStatus('idle');
    },
    [typedAtOf],
  );

  const write = useCallback(
    (port: SessionDrafts) => {
      queued.current = true;
      return enqueue(async () => {
        queued.current = false;
        if (!halted.current) await bringInLine(port, true);
      }).catch(fail);
    },
    [enqueue, bringInLine, fail],
  );

  const flush = useCallback(
    (port: SessionDrafts) => {
      clearTimers();
      if (!queued.current) void write(port);
    },
    [write],
  );

  // Another key (or port) is another draft: start over before loading it.
  const [loadedFor, setLoadedFor] = useState({ key, drafts });
  if (loadedFor.key !== key || loadedFor.drafts !== drafts) {
    setLoadedFor({ key, drafts });
    setOffers([]);
    setStatus('idle');
    setStopped(false);
    setReady(!drafts);
  }

  useEffect(() => {
    known.current = 0;
    halted.current = false;
    offered.current = [];
    onDisk.current = { own: false, offers: [] };
    read.current = false;
    typing.current = false;
    typed.current = null;
    restoredAt.current = null;
    if (!drafts) return;
    let live = true;
    loading.current = drafts.load(key).then(
      (found) => {
        if (!live) return;
        const stored = recordDrafts<V>(found) ?? [];
        known.current = stored[0]?.revision ?? 0;
        onDisk.current = { own: false, offers: stored };
        read.current = true;
        offer(stored);
        setReady(true);
      },
      (error: unknown) => {
        if (!live) return;
        halt(true);
        setFailure(error);
        setStatus('error');
        setReady(true);
      },
    );
    return () => {
      live = false;
      clearTimers();
    };
  }, [drafts, key, halt, offer]);

  // Typing is written once it pauses, and while it goes on at least every DRAFT_MAX_WAIT_MS; the
  // first keys of a run are written as soon as a pause would write them, so that a program killed
  // a moment after typing started still keeps them. Values back at their opening state leave the
  // record (or only the offered drafts) at once.
  useEffect(() => {
    if (!drafts || !ready || stopped) return;
    if (!dirty) {
      clearTimers();
      typing.current = false;
      void write(drafts);
      return;
    }
    if (settle.current !== null) clearTimeout(settle.current);
    settle.current = setTimeout(() => {
      typing.current = false;
      flush(drafts);
    }, DRAFT_SAVE_DELAY_MS);
    const wait = typing.current ? DRAFT_MAX_WAIT_MS : DRAFT_SAVE_DELAY_MS;
    due.current ??= setTimeout(() => flush(drafts), wait);
    typing.current = true;
  }, [drafts, ready, stopped, dirty, value, offers, key, baseRevision, write, flush]);

  // The program is ending: what waits for its delay is written now, and the answer waits for it.
  // Text typed before the stored draft was read waits for that read (within the exit's own
  // bound), so that it is written with the stored draft kept beside it instead of not at all.
  useEffect(() => {
    if (!drafts) return;
    return registerExitWrite(async () => {
      let awaited: Promise<void>;
      do {
        awaited = loading.current;
        await awaited;
      } while (awaited !== loading.current);
      if (read.current && !halted.current) flush(drafts);
      await chain.current;
    });
  }, [drafts, flush]);

  const finish = useCallback(async () => {
    halt(true);
    clearTimers();
    await chain.current;
    if (drafts && known.current !== 0) {
      await drafts.remove(latest.current.key, known.current);
      known.current = 0;
    }
    onDisk.current = { own: false, offers: [] };
    offer([]);
  }, [drafts, halt, offer]);

  const discard = useCallback(async () => {
    await finish();
    halt(false);
    setStatus('idle');
  }, [finish, halt]);

  const leave = useCallback(async () => {
    if (halted.current) return;
    halt(true);
    clearTimers();
    await chain.current;
    if (drafts) await enqueue(() => bringInLine(drafts, false));
  }, [drafts, halt, enqueue, bringInLine]);

  const dismiss = useCallback(async () => {
    const before = offered.current;
    if (before.length === 0) return;
    offer(before.slice(1));
    if (!drafts) return;
    try {
      // Even after a conflict, so that the person hears when the draft could not be dropped.
      await enqueue(() => bringInLine(drafts, true));
    } catch (error) {
      offer(before);
      throw error;
    }
  }, [drafts, offer, enqueue, bringInLine]);

  const restore = useCallback(() => {
    const [first, ...rest] = offered.current;
    if (!first) return null;
    const { key: draftKey, value: current, dirty: changed, baseRevision: base } = latest.current;
    // Behind the drafts not shown yet, so that Restore after Restore shows each in turn.
    const held = changed
      ? [ownDraft(draftKey, { ...current, ...latest.current.extra?.() }, base, typedAtOf(current))]
      : [];
    offer([...rest, ...held]);
    restoredAt.current = first.updatedAt;
    return first.value;
  }, [offer, typedAtOf]);

  return {
    candidate: offers[0] ?? null,
    offers,
    waiting: Math.max(0, offers.length - 1),
    status,
    failure,
    ready,
    restore,
    dismiss,
    discard,
    leave,
    finish,
  };
}
