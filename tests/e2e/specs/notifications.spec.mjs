// The notification centre in the real window against the fake web service: a reminder entry from
// another device comes due, is shown as a toast and counted on the bell, opens from the centre in
// the focus view, which removes it from the inbox, and the centre is then empty; signing out and
// in again to the same account does not bring it back.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  signOutFromProfileMenu,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const PAGE_HELPERS = `
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const openDialog = (name) => [...document.querySelectorAll('dialog[open]')]
    .find((dialog) => dialog.querySelector('h1, h2')?.textContent.trim() === name) ?? null;
  const bell = () => document.querySelector('.sidebar-notifications [data-tour=notifications]');
  const panel = () => document.querySelector('.notification-center-panel[data-state=open]');
`;

const { clickInPage, waitInPage } = pageScripts(PAGE_HELPERS, {
  describe: 'return document.querySelector(".sidebar-footer")?.innerText.slice(0, 400)',
  where: 'the sidebar footer shows',
});

// A reminder's clock time has whole minutes: the next whole minute from the instant `at`, as a
// UTC date and clock time, and as an instant.
function minuteFrom(at) {
  const due = new Date(Math.ceil(at / 60_000) * 60_000);
  return { date: due.toISOString().slice(0, 10), time: due.toISOString().slice(11, 16), at: +due };
}

const TITLE = 'Renew passport';

// What a reminder's due time leaves a sync that brings it: as many times what the last sync took
// here and now, and never less than the least lead.
const SYNCS_OF_LEAD = 4;
const LEAST_LEAD = 15000;

// Syncs until the account's local document holds the reminder entry as `arrived` tells, within
// `timeout` ms; answers how long that took.
async function syncedHere(session, id, arrived, timeout, what) {
  const began = Date.now();
  await ok(session, 'desktop_run_command', { command: 'sync' });
  await waitUntil(
    async () =>
      (await ok(session, 'local_read', { account: ADA.id })).projection.reminderEntries?.some(
        (entry) => entry.id === id && arrived(entry),
      ),
    { timeout, what: `${what} in the local document` },
  );
  return Date.now() - began;
}

// A reminder entry from another device that comes due soon after it reaches this PC, so that the
// toast comes from the program's own look at the clock, not from the entry's arrival. Its due
// time follows the steps rather than the clock: made far from due, the entry is brought here by
// a sync, which tells how long the next one may take; then it is moved due at the next whole
// minute that leaves that time, and must reach this PC again before it is due.
async function reminderDueSoon(session, service, title) {
  const [id, device] = [await newId(), await newId()];
  const far = minuteFrom(Date.now() + 30 * 86_400_000);
  await service.change(ADA.id, device, {
    type: 'reminderEntry.create',
    id,
    entry: {
      title,
      description: '',
      anchorDate: far.date,
      intervalMonths: null,
      daysBefore: 0,
      time: far.time,
      timezone: 'UTC',
    },
  });
  const took = await syncedHere(session, id, () => true, 60000, `"${title}"`);

  const due = minuteFrom(Date.now() + Math.max(LEAST_LEAD, SYNCS_OF_LEAD * took));
  await service.change(ADA.id, device, {
    type: 'reminderEntry.patch',
    id,
    patch: { anchorDate: due.date, time: due.time },
  });
  await syncedHere(
    session,
    id,
    (entry) => entry.anchorDate === due.date && entry.time === due.time,
    Math.max(0, due.at - Date.now()),
    `"${title}" due at ${due.time}`,
  );
  assert.ok(Date.now() < due.at, `"${title}" reached this PC only once it was due`);
  return { id, due: due.at };
}

// The toast of a due reminder (delivery looks at the clock every few seconds).
const toastShown = (context, what) =>
  waitUntil(async () => context.toastCounts().displayed > 0, {
    timeout: 180000,
    interval: 250,
    what,
  });

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'notifications: a due reminder is toasted, counted, opened from the centre and cleared',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);
      await waitInPage(
        session,
        `return bell()?.getAttribute('aria-label') === 'Notifications'`,
        'the bell',
      );

      await context.clearToasts();

      // A reminder entry from another device, due soon after it reaches this PC.
      const { id } = await reminderDueSoon(session, service, TITLE);
      await toastShown(context, 'the toast of the due reminder');
      const inbox = await ok(session, 'notification_list', { account: ADA.id });
      assert.equal(inbox.length, 1);
      assert.deepEqual(inbox[0].reminderEntryIds, [id]);
      await waitInPage(
        session,
        `return bell()?.getAttribute('aria-label') === 'Notifications: Unread 1' && bell().textContent === '1'`,
        'the bell to count one unread notification',
        [],
        30000,
      );

      // The centre lists it in today's reminder group; opening it shows the focus view.
      await clickInPage(session, `return bell()`, 'the bell');
      await waitInPage(session, `return panel() !== null`, 'the notification centre');
      await clickInPage(
        session,
        `return panel().querySelector('.notification-group-toggle')`,
        "the reminder group's toggle",
      );
      await waitInPage(
        session,
        `return panel().querySelector('.notification-item-title')?.firstChild?.textContent === arguments[0]`,
        'the reminder in the centre',
        [TITLE],
      );
      await clickInPage(
        session,
        `return panel().querySelector('.notification-item-open')`,
        'the reminder in the centre',
      );
      await waitInPage(
        session,
        `const view = openDialog('Reminders');
         return view !== null && [...view.querySelectorAll('.notification-focus-title')]
           .some((title) => title.textContent === arguments[0]);`,
        'the focus view with the reminder',
        [TITLE],
      );
      await waitUntil(
        async () => (await ok(session, 'notification_list', { account: ADA.id })).length === 0,
        { timeout: 15000, what: 'the opened entry to leave the inbox' },
      );
      await clickInPage(session, `return buttonNamed(openDialog('Reminders'), 'Close')`, 'Close');
      await waitInPage(
        session,
        `return openDialog('Reminders') === null`,
        'the focus view to close',
      );

      await clickInPage(session, `return bell()`, 'the bell');
      await waitInPage(
        session,
        `return panel()?.querySelector('.empty-state-title, .overview-empty-state p')?.textContent === 'All caught up!'
          && bell().getAttribute('aria-label') === 'Notifications'`,
        '"All caught up!" and an uncounted bell',
      );

      // Signed out and in again, the delivered reminder is not shown again. A second reminder,
      // due after the sign-in, marks a delivery that would have taken the first one along.
      await signOutFromProfileMenu(session);
      await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
      await context.clearToasts();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE, 30000);
      const later = await reminderDueSoon(session, service, 'Book the dentist');
      await toastShown(context, 'the toast of the later reminder');
      const after = await ok(session, 'notification_list', { account: ADA.id });
      assert.deepEqual(
        after.map((entry) => entry.reminderEntryIds),
        [[later.id]],
      );
      assert.equal(context.toastCounts().displayed, 1);
    },
    // Each reminder comes due about a minute after its sync, later on a slow machine.
    { timeout: 480000 },
  );
}
