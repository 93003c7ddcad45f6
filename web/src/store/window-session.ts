// What this window's page remembers across its own reloads: small records in the page's session
// storage, which the web view keeps outside the page's process, so that a page loaded again after
// its process ended still has them. A program that starts again starts without them.

/** The page's session storage, or null where there is none (or it refuses to be used). */
function sessionStore(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

/** The JSON value under `key`, or `fallback` when there is none or it does not read. */
export function readWindowRecord<T>(
  key: string,
  fallback: T,
  valid: (value: unknown) => boolean,
): T {
  try {
    const text = sessionStore()?.getItem(key);
    if (text === null || text === undefined) return fallback;
    const value: unknown = JSON.parse(text);
    return valid(value) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

/** Stores `value` under `key`, or removes the record for null; a full or refusing store is let be. */
export function writeWindowRecord(key: string, value: unknown): void {
  try {
    const store = sessionStore();
    if (value === null) store?.removeItem(key);
    else store?.setItem(key, JSON.stringify(value));
  } catch {
    // the page still works; it only forgets across a reload
  }
}
