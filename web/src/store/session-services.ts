// The interface-wide instances built at load: the chunked vault, sign-in on top of it, and the
// desktop fetch that signs web service requests with the stored session.

import { DesktopAuth } from './auth';
import { createDesktopFetch } from './desktop-fetch';
import { sessionControl } from './session-records';
import { ChunkedVault } from './vault';

export const chunkedVault = new ChunkedVault();
export const desktopAuth = new DesktopAuth(chunkedVault);
export const desktopFetch = createDesktopFetch({
  token: (userId) => desktopAuth.token(userId),
  readControl: sessionControl.get,
});

/** Removes every vault record at sign-out, after stopping any sign-in in progress. */
export function wipeVault(): Promise<void> {
  return chunkedVault.wipe(() => desktopAuth.cancelBrowser().catch(() => undefined));
}
