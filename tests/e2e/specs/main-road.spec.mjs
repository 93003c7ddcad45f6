// The main road through the real program against the fake web service, each test from a fresh
// user: sign-in with a password and with the browser, background sync in both directions, quit
// and start again, start at log-in, and sign-out.
import assert from 'node:assert/strict';

import { installBrowser, playBrowser } from '../lib/browser.mjs';
import { assertNotInFiles, waitUntil } from '../lib/checks.mjs';
import { createTask, newId } from '../lib/device.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService, GRACE } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  signOutFromProfileMenu,
  WORKSPACE,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const CANNOT_CONNECT =
  "Couldn't connect. Your changes are saved on this PC and will sync when available.";
const SESSION_KEY = 'talvor-desktop-native-auth-v1';

async function ok(session, command, args = {}) {
  const answer = await session.invoke(command, args);
  assert.ok('ok' in answer, `${command}: ${answer.error}`);
  return answer.ok;
}

// The session record as the interface keeps it in the vault: a manifest naming its pieces.
async function storedSession(session) {
  const manifest = await ok(session, 'vault_get', { key: SESSION_KEY });
  if (manifest === null) return null;
  const pieces = [];
  for (const key of JSON.parse(manifest).keys) pieces.push(await ok(session, 'vault_get', { key }));
  return JSON.parse(pieces.join(''));
}

