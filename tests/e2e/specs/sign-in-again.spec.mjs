// Signing in again after the service stopped accepting this PC's session, in the real window
// against the fake web service: the workspace, its drafts and the changes made meanwhile stay on
// the PC, and once the same account is back every change reaches the service exactly once, by
// the email road and by the browser road. Another account from there is refused without
// touching the open one, and the way on it offers is the ordinary sign-out. The offer is found
// beside the sidebar's status, in the sign-out warning, the account menu and the chat's error.
import assert from 'node:assert/strict';

import { installBrowser, playBrowser } from '../lib/browser.mjs';
import { waitUntil } from '../lib/checks.mjs';
import { createTask, newId } from '../lib/device.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService, GRACE } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const SESSION_KEY = 'talvor-desktop-native-auth-v1';
const SIGN_IN_AGAIN = 'Sign in again';
const SIGN_IN_DIALOG = '.desktop-login-dialog[open]';
const SESSION_EXPIRED = 'Session expired or unauthorized. Please sign in again.';
const OTHER_ACCOUNT =
  'Sign out of the current account before switching. Existing local data is retained.';

const PAGE_HELPERS = `
  const buttonNamed = (root, text) => root && [...root.querySelectorAll('button')]
    .find((button) => button.textContent.trim() === text) || null;
`;
const SIDEBAR = 'document.querySelector(".sidebar-footer")';
const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS, {
  describe: `return ${SIDEBAR}?.innerText`,
  where: 'the sidebar footer shows',
});

// The session record as the interface keeps it in the vault: a manifest naming its pieces.
async function storedSession(session) {
  const manifest = await ok(session, 'vault_get', { key: SESSION_KEY });
  if (manifest === null) return null;
  const pieces = [];
  for (const key of JSON.parse(manifest).keys) pieces.push(await ok(session, 'vault_get', { key }));
  return JSON.parse(pieces.join(''));
}

const DRAFT_VALUE = { title: 'Draft', content: 'Words not saved yet', starred: false, tagIds: [] };

async function writeDraft(session) {
  const key = await newId();
  await ok(session, 'draft_change', {
    account: ADA.id,
    key,
    expected: 0,
    value: DRAFT_VALUE,
    baseRevision: null,
    updatedAt: new Date().toISOString(),
  });
  return key;
}

