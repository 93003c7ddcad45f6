// The dashboard in the real window against the fake web service: a task due today written on
// another device counts in "Tasks for Today" and shows in the agenda; a widget hidden in customize
// mode stays hidden after a restart and comes back from the gallery; the composer's text goes to
// the chat module through the shell.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  WORKSPACE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const PAGE_HELPERS = `
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const widget = (title) => [...document.querySelectorAll('.overview-widget-card[data-card-id]')]
    .find((card) => card.querySelector('.dashboard-widget-title')?.textContent.trim() === title) ?? null;
  const tile = (label) => [...document.querySelectorAll('.overview-stats-grid .stat-card')]
    .find((card) => card.querySelector('.stat-card-label')?.textContent.trim() === label) ?? null;
  const tileValue = (label) => Number(tile(label)?.querySelector('.stat-card-value')?.textContent);
  const shownModule = () => document.querySelector('main[data-guide-module]')?.getAttribute('data-guide-module');
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

// The local date of the window's clock, as the dashboard reads "today" without an account zone.
const localToday = () => {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
};

async function openDashboard(session) {
  await ok(session, 'desktop_run_command', { command: 'dashboard' });
  await session.waitFor(present('.overview-container .overview-widgets-grid'), { timeout: 15000 });
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'dashboard: counts a task due today, keeps a hidden widget across a restart, hands text to chat',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      let session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);
      await openDashboard(session);
      await waitInPage(
        session,
        `return Number.isFinite(tileValue('Tasks for Today'))`,
        'the "Tasks for Today" tile',
      );
      const before = await inPage(session, `return tileValue('Tasks for Today')`);

      // A task due today, written on another device.
      const id = await newId();
      await service.change(ADA.id, await newId(), {
        type: 'task.create',
        task: {
          id,
          title: 'Renew the passport',
          description: '',
          due: { kind: 'date', date: localToday() },
          scheduled: null,
        },
      });
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await ok(session, 'local_read', { account: ADA.id })).projection.tasks.some(
            (task) => task.id === id,
          ),
        { timeout: 20000, what: 'the task in the local document' },
      );
      await waitInPage(
        session,
        `return tileValue('Tasks for Today') === arguments[0]`,
        '"Tasks for Today" to count the new task',
        [before + 1],
      );
      const agenda = await inPage(
        session,
        `return [...widget('Upcoming Tasks').querySelectorAll('.task-row-title-text')].map((title) => title.textContent)`,
      );
      assert.ok(agenda.includes('Renew the passport'), `agenda rows: ${agenda.join(', ')}`);

      // Hide "Recent notes" in customize mode.
      await clickInPage(session, `return buttonNamed(document, 'Widgets')`, 'Widgets');
      await waitInPage(
        session,
        `return buttonNamed(document, 'Done editing') !== null`,
        'customize mode',
      );
      await clickInPage(
        session,
        `return buttonNamed(widget('Recent notes'), 'Hide widget')`,
        'Hide widget',
      );
      await waitInPage(session, `return widget('Recent notes') === null`, 'the notes widget to go');
      await clickInPage(session, `return buttonNamed(document, 'Done editing')`, 'Done editing');

      // Quit and start again: still hidden.
      await session.execute(`setTimeout(() =>
      window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
      await context.waitForInstanceGone();
      await session.end();
      session = await profile.launch();
      await session.waitFor(present(WORKSPACE), { timeout: 15000 });
      await openDashboard(session);
      await waitInPage(session, `return widget('Upcoming Tasks') !== null`, 'the widgets');
      assert.equal(await inPage(session, `return widget('Recent notes') === null`), true);

      // Back from the gallery.
      await clickInPage(session, `return buttonNamed(document, 'Widgets')`, 'Widgets');
      await waitInPage(
        session,
        `return buttonNamed(document, 'Add widget') !== null`,
        'the add tile',
      );
      await clickInPage(session, `return buttonNamed(document, 'Add widget')`, 'Add widget');
      await waitInPage(
        session,
        `return buttonNamed(document, 'Add widget: Recent notes') !== null`,
        'the gallery',
      );
      assert.equal(
        await inPage(
          session,
          `return buttonNamed(document, 'Add widget: Upcoming Tasks').disabled`,
        ),
        true,
      );
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add widget: Recent notes')`,
        'Add widget: Recent notes',
      );
      await waitInPage(session, `return widget('Recent notes') !== null`, 'the notes widget back');
      await clickInPage(session, `return buttonNamed(document, 'Done editing')`, 'Done editing');

      // Quick capture: the text is left for the chat, which the shell then shows.
      const address = await inPage(session, `return window.location.href`);
      await inPage(
        session,
        `const area = document.querySelector('.overview-ai-dock-container textarea');
         const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
         setter.call(area, 'What is due this week?');
         area.dispatchEvent(new Event('input', { bubbles: true }));`,
      );
      await waitInPage(
        session,
        `return !document.querySelector('.overview-ai-dock-container .ai-bar-send').disabled`,
        'the send button',
      );
      await clickInPage(
        session,
        `return document.querySelector('.overview-ai-dock-container .ai-bar-send')`,
        "Send in the dashboard's assistant bar",
      );
      await waitInPage(session, `return shownModule() === 'chat'`, 'the chat module');
      assert.equal(await inPage(session, `return window.location.href`), address);
      await session.end();
    },
  );
}
