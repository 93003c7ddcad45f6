// The control records that say which account is open ("account") and whether a sign-out is under
// way ("logout-pending"). This page alone writes them (the desktop side only reads the account
// record), and every web service request reads both before it goes out and again once it is
// answered: they are answered from what the page last read or wrote, so that a background tick
// need not cross to the desktop for them. Every other key goes to the desktop as it is.

import { control, desktopHost, type DesktopHost } from './bridge';

const SESSION_KEYS = new Set(['account', 'logout-pending']);

interface Known {
  /** Moves when a write of the record starts. */
  version: number;
  /** The stored value as JSON, while it is known. */
  json?: string;
}

// Per desktop, so that nothing is shared between two of them (a test's fresh fake).
const byHost = new WeakMap<DesktopHost, Map<string, Known>>();

function knownOf(key: string): Known {
  const host = desktopHost();
  let records = byHost.get(host);
  if (!records) byHost.set(host, (records = new Map()));
  let known = records.get(key);
  if (!known) records.set(key, (known = { version: 0 }));
  return known;
}

// As the desktop keeps it: JSON, with null for nothing.
const asStored = (value: unknown) => JSON.stringify(value ?? null);

export const sessionControl = {
  async get<T = unknown>(key: string): Promise<T | null> {
    if (!SESSION_KEYS.has(key)) return control.get<T>(key);
    const known = knownOf(key);
    if (known.json !== undefined) return JSON.parse(known.json) as T | null;
    const version = known.version;
    const value = await control.get<T>(key);
    // An answer read while a write was under way may be older than the write.
    if (known.version === version) known.json = asStored(value);
    return value;
  },

  async set(key: string, value: unknown): Promise<null> {
    if (!SESSION_KEYS.has(key)) return control.set(key, value);
    const known = knownOf(key);
    const version = ++known.version;
    known.json = undefined;
    const answer = await control.set(key, value);
    // A write that failed leaves the record unknown: the next read asks the desktop.
    if (known.version === version) known.json = asStored(value);
    return answer;
  },
};