/** The queued operations of the local document that carry one of the tasks. */
async function queuedFor(session, taskIds) {
  const document = await ok(session, 'local_read', { account: ADA.id });
  return document.queue.filter((entry) => taskIds.includes(entry.operation.command.task?.id));
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  const test = (name, fn) =>
    suite.test(`sign in again: ${name}`, async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      await service.browserAccount(ADA.email);
      await fn(await context.profile());
    });

  /**
   * Signs in as Ada, then ends her session at the service and makes two tasks (titled for the
   * road, as the service outlives each test) and a draft on the PC; answers once the window
   * offers to sign in again.
   */
  async function refusedWithWork(profile, road) {
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE);
    const account = await ok(session, 'control_get', { key: 'account' });

    assert.ok((await service.revokeSessions(ADA.id)).revoked >= 1);
    const tasks = [
      await createTask(session, `Written after the session ended (${road})`),
      await createTask(session, `Also written after the session ended (${road})`),
    ];
    const draft = await writeDraft(session);
    await ok(session, 'desktop_run_command', { command: 'sync' });
    await waitInPage(
      session,
      `return buttonNamed(${SIDEBAR}, ${JSON.stringify(SIGN_IN_AGAIN)}) !== null`,
      'the sidebar to offer signing in again',
      [],
      25000,
    );
    const queued = await queuedFor(
      session,
      tasks.map((task) => task.id),
    );
    assert.equal(queued.length, 2);
    assert.ok(queued.every((entry) => entry.status === 'pending'));
    return { session, account, tasks, draft, queued };
  }

  /** Every queued change reached the service once, and the PC kept its account and draft. */
  async function everythingArrivedOnce(session, { account, tasks, draft, queued }) {
    await waitUntil(
      async () =>
        (
          await queuedFor(
            session,
            tasks.map((task) => task.id),
          )
        ).every((entry) => entry.status === 'acknowledged'),
      { timeout: 25000, what: 'every change made meanwhile answered by the service' },
    );
    await waitForSyncStatus(session, UP_TO_DATE, 25000);
    const remote = await service.workspace(ADA.id);
    for (const entry of queued) {
      assert.equal(remote.received[entry.operation.operationId], 1, entry.operation.operationId);
    }
    for (const task of tasks) {
      assert.equal(remote.projection.tasks.filter((t) => t.title === task.title).length, 1);
      assert.ok(remote.projection.tasks.some((t) => t.id === task.id));
    }
    assert.deepEqual(await ok(session, 'control_get', { key: 'account' }), account);
    const kept = await ok(session, 'draft_get', { account: ADA.id, key: draft });
    assert.deepEqual(kept?.value, DRAFT_VALUE);
    assert.equal((await storedSession(session)).userId, ADA.id);
    assert.equal(
      await session.execute(`return document.querySelector(${JSON.stringify(SIGN_IN_DIALOG)})`),
      null,
    );
  }

  test('from the sign-out warning by email: nothing is lost and every change arrives once', async (profile) => {
    const refused = await refusedWithWork(profile, 'email');
    const { session } = refused;

    // Signing out would discard the changes; the warning offers signing in again instead.
    await session.click('details.profile-menu > summary');
    await session.waitFor(present('.profile-menu[open]'));
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.profile-menu[open]'), 'Sign out')`,
      'Sign out',
    );
    await waitInPage(
      session,
      `return buttonNamed(document.querySelector('.sign-out-dialog[open]'), ${JSON.stringify(SIGN_IN_AGAIN)}) !== null`,
      'the sign-out warning to offer signing in again',
    );
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.sign-out-dialog[open]'), arguments[0])`,
      `${SIGN_IN_AGAIN} in the sign-out warning`,
      [SIGN_IN_AGAIN],
    );
    await session.waitFor(present(SIGN_IN_DIALOG));
    assert.equal(
      await session.execute('return document.querySelector(".sign-out-dialog[open]")'),
      null,
    );
    // The dialog is for the open account, whose address it fills in.
    assert.equal(
      await session.execute(
        `return document.querySelector('${SIGN_IN_DIALOG} input[name=email]').value`,
      ),
      ADA.email,
    );
    // With the address filled in, the dialog opens on the password.
    await session.waitFor(
      `return document.activeElement === document.querySelector('${SIGN_IN_DIALOG} input[name=password]')`,
      { timeout: 15000 },
    );
    await session.type(`${SIGN_IN_DIALOG} input[name=password]`, ADA.password);
    await session.click(`${SIGN_IN_DIALOG} button[type=submit]`);

    await everythingArrivedOnce(session, refused);
  });

  test('by the browser: another account is refused and offered the sign-out; the same one syncs once', async (profile) => {
    const browser = installBrowser(profile);
    const refused = await refusedWithWork(profile, 'browser');
    const { session, account } = refused;
    const browserSignIn = async () => {
      const before = browser.opened().length;
      await session.click(`${SIGN_IN_DIALOG} .desktop-google-button`);
      const opened = await waitUntil(() => browser.opened().length > before && browser.opened(), {
        what: 'the browser to be asked to open the start address',
      });
      return playBrowser(opened.at(-1));
    };

    // The chat's offer beside its session text, with Grace signed in to the browser.
    await service.browserAccount(GRACE.email);
    await session.click('.sidebar-item[data-item="chat"]');
    await waitInPage(
      session,
      `const area = document.querySelector('.chat-workspace textarea.ai-bar-input');
       return area !== null && !area.disabled`,
      'the chat ready for input',
    );
    await inPage(
      session,
      `const area = document.querySelector('.chat-workspace textarea.ai-bar-input');
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, 'hello');
       area.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await session.waitFor(
      `return document.querySelector('.chat-workspace textarea.ai-bar-input').value === 'hello'`,
    );
    await inPage(
      session,
      `document.querySelector('.chat-workspace textarea.ai-bar-input').closest('form').requestSubmit();`,
    );
    await waitInPage(
      session,
      `const error = document.querySelector('.chat-error');
       return error?.textContent.includes(arguments[0]) && buttonNamed(error, arguments[1]) !== null`,
      "the chat's session text with its offer",
      [SESSION_EXPIRED, SIGN_IN_AGAIN],
    );
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.chat-error'), arguments[0])`,
      `${SIGN_IN_AGAIN} in the chat`,
      [SIGN_IN_AGAIN],
    );
    await session.waitFor(present(SIGN_IN_DIALOG));
    await browserSignIn();
    await waitInPage(
      session,
      `return document.querySelector('${SIGN_IN_DIALOG} .desktop-signin-error')?.textContent === arguments[0]`,
      'the other account to be refused',
      [OTHER_ACCOUNT],
    );
    // Nothing of Grace's reached this PC, and Ada's work is as it was.
    assert.deepEqual(await ok(session, 'control_get', { key: 'account' }), account);
    assert.equal((await storedSession(session)).userId, ADA.id);
    assert.equal(await ok(session, 'local_read', { account: GRACE.id }), null);
    const still = await queuedFor(
      session,
      refused.tasks.map((task) => task.id),
    );
    assert.ok(still.length === 2 && still.every((entry) => entry.status === 'pending'));

    // The way on it offers is the ordinary sign-out with its warning, which can be cancelled.
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector(arguments[0]), 'Sign out to switch accounts')`,
      'Sign out to switch accounts',
      [SIGN_IN_DIALOG],
    );
    await waitInPage(
      session,
      `return buttonNamed(document.querySelector('.sign-out-dialog[open]'), 'Discard local data and sign out') !== null`,
      'the sign-out warning',
    );
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.sign-out-dialog[open]'), 'Cancel')`,
      'Cancel',
    );
    await session.waitFor('return document.querySelector(".sign-out-dialog[open]") === null');

    // The account menu's offer, with Ada back in the browser.
    await service.browserAccount(ADA.email);
    await session.click('details.profile-menu > summary');
    await session.waitFor(present('.profile-menu[open]'));
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.profile-menu[open]'), arguments[0])`,
      `${SIGN_IN_AGAIN} in the account menu`,
      [SIGN_IN_AGAIN],
    );
    await session.waitFor(present(SIGN_IN_DIALOG));
    await browserSignIn();

    await everythingArrivedOnce(session, refused);
  });
}
