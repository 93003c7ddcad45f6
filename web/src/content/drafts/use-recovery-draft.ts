// The recovery draft of one editor, kept on this PC: found when the editor opens, written 700 ms
// after the last change (at once when the program is asked to end), removed when the editor's
// values return to their opening state or it is saved.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useContent } from '../content-context';
import { registerExitWrite } from '../../store/exit-writes';
import type { SessionDrafts } from '../../store/workspace-contract';

export const DRAFT_SAVE_DELAY_MS = 700;

export interface StoredDraft<V> {
  key: string;
  revision: number;
  baseRevision: number | null;
  updatedAt: string;
  value: V;
}

export type DraftStatus = 'idle' | 'saved' | 'error' | 'conflict';

export interface RecoveryDraft<V> {
  /** A stored draft found on opening, until it is restored or discarded. */
  candidate: StoredDraft<V> | null;
  status: DraftStatus;
  /** What the last failed load, save or remove failed with. */
  failure: unknown;
  /** The first load has ended. */
  ready: boolean;
  /** Drops the candidate and answers its value; autosave continues that draft. */
  restore(): V | null;
  discard(): Promise<void>;
  finish(): Promise<void>;
}

function asRecord<V>(value: unknown): StoredDraft<V> | null {
  if (value === null || typeof value !== 'object') return null;
  const record = value as Partial<StoredDraft<V>>;
  if (
    typeof record.revision !== 'number' ||
    record.value === null ||
    typeof record.value !== 'object'
  )
    return null;
  return record as StoredDraft<V>;
}

const revisionOf = (value: unknown) => asRecord(value)?.revision ?? 0;

const isConflict = (error: unknown) =>
  (error instanceof Error ? error.message : String(error)).includes('DRAFT_CONFLICT');

/** A candidate written against another revision of the saved item than the editor's. */
export function isStaleDraft(
  candidate: Pick<StoredDraft<unknown>, 'baseRevision'>,
  baseRevision: number | null,
): boolean {
  return (candidate.baseRevision ?? null) !== baseRevision;
}

/**
 * The draft under `key` of an editor whose unsaved state is `value` (a new object whenever it
 * changes) and differs from its opening state while `dirty`.
 */
export function useRecoveryDraft<V extends object>(
  key: string,
  baseRevision: number | null,
  value: V,
  dirty: boolean,
): RecoveryDraft<V> {
  const drafts = useContent().drafts as SessionDrafts | undefined;
  const [candidate, setCandidate] = useState<StoredDraft<V> | null>(null);
  const [status, setStatus] = useState<DraftStatus>('idle');
  const [failure, setFailure] = useState<unknown>(null);
  const [ready, setReady] = useState(!drafts);
  const [stopped, setStopped] = useState(false);
  const known = useRef(0);
  const chain = useRef<Promise<void>>(Promise.resolve());
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const halted = useRef(false);
  const latest = useRef({ key, baseRevision, value, dirty, ready, candidate });
  useLayoutEffect(() => {
    latest.current = { key, baseRevision, value, dirty, ready, candidate };
  });

  const halt = useCallback((on: boolean) => {
    halted.current = on;
    setStopped(on);
  }, []);

  const clearTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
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

  /** Writes the values as they stand when their turn comes. */
  const saveLatest = useCallback(
    (port: SessionDrafts) =>
      enqueue(async () => {
        if (halted.current) return;
        const { key: draftKey, baseRevision: base, value: current } = latest.current;
        const saved = await port.save(draftKey, current, base, known.current);
        known.current = revisionOf(saved) || known.current + 1;
        setStatus('saved');
      }).catch(fail),
    [enqueue, fail],
  );

  // Checked when its turn comes, so a save still on the chain is removed after it lands.
  const removeFor = useCallback(
    (port: SessionDrafts, draftKey: string) =>
      enqueue(async () => {
        if (halted.current || known.current === 0) return;
        await port.remove(draftKey, known.current);
        known.current = 0;
        setStatus('idle');
      }).catch(fail),
    [enqueue, fail],
  );

  // Another key (or port) is another draft: start over before loading it.
  const [loadedFor, setLoadedFor] = useState({ key, drafts });
  if (loadedFor.key !== key || loadedFor.drafts !== drafts) {
    setLoadedFor({ key, drafts });
    setCandidate(null);
    setStatus('idle');
    setStopped(false);
    setReady(!drafts);
  }

  useEffect(() => {
    known.current = 0;
    halted.current = false;
    if (!drafts) return;
    let live = true;
    drafts.load(key).then(
      (found) => {
        if (!live) return;
        const record = asRecord<V>(found);
        known.current = record?.revision ?? 0;
        setCandidate(record);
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
    };
  }, [drafts, key, halt]);

  useEffect(() => {
    if (!drafts || !ready || candidate || stopped) return;
    clearTimer();
    if (dirty) {
      timer.current = setTimeout(() => {
        timer.current = null;
        void saveLatest(drafts);
      }, DRAFT_SAVE_DELAY_MS);
    } else {
      void removeFor(drafts, key);
    }
    return clearTimer;
  }, [drafts, ready, candidate, stopped, dirty, value, key, baseRevision, saveLatest, removeFor]);

  // The program is ending: what waits for its delay is written now, and the answer waits for it.
  useEffect(() => {
    if (!drafts) return;
    return registerExitWrite(async () => {
      const { dirty: changed, ready: loaded, candidate: pending, key: draftKey } = latest.current;
      if (loaded && !pending && !halted.current) {
        clearTimer();
        if (changed) void saveLatest(drafts);
        else void removeFor(drafts, draftKey);
      }
      await chain.current;
    });
  }, [drafts, saveLatest, removeFor]);

  const finish = useCallback(async () => {
    halt(true);
    clearTimer();
    await chain.current;
    if (drafts && known.current !== 0) {
      await drafts.remove(latest.current.key, known.current);
      known.current = 0;
    }
    setCandidate(null);
  }, [drafts, halt]);

  const discard = useCallback(async () => {
    await finish();
    halt(false);
    setStatus('idle');
  }, [finish, halt]);

  const restore = useCallback(() => {
    const found = candidate?.value ?? null;
    setCandidate(null);
    return found;
  }, [candidate]);

  return { candidate, status, failure, ready, restore, discard, finish };
}
