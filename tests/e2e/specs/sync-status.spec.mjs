// What the window says about sync when it does not simply work, in the real window against the
// fake web service: a service that came back without this workspace is named as refusing it
// (not as a lost connection), keeps everything on the PC and offers a sync again, the sign-out
// confirmation then says this PC may hold the only copy and Return keeps it (also after a start
// while the service cannot be reached), and its empty timezone record is no other device's
// choice; a change the service did not take reads as needing review and the sidebar leads to
// it; and an assistant action saved before signing out still shows as saved after signing in
// again.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { createTask } from '../lib/device.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  WORKSPACE,
  present,
  signInWithPassword,
  signOutFromProfileMenu,
  syncChanges,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const REFUSED =
  'The Talvor service refused to sync this workspace. Everything you saved is kept on this PC.';
const NEEDS_REVIEW = '1 change needs your review before it can sync. It is saved on this PC.';
const TIMEZONE_IN_USE = 'Daily reminders use this timezone.';
const SIGN_IN_DIALOG = '.desktop-login-dialog[open]';
const ONLY_COPY =
  'The Talvor service refused to sync this workspace, so this PC may hold the only copy of its 3 tasks. Signing out removes them from this PC.';
const RETURN = '\uE006';

const PAGE_HELPERS = `
  const buttonNamed = (root, text) => root && [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) || null;
  const footer = () => document.querySelector('.sidebar-footer');
  const syncLine = () => footer()?.querySelector('.sidebar-sync-status')?.textContent ?? '';
  const timezoneHint = () => document.querySelector('.regional-settings .account-regional-hint')?.textContent ?? '';
  const openDialog = (name) => [...document.querySelectorAll('dialog[open]')]
    .find((dialog) => dialog.querySelector('h1, h2')?.textContent.trim() === name) ?? null;
  const chat = () => document.querySelector('.chat-workspace');
  const composer = () => chat()?.querySelector('textarea.ai-bar-input');
  const savedBadges = () => [...(chat()?.querySelectorAll('.chat-stream .result-badge') ?? [])]
    .filter((badge) => badge.textContent.trim() === 'Saved').length;
`;
const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS, {
  describe: `return document.querySelector('.sidebar-footer')?.innerText + ' | ' +
    document.querySelector('main#content')?.innerText.slice(0, 400)`,
  where: 'the sidebar footer and the content show',
});

/** Asks for a sync until the page script answers something truthy: a pass may be running. */
async function syncUntil(session, body, what) {
  return waitUntil(
    async () => {
      await session.invoke('desktop_run_command', { command: 'sync' });
      return inPage(session, body);
    },
    { timeout: 30000, interval: 1500, what },
  );
}

/** Opens the sign-out confirmation from the account menu; answers its refusal text, if any. */
async function openSignOut(session) {
  await session.click('details.profile-menu > summary');
  await session.waitFor(present('.profile-menu[open]'));
  await clickInPage(
    session,
    `return buttonNamed(document.querySelector('.profile-menu[open]'), 'Sign out')`,
    'Sign out',
  );
  return waitInPage(
    session,
    `const dialog = openDialog('Sign out of this PC?');
     const cancel = buttonNamed(dialog, 'Cancel');
     return cancel && document.activeElement === cancel
       ? dialog.querySelector('.sign-out-dialog-refused')?.textContent ?? '' : null;`,
    'the sign-out confirmation with the focus on Cancel',
  );
}

