// The window's own surfaces as a user meets them: the sign-in card, the email dialog and the
// open workspace with its sync status and profile menu.

import { waitUntil } from './checks.mjs';
import { ok } from './page.mjs';

export const SYNC_UP_TO_DATE = 'Sync up to date.';

/** A page script that answers whether the selector finds an element. */
export const present = (selector) =>
  `return document.querySelector(${JSON.stringify(selector)}) !== null`;

export async function waitForSyncStatus(session, text, timeout = 15000) {
  await session.waitFor(
    'return document.querySelector(".sidebar-sync-status")?.textContent === arguments[0]',
    { args: [text], timeout },
  );
}

/**
 * "Sync now" from the title bar's menu, then waits until the service has answered every change
 * queued on this PC and the status reads up to date. The queue is read too: the status follows
 * the view, which may not have been read again since the last answer.
 */
export async function syncChanges(session, account, timeout = 25000) {
  await ok(session, 'desktop_run_command', { command: 'sync' });
  await waitUntil(
    async () => {
      const document = await ok(session, 'local_read', { account });
      return (document?.queue ?? []).every((entry) => entry.status !== 'pending');
    },
    { timeout, what: 'every change queued on this PC answered by the service' },
  );
  await waitForSyncStatus(session, SYNC_UP_TO_DATE, timeout);
}

/** Opens the email dialog from the sign-in card and fills in the form, without submitting it. */
export async function fillSignInForm(session, { email, password }) {
  await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
  await session.click('.desktop-email-button');
  // The dialog opens on its email field, so that the address typed at once lands in it.
  await session.waitFor(
    `return document.activeElement === document.querySelector('.desktop-login input[name=email]')`,
    { timeout: 15000 },
  );
  await session.type('.desktop-login input[name=email]', email);
  await session.type('.desktop-login input[name=password]', password);
}

export const SIGN_IN_BUTTON = '.desktop-login button[type=submit]';

/** Signs in through the email dialog as the user does and waits for the open workspace. */
export async function signInWithPassword(session, account) {
  await fillSignInForm(session, account);
  await session.click(SIGN_IN_BUTTON);
  await session.waitFor(present(WORKSPACE), { timeout: 15000 });
}

/** The open workspace's shell. */
export const WORKSPACE = '.talvor-shell';

/** Signs out through the profile menu and its confirmation, as the user does. */
export async function signOutFromProfileMenu(session) {
  await session.click('details.profile-menu > summary');
  await session.waitFor(present('.profile-menu[open]'));
  await session.execute(`
    const entry = [...document.querySelectorAll('.profile-menu[open] button')]
      .find((button) => button.textContent.trim() === 'Sign out');
    entry.click();`);
  await session.execute(`
    return new Promise((resolve, reject) => {
      const started = Date.now();
      const look = () => {
        const button = [...document.querySelectorAll('button')]
          .find((candidate) => candidate.textContent.trim() === 'Discard local data and sign out');
        if (button) { button.click(); resolve(true); }
        else if (Date.now() - started > 10000) reject(new Error('no sign-out confirmation'));
        else setTimeout(look, 50);
      };
      look();
    });`);
}