const hasTask = (document, id) => document?.projection.tasks.some((task) => task.id === id);

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  const test = (name, fn) =>
    suite.test(`main road: ${name}`, async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port, {
        browserAccount: GRACE.email,
      });
      await fn(await context.profile());
    });

  const signedIn = async (profile) => {
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE);
    return session;
  };

  test('a first start shows the sign-in card; a password sign-in opens and syncs the workspace', async (profile) => {
    const session = await profile.launch();
    await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
    assert.equal(await ok(session, 'control_get', { key: 'account' }), null);
    assert.equal(await ok(session, 'local_read', { account: ADA.id }), null);

    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE);
    const account = await ok(session, 'control_get', { key: 'account' });
    assert.equal(account.userId, ADA.id);
    assert.equal(account.email, ADA.email);
    const document = await ok(session, 'local_read', { account: ADA.id });
    assert.equal(document.userId, ADA.id);
    assert.equal(document.deviceId, account.deviceId);
    assert.ok(document.generation >= 1);
    // The profile from the service replaces the email once it has been fetched.
    await session.waitFor(
      'return document.querySelector(".profile-menu > summary")?.getAttribute("aria-label") === "My profile: Ada"',
    );

    const stored = await storedSession(session);
    assert.equal(stored.userId, ADA.id);
    assertNotInFiles(profile.home, stored.token);
  });

  test("another device's change arrives by the tick; an offline change waits for the service", async (profile) => {
    const session = await signedIn(profile);

    const elsewhere = await newId();
    await service.change(ADA.id, await newId(), {
      type: 'task.create',
      task: {
        id: elsewhere,
        title: 'Written on another device',
        description: '',
        due: null,
        scheduled: null,
      },
    });
    await waitUntil(
      async () => hasTask(await ok(session, 'local_read', { account: ADA.id }), elsewhere),
      {
        timeout: 25000,
        what: "the other device's task in the local document",
      },
    );

    await service.pause();
    const task = await createTask(session, 'Written while the service is away');
    // "Sync now" from the title bar's menu tries at once and finds the service gone.
    await ok(session, 'desktop_run_command', { command: 'sync' });
    await waitForSyncStatus(session, CANNOT_CONNECT);
    const queued = await ok(session, 'local_read', { account: ADA.id });
    const entry = queued.queue.find(
      (candidate) => candidate.operation.command.task?.id === task.id,
    );
    assert.equal(entry?.status, 'pending');
    assert.equal(
      (await service.workspace(ADA.id)).received[entry.operation.operationId],
      undefined,
    );

    await service.resume();
    await waitForSyncStatus(session, UP_TO_DATE, 25000);
    const remote = await service.workspace(ADA.id);
    assert.equal(remote.received[entry.operation.operationId], 1);
    assert.ok(remote.projection.tasks.some((candidate) => candidate.id === task.id));
    const synced = await ok(session, 'local_read', { account: ADA.id });
    assert.equal(
      synced.queue.find(
        (candidate) => candidate.operation.operationId === entry.operation.operationId,
      )?.status,
      'acknowledged',
    );
  });

  test('a browser sign-in comes back through the loopback listener and opens the workspace', async (profile) => {
    const browser = installBrowser(profile);
    const session = await profile.launch();
    await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
    await session.click('.desktop-google-button');

    const [start] = await waitUntil(() => browser.opened().length > 0 && browser.opened(), {
      what: 'the browser to be asked to open the start address',
    });
    const address = new URL(start);
    assert.equal(
      `${address.origin}${address.pathname}`,
      `${service.origin}/api/auth/desktop/start`,
    );
    assert.match(
      address.searchParams.get('redirect_uri'),
      /^http:\/\/127\.0\.0\.1:\d+\/auth\/callback$/,
    );
    assert.match(address.searchParams.get('state'), /^[A-Za-z0-9_-]{43}$/);
    assert.match(address.searchParams.get('code_challenge'), /^[A-Za-z0-9_-]{43}$/);
    await session.waitFor(present('.desktop-signin-status'));

    const visit = await playBrowser(start);
    assert.ok(
      visit.callback.startsWith(`${address.searchParams.get('redirect_uri')}?`),
      visit.callback,
    );
    assert.equal(visit.status, 200);
    assert.match(visit.page, /Continue in Talvor/);

    await session.waitFor(present(WORKSPACE), { timeout: 15000 });
    await waitForSyncStatus(session, UP_TO_DATE);
    assert.equal((await ok(session, 'control_get', { key: 'account' })).userId, GRACE.id);
    assert.equal((await storedSession(session)).userId, GRACE.id);
    // The listener took its one callback and closed.
    await assert.rejects(fetch(visit.callback));
  });

  test('quit and start again restores the session and the window size; --autostart stays hidden until a second start', async (profile) => {
    let session = await signedIn(profile);
    await session.setWindowRect({ width: 1240, height: 820 });
    await session.waitFor('return innerWidth === 1240 && innerHeight === 820');

    const quit = async () => {
      // The program ends inside the command, so its answer never comes back: the page sends it
      // once this script has answered.
      await session.execute(`setTimeout(() =>
        window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
      await context.waitForInstanceGone();
      await session.end();
    };
    await quit();

    session = await profile.launch();
    await session.waitFor(present(WORKSPACE), { timeout: 15000 });
    await waitForSyncStatus(session, UP_TO_DATE);
    assert.deepEqual(await session.execute('return [innerWidth, innerHeight]'), [1240, 820]);
    assert.equal(await session.execute('return document.visibilityState'), 'visible');
    await quit();

    session = await profile.launch(['--autostart']);
    await session.waitFor(present(WORKSPACE), { timeout: 15000 });
    await waitForSyncStatus(session, UP_TO_DATE);
    assert.equal(await session.execute('return document.visibilityState'), 'hidden');
    const second = await profile.runOnce([]);
    assert.equal(second.code, 0, second.output);
    await session.waitFor('return document.visibilityState === "visible"');
  });

  test('sign-out erases the document, drafts and inbox, empties the vault and shows the card', async (profile) => {
    const session = await signedIn(profile);
    const account = ADA.id;
    const draft = await newId();
    await ok(session, 'draft_change', {
      account,
      key: draft,
      expected: 0,
      value: {
        title: 'Draft',
        content: 'Unsaved words',
        starred: false,
        tagIds: [],
      },
      baseRevision: null,
      updatedAt: new Date().toISOString(),
    });
    await ok(session, 'notify_test', { account, id: await newId() });
    assert.equal((await ok(session, 'notification_list', { account })).length, 1);
    const vaultKeys = await ok(session, 'control_get', { key: 'vault-index' });
    assert.ok(vaultKeys.includes(SESSION_KEY), JSON.stringify(vaultKeys));

    await signOutFromProfileMenu(session);
    await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });

    assert.equal(await ok(session, 'local_read', { account }), null);
    assert.equal(await ok(session, 'draft_get', { account, key: draft }), null);
    assert.equal(
      await ok(session, 'control_get', {
        key: `note-draft:${account}:${draft}`,
      }),
      null,
    );
    assert.equal(
      await ok(session, 'control_get', {
        key: `notification-inbox:${account}`,
      }),
      null,
    );
    assert.equal(await ok(session, 'control_get', { key: 'account' }), null);
    for (const key of vaultKeys) assert.equal(await ok(session, 'vault_get', { key }), null, key);
    assert.deepEqual(await ok(session, 'control_get', { key: 'vault-index' }), []);
    // The service confirmed the revocation, so no notice says otherwise.
    assert.equal(await session.execute(present('output.desktop-notice')), false);
  });
}
