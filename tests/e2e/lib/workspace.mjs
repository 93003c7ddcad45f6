// The window's own surfaces as a user meets them: the sign-in card, the email dialog and the
// open workspace with its sync status.

export const SYNC_UP_TO_DATE = 'Sync up to date.';

/** A page script that answers whether the selector finds an element. */
export const present = (selector) =>
  `return document.querySelector(${JSON.stringify(selector)}) !== null`;

export async function waitForSyncStatus(session, text, timeout = 15000) {
  await session.waitFor(
    'return document.querySelector(".desktop-workspace-sync")?.textContent === arguments[0]',
    { args: [text], timeout },
  );
}

/** Opens the email dialog from the sign-in card and fills in the form, without submitting it. */
export async function fillSignInForm(session, { email, password }) {
  await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
  await session.click('.desktop-email-button');
  await session.waitFor(present('.desktop-login input[name=email]'));
  await session.type('.desktop-login input[name=email]', email);
  await session.type('.desktop-login input[name=password]', password);
}

export const SIGN_IN_BUTTON = '.desktop-login button[type=submit]';

/** Signs in through the email dialog as the user does and waits for the open workspace. */
export async function signInWithPassword(session, account) {
  await fillSignInForm(session, account);
  await session.click(SIGN_IN_BUTTON);
  await session.waitFor(present('.desktop-workspace'), { timeout: 15000 });
}
