// The reminders screen in the real window against the fake web service: a reminder created in the
// editor appears on the board, the Active switch moves it out of the active ones, and deleting it
// removes it here and, once synced, on the service.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { FORM_HELPERS, ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  syncChanges,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

// Page helpers: find by accessible text the way a user reads the screen.
const PAGE_HELPERS = `${FORM_HELPERS}
  const card = (title) => document.querySelector('.reminder-board article[aria-label="' + title + '"]');
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS, {
  describe: `return [document.querySelector('.reminders-content')?.innerText.slice(0, 600),
    'dialogs: ' + [...document.querySelectorAll('dialog[open]')].map((d) => d.className + ':' + d.innerText.slice(0, 200)).join(' / '),
    ...[...document.querySelectorAll('[role=alert]')].map((alert) => alert.textContent)]
    .join(' | ')`,
});

const TITLE = 'Renew example.com';
const entryNamed = (document) =>
  (document.projection.reminderEntries ?? []).find((entry) => entry.title === TITLE);

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test('reminders: create in the editor, turn off Active, delete; synced', async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    service ??= await FakeService.start(port);
    const profile = await context.profile();
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE);

    await session.click('.sidebar-item[data-item="reminders"]');
    await session.waitFor(present('.reminders-content'), { timeout: 15000 });

    // A yearly reminder (the editor's default repeat) anchored on 2020-06-15.
    await clickInPage(
      session,
      `return buttonNamed(document, 'Create reminder')`,
      'Create reminder',
    );
    await waitInPage(
      session,
      `return document.querySelector('.reminder-entry-editor-panel[open] form') !== null`,
      'the reminder editor',
    );
    await inPage(
      session,
      `const form = document.querySelector('.reminder-entry-editor-panel[open] form');
       setValue(fieldLabelled(form, 'Title'), arguments[0]);
       setDate(form.querySelector('.date-field-input'), '2020-06-15');`,
      TITLE,
    );
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.reminder-entry-editor-panel[open] form'), 'Save')`,
      'Save',
    );
    await waitInPage(
      session,
      `return document.querySelector('.reminder-entry-editor-panel[open]') === null && card(arguments[0]) !== null`,
      'the new reminder on the board',
      [TITLE],
    );
    const schedule = await inPage(
      session,
      `return card(arguments[0]).querySelector('.reminder-card-schedule').textContent;`,
      TITLE,
    );
    assert.match(schedule, /15\/06\/20\d\d/);
    assert.match(schedule, /Every 1 year/);
    const created = entryNamed(await ok(session, 'local_read', { account: ADA.id }));
    assert.ok(created, 'the reminder is in the local document');
    assert.equal(created.anchorDate, '2020-06-15');
    assert.equal(created.intervalMonths, 12);
    assert.equal(created.daysBefore, 7);

    // Turning Active off archives it: it leaves the active ones and shows under "All".
    await clickInPage(
      session,
      `return byLabel(card(arguments[0]), 'Active: ' + arguments[0])`,
      `Active: ${TITLE}`,
      [TITLE],
    );
    await waitInPage(
      session,
      `return card(arguments[0]) === null`,
      'the reminder to leave the active ones',
      [TITLE],
    );
    await waitUntil(
      async () => entryNamed(await ok(session, 'local_read', { account: ADA.id }))?.archivedAt,
      { timeout: 10000, what: 'the reminder archived in the local document' },
    );
    // Its push settles first, so that the delete below is based on the current revision.
    await syncChanges(session, ADA.id);
    await clickInPage(session, `return byLabel(document, 'Show reminders')`, 'Show reminders');
    await waitInPage(
      session,
      `return [...document.querySelectorAll('[role=option]')].some((o) => o.textContent.trim() === 'All')`,
      'the status choices',
    );
    await clickInPage(
      session,
      `return [...document.querySelectorAll('[role=option]')].find((o) => o.textContent.trim() === 'All')`,
      'All',
    );
    await waitInPage(
      session,
      `return card(arguments[0])?.querySelector('.reminder-card-countdown')?.textContent === 'Inactive'`,
      'the inactive reminder under "All"',
      [TITLE],
    );

    // Delete from the card's menu, confirmed.
    await inPage(
      session,
      `byLabel(card(arguments[0]), 'More actions for: ' + arguments[0]).closest('details').open = true;`,
      TITLE,
    );
    await waitInPage(session, `return buttonNamed(document, 'Delete') !== null`, 'the card menu');
    await clickInPage(session, `return buttonNamed(document, 'Delete')`, 'Delete');
    await waitInPage(
      session,
      `return openDialog('Delete reminder?') !== null`,
      'the delete confirmation',
    );
    await clickInPage(
      session,
      `return buttonNamed(openDialog('Delete reminder?'), 'Confirm')`,
      'Confirm',
    );
    await waitInPage(
      session,
      `return card(arguments[0]) === null && openDialog('Delete reminder?') === null`,
      'the reminder to go',
      [TITLE],
    );
    const local = entryNamed(await ok(session, 'local_read', { account: ADA.id }));
    assert.ok(local.deletedAt, 'deleted in the local document');

    await syncChanges(session, ADA.id);
    const remote = await service.workspace(ADA.id);
    const theirs = (remote.projection.reminderEntries ?? []).find((entry) => entry.id === local.id);
    assert.ok(theirs, 'the reminder reached the service');
    assert.ok(theirs.deletedAt, 'deleted on the service');
    assert.ok(theirs.archivedAt, 'archived on the service');
    await session.end();
  });
}
