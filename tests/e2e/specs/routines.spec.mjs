// The routines screen in the real window against the fake web service: a daily routine at 09:30
// created through the editor, today's task made from its row menu, and that task on the tasks
// screen and among the dashboard's tasks for today.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { FORM_HELPERS, ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const { clickInPage, inPage, waitInPage } = pageScripts(FORM_HELPERS);

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test("routines: a daily routine at 09:30 makes today's task by hand", async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    service ??= await FakeService.start(port);
    const profile = await context.profile();
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE);

    await session.click('.sidebar-item[data-item="routines"]');
    await session.waitFor(present('.routines-content'), { timeout: 15000 });

    await clickInPage(session, `return buttonNamed(document, 'Create routine')`, 'Create routine');
    await waitInPage(
      session,
      `return document.querySelector('.routine-editor-dialog[open] form') !== null`,
      'the routine editor',
    );
    await inPage(
      session,
      `const form = document.querySelector('.routine-editor-dialog[open] form');
       setValue(fieldLabelled(form, 'Routine Title'), 'Stretch');
       setTime(form.querySelector('.time-field'), '09:30');`,
    );
    await clickInPage(
      session,
      `const form = document.querySelector('.routine-editor-dialog[open] form');
       return buttonNamed(form, 'Create routine') ?? buttonNamed(form, 'Save');`,
      'the editor\'s "Create routine" button',
    );
    await waitInPage(
      session,
      `return document.querySelector('.routine-editor-dialog[open]') === null`,
      'the editor to close after saving',
    );
    const row = await waitInPage(
      session,
      `const row = [...document.querySelectorAll('.routine-row')]
         .find((item) => item.querySelector('.routine-row-name')?.textContent === 'Stretch');
       return row ? row.querySelector('.routine-row-meta').textContent : null;`,
      'the routine "Stretch" on the My tasks card',
    );
    assert.match(row, /Daily/);
    assert.match(row, /09:30/);

    await inPage(
      session,
      `byLabel(document, 'More actions for Stretch').closest('details').open = true;`,
    );
    await waitInPage(
      session,
      `return buttonNamed(document, 'Create task for today') !== null`,
      'the row menu',
    );
    await clickInPage(
      session,
      `return buttonNamed(document, 'Create task for today')`,
      'Create task for today',
    );

    const routine = await waitUntil(
      async () => {
        const local = await ok(session, 'local_read', { account: ADA.id });
        const made = local.projection.routines.find((item) => item.title === 'Stretch');
        const task = made && local.projection.tasks.find((item) => item.routineId === made.id);
        return task ? { made, task } : null;
      },
      { timeout: 20000, what: "today's task of Stretch in the local document" },
    );
    assert.equal(routine.task.title, 'Stretch');
    assert.equal(routine.task.due.kind, 'datetime');

    await session.click('.sidebar-item[data-item="tasks"]');
    await session.waitFor(present('.list-board'), { timeout: 15000 });
    await waitInPage(
      session,
      `return [...document.querySelectorAll('.task-row-title-text')].some((title) => title.textContent === 'Stretch')`,
      '"Stretch" on the tasks screen',
    );

    // The dashboard counts today's task of the routine among the tasks for today.
    await session.click('.sidebar-item[data-item="dashboard"]');
    await waitInPage(
      session,
      `const card = [...document.querySelectorAll('.overview-stats-grid .stat-card')]
         .find((item) => item.querySelector('.stat-card-label')?.textContent.trim() === 'Tasks for Today');
       return card && Number(card.querySelector('.stat-card-value')?.textContent) === 1;`,
      '"Tasks for Today" counting today\'s task of "Stretch"',
    );
  });
}
