// Signing in after the program was killed (SIGKILL, as a crash or a PC that lost power ends it),
// with everything a person keeps across it: the keyring, the web service and the data folder.
// Killed while signed in, the next start opens the workspace, and after a sign-out a password
// sign-in opens it again; a fresh data folder beside it signs in too. Killed while signing out,
// whether before or after the sign-out had removed the account's record, the next start finishes
// the sign-out and offers the sign-in card, and a password sign-in opens the workspace.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
import { ended, processesUnder, programOf } from '../lib/processes.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE,
  present,
  signInWithPassword,
  signOutFromProfileMenu,
  waitForSyncStatus,
  WORKSPACE,
} from '../lib/workspace.mjs';

const SIGN_IN_CARD = '.desktop-signin-card';
// What the window shows before the workspace: the card, the loading sign or the start-up's error.
const { waitInPage } = pageScripts('', {
  describe: 'return document.querySelector("main.desktop-welcome")?.innerText',
  where: 'the window shows',
});

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  const test = (name, fn) =>
    suite.test(
      `sign in after a kill: ${name}`,
      async () => {
        if (!port) skip('the test build was not configured against the fake web service');
        service ??= await FakeService.start(port);
        await fn(await context.profile());
      },
      { timeout: 180000 },
    );

  /** SIGKILL to the program; answers once it and the engine's processes under it are gone. */
  async function kill(profile, session) {
    const program = programOf(context.app, profile.home);
    const engine = processesUnder(program).map((row) => row.pid);
    process.kill(program.pid, 'SIGKILL');
    await waitUntil(() => ended(program.pid) && engine.every(ended), {
      timeout: 30000,
      what: 'the killed program and its engine processes to end',
    });
    await session.end();
  }

  const offersSignIn = (session) =>
    waitInPage(
      session,
      `return document.querySelector('${SIGN_IN_CARD}') !== null`,
      'the sign-in card',
      [],
      30000,
    );

  test('killed while signed in, it signs in again, and so does a fresh data folder', async (profile) => {
    const first = await profile.launch();
    await signInWithPassword(first, ADA);
    await waitForSyncStatus(first, SYNC_UP_TO_DATE);
    await kill(profile, first);

    const again = await profile.launch();
    await waitInPage(
      again,
      `return document.querySelector('${WORKSPACE}') !== null`,
      'the workspace',
      [],
      30000,
    );
    await waitForSyncStatus(again, SYNC_UP_TO_DATE);
    await signOutFromProfileMenu(again);
    await offersSignIn(again);
    await signInWithPassword(again, ADA);
    await waitForSyncStatus(again, SYNC_UP_TO_DATE);
    await again.end();

    // Another data folder on the same keyring and service, as a second person of this PC.
    const fresh = await (await context.profile()).launch();
    await signInWithPassword(fresh, ADA);
    await waitForSyncStatus(fresh, SYNC_UP_TO_DATE);
  });

  // A sign-out stores its record first and removes the account's record in its last steps, after
  // the document, the inbox and the vault; these are the records it leaves when it is cut short.
  for (const accountGone of [false, true]) {
    const when = accountGone ? 'after it removed the account record' : 'before its last steps';
    test(`killed while signing out ${when}, the next start signs out and a sign-in opens the workspace`, async (profile) => {
      const first = await profile.launch();
      await signInWithPassword(first, ADA);
      await waitForSyncStatus(first, SYNC_UP_TO_DATE);
      const account = await ok(first, 'control_get', { key: 'account' });
      await ok(first, 'control_set', { key: 'logout-pending', value: account });
      if (accountGone) {
        await ok(first, 'local_erase', { account: ADA.id });
        await ok(first, 'notification_clear', { account: ADA.id });
        await ok(first, 'control_set', { key: 'account', value: null });
      }
      await kill(profile, first);

      const again = await profile.launch();
      await offersSignIn(again);
      assert.equal(await ok(again, 'control_get', { key: 'logout-pending' }), null);
      assert.equal(await ok(again, 'control_get', { key: 'account' }), null);
      await signInWithPassword(again, ADA);
      await waitForSyncStatus(again, SYNC_UP_TO_DATE);
      // A new account record: the sign-in after the sign-out is a new one on this PC.
      const signedIn = await ok(again, 'control_get', { key: 'account' });
      assert.equal(signedIn.userId, ADA.id);
      assert.equal(signedIn.deviceId, account.deviceId);
      assert.notEqual(signedIn.initializedAt, account.initializedAt);
    });
  }
}
