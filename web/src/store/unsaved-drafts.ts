// Which drafts of an account hold unsaved text, as this window knows them: a draft enters the list
// before it is first written (or when one is found on opening an editor) and leaves it once it is
// removed, so that a page loaded again can name what comes back after checking each on disk.
import { readWindowRecord, writeWindowRecord } from './window-session';

const RECORD = 'talvor-unsaved-drafts-v1';

type Listed = Record<string, string[]>;

const isListed = (value: unknown): boolean =>
  typeof value === 'object' &&
  value !== null &&
  !Array.isArray(value) &&
  Object.values(value).every(
    (keys) => Array.isArray(keys) && keys.every((key) => typeof key === 'string'),
  );

const read = () => readWindowRecord<Listed>(RECORD, {}, isListed);

type Forgotten = (account: string, key: string | null) => void;
const watchers = new Set<Forgotten>();

/** Calls `watcher` with each draft removed (`key` null: every draft of the account). */
export function watchForgottenDrafts(watcher: Forgotten): () => void {
  watchers.add(watcher);
  return () => {
    watchers.delete(watcher);
  };
}

const tell = (account: string, key: string | null) => {
  for (const watcher of [...watchers]) watcher(account, key);
};

/** The draft keys of `account` that held unsaved text when last written. */
export function unsavedDraftKeys(account: string): string[] {
  return [...(read()[account] ?? [])];
}

/** `key` holds (or is about to hold) unsaved text of `account`. */
export function noteUnsavedDraft(account: string, key: string): void {
  const listed = read();
  const keys = listed[account] ?? [];
  if (keys.includes(key)) return;
  writeWindowRecord(RECORD, { ...listed, [account]: [...keys, key] });
}

/** `key` of `account` was removed. */
export function forgetUnsavedDraft(account: string, key: string): void {
  const listed = read();
  const keys = listed[account];
  if (keys?.includes(key)) {
    writeWindowRecord(RECORD, {
      ...listed,
      [account]: keys.filter((listedKey) => listedKey !== key),
    });
  }
  tell(account, key);
}

/** Every draft of `account` is gone (it signed out). */
export function forgetAccountDrafts(account: string): void {
  const listed = read();
  if (!(account in listed)) return;
  const rest = Object.fromEntries(Object.entries(listed).filter(([owner]) => owner !== account));
  writeWindowRecord(RECORD, Object.keys(rest).length > 0 ? rest : null);
  tell(account, null);
}
