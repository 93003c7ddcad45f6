// The deep-link addresses this window's page has acted on, kept across its reloads: the deep-link
// plug-in answers the program's last address to every page that asks, so a page loaded again
// would otherwise act on it again (reopen a failed sign-in, reopen a notification). Only digests
// are kept: a sign-in address carries a one-time code.
import { readWindowRecord, writeWindowRecord } from './window-session';

const RECORD = 'talvor-handled-links-v1';
/** The newest digests kept; an address older than these is long replaced as the last one. */
const KEPT = 50;

const isDigestList = (value: unknown) =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');

async function digestOf(address: string): Promise<string> {
  const bytes = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(address));
  return [...new Uint8Array(bytes)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

const remembered = () => readWindowRecord<string[]>(RECORD, [], isDigestList);

export const handledLinks = {
  /** Whether this window's page acted on `address` already, before or since a reload. */
  async seen(address: string): Promise<boolean> {
    return remembered().includes(await digestOf(address));
  },

  /** Notes that the page acts on `address` now. */
  async remember(address: string): Promise<void> {
    const digest = await digestOf(address);
    const kept = remembered().filter((item) => item !== digest);
    writeWindowRecord(RECORD, [...kept, digest].slice(-KEPT));
  },
};
