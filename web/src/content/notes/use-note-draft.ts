// The recovery draft of one note or document editor: found when the editor opens, written 700 ms
// after the last change, removed when the form returns to its opening values or is saved.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useContent } from '../content-context';
import type { SessionDrafts } from '../../store/workspace-contract';

export const DRAFT_SAVE_DELAY_MS = 700;

export interface NoteFormValues {
  title: string;
  content: string;
  groupId: string | null;
  tagIds: string[];
  starred: boolean;
}

export interface DraftRecord {
  key: string;
  revision: number;
  baseRevision: number | null;
  updatedAt: string;
  value: NoteFormValues;
}

export type DraftStatus = 'idle' | 'saved' | 'error' | 'conflict';

export interface NoteDraft {
  /** A stored draft found on opening, until it is restored or discarded. */
  candidate: DraftRecord | null;
  status: DraftStatus;
  /** What the last failed load, save or remove failed with. */
  failure: unknown;
  /** The first load has ended. */
  ready: boolean;
  /** Drops the candidate and answers its value; autosave continues that draft. */
  restore(): NoteFormValues | null;
  discard(): Promise<void>;
  finish(): Promise<void>;
}

function asRecord(value: unknown): DraftRecord | null {
  if (value === null || typeof value !== 'object') return null;
  const record = value as Partial<DraftRecord>;
  if (
    typeof record.revision !== 'number' ||
    record.value === null ||
    typeof record.value !== 'object'
  )
    return null;
  return record as DraftRecord;
}

const revisionOf = (value: unknown) => asRecord(value)?.revision ?? 0;

const isConflict = (error: unknown) =>
  (error instanceof Error ? error.message : String(error)).includes('DRAFT_CONFLICT');

/** A candidate written against another revision of the saved item than the editor's. */
export function isStaleDraft(candidate: DraftRecord, baseRevision: number | null): boolean {
  return (candidate.baseRevision ?? null) !== baseRevision;
}

export function useNoteDraft(
  key: string,
  baseRevision: number | null,
  values: NoteFormValues,
  dirty: boolean,
): NoteDraft {
  const drafts = useContent().drafts as SessionDrafts | undefined;
  const [candidate, setCandidate] = useState<DraftRecord | null>(null);
  const [status, setStatus] = useState<DraftStatus>('idle');
  const [failure, setFailure] = useState<unknown>(null);
  const [ready, setReady] = useState(!drafts);
  const [stopped, setStopped] = useState(false);
  const known = useRef(0);
  const chain = useRef<Promise<void>>(Promise.resolve());
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const halted = useRef(false);
  const latest = useRef({ key, baseRevision, values });
  useLayoutEffect(() => {
    latest.current = { key, baseRevision, values };
  });

  const halt = useCallback((value: boolean) => {
    halted.current = value;
    setStopped(value);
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
        const record = asRecord(found);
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

  // What a change of the values is seen by: the content as it is (a text compares at once with
  // one of another length), the small rest written out.
  const { content, ...rest } = values;
  const restText = JSON.stringify(rest);
  useEffect(() => {
    if (!drafts || !ready || candidate || stopped) return;
    clearTimer();
    if (dirty) {
      timer.current = setTimeout(() => {
        timer.current = null;
        const { key: draftKey, baseRevision: base, values: current } = latest.current;
        enqueue(async () => {
          if (halted.current) return;
          const saved = await drafts.save(draftKey, current, base, known.current);
          known.current = revisionOf(saved) || known.current + 1;
          setStatus('saved');
        }).catch(fail);
      }, DRAFT_SAVE_DELAY_MS);
    } else {
      // Checked when its turn comes, so a save still on the chain is removed after it lands.
      const draftKey = key;
      enqueue(async () => {
        if (halted.current || known.current === 0) return;
        await drafts.remove(draftKey, known.current);
        known.current = 0;
        setStatus('idle');
      }).catch(fail);
    }
    return clearTimer;
  }, [
    drafts,
    ready,
    candidate,
    stopped,
    dirty,
    content,
    restText,
    key,
    baseRevision,
    enqueue,
    fail,
  ]);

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
    const value = candidate?.value ?? null;
    setCandidate(null);
    return value;
  }, [candidate]);

  return { candidate, status, failure, ready, restore, discard, finish };
}