async function openAccountSettings(session) {
  await session.click('details.profile-menu > summary');
  await session.waitFor(present('.profile-menu[open]'));
  await clickInPage(
    session,
    `return buttonNamed(document.querySelector('.profile-menu[open]'), 'Account settings')`,
    'Account settings',
  );
  await session.waitFor(present('.account-page-container .regional-settings'), {
    timeout: 15000,
  });
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  const test = (name, fn) =>
    suite.test(
      `sync status: ${name}`,
      async () => {
        if (!port) skip('the test build was not configured against the fake web service');
        service ??= await FakeService.start(port);
        const profile = await context.profile();
        let session = await profile.launch();
        // Quits the program and starts it again on the same profile.
        const restart = async () => {
          await session.execute(`setTimeout(() =>
            window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
          await context.waitForInstanceGone();
          await session.end();
          session = await profile.launch();
          await session.waitFor(present(WORKSPACE), { timeout: 15000 });
          return session;
        };
        await signInWithPassword(session, ADA);
        await waitForSyncStatus(session, UP_TO_DATE);
        await fn(session, restart);
        await session.end();
      },
      // The refusal starts the program a second time.
      { timeout: 240000 },
    );

  test('a service that lost the workspace refuses it, and nothing here is lost', async (session, restart) => {
    const titles = ['Kept before the loss', 'Also kept', 'Kept as well'];
    for (const title of titles) await createTask(session, title);
    await syncChanges(session, ADA.id);
    const before = await ok(session, 'local_read', { account: ADA.id });
    assert.ok(BigInt(before.cursor) >= 3n);

    // The service comes back without its store: this PC's session is gone, the account is not.
    await service.reset();
    await syncUntil(
      session,
      `return buttonNamed(footer(), 'Sign in again') !== null`,
      'the sidebar to offer signing in again',
    );
    await clickInPage(session, `return buttonNamed(footer(), 'Sign in again')`, 'Sign in again');
    await session.waitFor(present(SIGN_IN_DIALOG));
    await session.type(`${SIGN_IN_DIALOG} input[name=password]`, ADA.password);
    await session.click(`${SIGN_IN_DIALOG} button[type=submit]`);
    await session.waitFor(`return document.querySelector('${SIGN_IN_DIALOG}') === null`, {
      timeout: 20000,
    });

    // It answers, and refuses a pull from a position past its head: that is what the line says.
    await waitInPage(
      session,
      `return syncLine() === arguments[0]`,
      'the refusal',
      [REFUSED],
      25000,
    );
    // The sign-in was taken: it is not asked for again.
    assert.equal(await inPage(session, `return buttonNamed(footer(), 'Sign in again');`), null);
    const after = await ok(session, 'local_read', { account: ADA.id });
    assert.deepEqual(after.projection.tasks.map((task) => task.title).sort(), [...titles].sort());
    assert.deepEqual([after.cursor, after.queue], [before.cursor, before.queue]);

    // Sync now asks again; the service still refuses, and the line says so again.
    await clickInPage(session, `return buttonNamed(footer(), 'Sync now')`, 'Sync now');
    await waitInPage(
      session,
      `return buttonNamed(footer(), 'Sync now')?.disabled === false && syncLine() === arguments[0]`,
      'the refusal after asking again',
      [REFUSED],
      25000,
    );

    // Signing out now would remove the only copy: the confirmation says so, and Return, as the
    // window's own focus left it, keeps the workspace.
    assert.equal(await openSignOut(session), ONLY_COPY);
    await session.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: RETURN },
          { type: 'keyUp', value: RETURN },
        ],
      },
    ]);
    await waitInPage(
      session,
      `return openDialog('Sign out of this PC?') === null`,
      'the confirmation to close',
    );
    const kept = await ok(session, 'local_read', { account: ADA.id });
    assert.deepEqual(kept.projection.tasks.map((task) => task.title).sort(), [...titles].sort());
    assert.equal(await inPage(session, `return syncLine();`), REFUSED);

    // The service has no timezone now; saving the formats sends this PC's again, and nothing
    // speaks of another device or of a change waiting.
    await openAccountSettings(session);
    assert.equal(await inPage(session, `return timezoneHint();`), TIMEZONE_IN_USE);
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.regional-settings'), 'Time Format')`,
      'Time Format',
    );
    await waitInPage(
      session,
      `return [...document.querySelectorAll('[role=option]')].some((o) => o.textContent.trim() === '12-hour AM/PM (2:30 PM)')`,
      'the time format choices',
    );
    await clickInPage(
      session,
      `return [...document.querySelectorAll('[role=option]')]
        .find((option) => option.textContent.trim() === '12-hour AM/PM (2:30 PM)')`,
      '12-hour AM/PM (2:30 PM)',
    );
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.regional-settings'), 'Save changes')`,
      'Save changes',
    );
    await waitInPage(
      session,
      `return buttonNamed(document.querySelector('.regional-settings'), 'Success') !== null`,
      '"Success" after saving',
    );
    await waitInPage(
      session,
      `return timezoneHint() === arguments[0] && syncLine() === arguments[1]`,
      'the timezone accepted while the workspace is still refused',
      [TIMEZONE_IN_USE, REFUSED],
      25000,
    );

    // Started again while the service cannot be reached, the window still knows it refused.
    await service.pause();
    try {
      session = await restart();
      assert.equal(await inPage(session, `return syncLine();`), REFUSED);
      assert.equal(await openSignOut(session), ONLY_COPY);
      await clickInPage(
        session,
        `return buttonNamed(openDialog('Sign out of this PC?'), 'Cancel')`,
        'Cancel',
      );
      await waitInPage(
        session,
        `return openDialog('Sign out of this PC?') === null`,
        'the confirmation to close',
      );
    } finally {
      await service.resume();
    }
  });

  test('a change the service did not take needs review, and the sidebar leads there', async (session) => {
    const task = await createTask(session, 'Budget');
    await syncChanges(session, ADA.id);
    // Another device renames it as this PC's completion arrives; the resend meets it too.
    await service.rejectNextPush(ADA.id, task.id, { title: 'Theirs' }, { pushes: 2 });
    await waitInPage(
      session,
      `return document.querySelector('input[aria-label="Complete Budget"]') !== null`,
      '"Budget" on the board',
    );
    await session.click('input[aria-label="Complete Budget"]');
    await syncUntil(
      session,
      `return syncLine() === ${JSON.stringify(NEEDS_REVIEW)}`,
      'the sync line to ask for review',
    );

    // From another module, the sidebar's button opens the review on the tasks screen.
    await session.click('.sidebar-item[data-item="notes"]');
    await session.waitFor(
      `return document.querySelector('main#content')?.dataset.guideModule === 'notes'`,
    );
    await clickInPage(session, `return buttonNamed(footer(), 'Review changes')`, 'Review changes');
    await waitInPage(
      session,
      `return openDialog('Review saved changes') !== null &&
         document.querySelector('main#content').dataset.guideModule === 'tasks'`,
      'the review open on the tasks screen',
    );
  });

  test('an assistant action saved before signing out shows as saved after signing in again', async (session) => {
    await session.click('.sidebar-item[data-item="chat"]');
    await waitInPage(session, `return composer() && !composer().disabled`, 'the composer');
    await inPage(
      session,
      `const area = composer();
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, 'add task Buy milk');
       area.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await waitInPage(session, `return composer().value === 'add task Buy milk'`, 'the typed text');
    await inPage(session, `composer().closest('form').requestSubmit();`);
    await waitInPage(session, `return savedBadges() === 1`, 'one "Saved" card', [], 20000);
    await syncChanges(session, ADA.id);

    await signOutFromProfileMenu(session);
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE, 25000);
    await session.click('.sidebar-item[data-item="chat"]');
    // The newest conversation opens with its card as it was: saved, with nothing to re-check.
    await waitInPage(
      session,
      `return savedBadges() === 1 && !chat().querySelector('.action-card-failed')`,
      'the restored "Saved" card',
      [],
      20000,
    );
  });
}
