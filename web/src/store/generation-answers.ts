// The stored generation of each account's document, asked of the desktop once for the several
// questions of one round of background work (the view, the sync's start and its pull, the
// conflict check and reminder delivery each ask within a few milliseconds).

import { desktopHost, invoke, type DesktopHost } from './bridge';

/**
 * How long an answer is used again. Every writer of a document in this page writes through
 * `writingDocument` (the assistant's actions have repositories of their own), and the desktop
 * side writes no document of its own, so an answer stays right until one of those writes starts;
 * it is still used only briefly, so that a writer nobody foresaw is seen at the next round.
 */
export const GENERATION_REUSE_MS = 1000;

interface Answers {
  /** Moves when a write of the document starts and when it ends. */
  writes: number;
  answer?: { value: unknown; at: number; writes: number };
  asking?: { promise: Promise<unknown>; writes: number };
}

// Per desktop, so that nothing is shared between two of them (a test's fresh fake).
const byHost = new WeakMap<DesktopHost, Map<string, Answers>>();

function answersOf(account: string): Answers {
  const host = desktopHost();
  let accounts = byHost.get(host);
  if (!accounts) byHost.set(host, (accounts = new Map()));
  let answers = accounts.get(account);
  if (!answers) accounts.set(account, (answers = { writes: 0 }));
  return answers;
}

/** The stored generation (null when nothing is stored), as `local_generation` answers it. */
export function storedGeneration(account: string): Promise<unknown> {
  const answers = answersOf(account);
  const { answer, asking, writes } = answers;
  if (answer && answer.writes === writes && Date.now() - answer.at < GENERATION_REUSE_MS) {
    return Promise.resolve(answer.value);
  }
  // A question asked since the last write began answers for now as well.
  if (asking && asking.writes === writes) return asking.promise;
  const at = Date.now();
  const promise = invoke('local_generation', { account }).then((value) => {
    if (answers.writes === writes) answers.answer = { value, at, writes };
    return value;
  });
  answers.asking = { promise, writes };
  const done = () => {
    if (answers.asking?.promise === promise) answers.asking = undefined;
  };
  promise.then(done, done);
  return promise;
}

/** Runs a write of the account's document; no answer from before it is used again. */
export async function writingDocument<T>(account: string, write: () => Promise<T>): Promise<T> {
  const answers = answersOf(account);
  answers.writes += 1;
  answers.answer = undefined;
  try {
    return await write();
  } finally {
    answers.writes += 1;
    answers.answer = undefined;
  }
}
