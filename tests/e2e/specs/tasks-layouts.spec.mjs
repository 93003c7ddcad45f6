// The tasks screen's other surfaces in the real window against the fake web service: a task's
// specific-time reminder and a list's daily notification, the week with a routine's forecast, the
// calendar's day dialog, a card moved first from the keyboard and kept across a restart, and a
// rejected rename settled in the sync review with the synced version.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { FORM_HELPERS, ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  WORKSPACE,
  present,
  signInWithPassword,
  syncChanges,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

// Page helpers: find by accessible text the way a user reads the screen.
const PAGE_HELPERS = `${FORM_HELPERS}
  const cardOrder = () => [...document.querySelectorAll('.list-board > .list-card')]
    .map((card) => card.querySelector('.list-card-name').textContent);
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

const dayFromToday = (days) => new Date(Date.now() + days * 86_400_000).toISOString().slice(0, 10);

const taskNamed = (document, title) =>
  document.projection.tasks.find((task) => task.title === title);

// Signs in on a new profile, makes the changes as another device and waits for them locally.
async function startWith(context, service, commands, arrived) {
  const profile = await context.profile();
  const session = await profile.launch();
  await signInWithPassword(session, ADA);
  await waitForSyncStatus(session, UP_TO_DATE);
  const device = await newId();
  for (const command of commands) await service.change(ADA.id, device, command);
  await ok(session, 'desktop_run_command', { command: 'sync' });
  await waitUntil(async () => arrived(await ok(session, 'local_read', { account: ADA.id })), {
    timeout: 20000,
    what: "the other device's changes in the local document",
  });
  await openTasks(session);
  return { profile, session };
}

async function openTasks(session) {
  await session.click('.sidebar-item[data-item="tasks"]');
  await session.waitFor(present('.list-board'), { timeout: 15000 });
}

async function chooseLayout(session, name) {
  await clickInPage(session, `return byLabel(document, arguments[0])`, name, [name]);
  await waitInPage(
    session,
    `return byLabel(document, arguments[0])?.getAttribute('aria-pressed') === 'true'`,
    `the ${name} pressed`,
    [name],
  );
}

// Opens the editor of a task through its row menu.
async function editTask(session, title) {
  await inPage(
    session,
    `byLabel(document, 'More actions for ' + arguments[0]).closest('details').open = true;`,
    title,
  );
  await waitInPage(session, `return buttonNamed(document, 'Edit task') !== null`, 'the row menu');
  await clickInPage(session, `return buttonNamed(document, 'Edit task')`, 'Edit task');
  await waitInPage(
    session,
    `return document.querySelector('.task-editor-dialog[open] form') !== null`,
    'the task editor',
  );
}

async function closeEditorWith(session, label) {
  await clickInPage(
    session,
    `return buttonNamed(document.querySelector('.task-editor-dialog[open] form'), arguments[0])`,
    `${label} in the task editor`,
    [label],
  );
  await waitInPage(
    session,
    `return document.querySelector('.task-editor-dialog[open]') === null`,
    `the editor to close after "${label}"`,
  );
}

// The W3C key values of the arrows.
const ARROW_LEFT = '\uE012';
const ARROW_UP = '\uE013';
const ARROW_DOWN = '\uE015';

// Presses a key on whatever has the focus, through the engine's input as the user would.
async function press(session, key) {
  await session.performActions([
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: key },
        { type: 'keyUp', value: key },
      ],
    },
  ]);
  await session.releaseActions();
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  const ready = async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    service ??= await FakeService.start(port);
  };

  suite.test(
    'tasks layouts: reminders, list notifications, week forecast, calendar day, card moved by keyboard and kept',
    async () => {
      await ready();
      const today = dayFromToday(0);
      const tomorrow = dayFromToday(1);
      const work = await newId();
      const report = await newId();
      const routine = await newId();
      const { profile, session: first } = await startWith(
        context,
        service,
        [
          { type: 'list.create', id: work, name: 'Work', color: 'sky' },
          {
            type: 'task.create',
            task: {
              id: report,
              title: 'Report',
              description: '',
              due: { kind: 'date', date: today },
              scheduled: null,
              listId: work,
            },
          },
          {
            type: 'routine.create',
            id: routine,
            routine: {
              title: 'Morning review',
              frequency: 'daily',
              cron: 'FREQ=DAILY;BYHOUR=8;BYMINUTE=0',
              activeFrom: today,
            },
          },
        ],
        (local) =>
          local.projection.tasks.some((task) => task.id === report) &&
          local.projection.routines.some((item) => item.id === routine),
      );
      let session = first;
      await waitInPage(
        session,
        `return document.querySelector('.list-card[data-list-id="${work}"] .task-row-title')?.textContent === 'Report'`,
        '"Report" on the Work card',
      );

      // A reminder at a specific time, added in the task's editor.
      await editTask(session, 'Report');
      const reminders = '.task-editor-dialog[open] .task-reminders-section';
      await inPage(
        session,
        `document.querySelector(arguments[0]).querySelector('details').open = true;`,
        reminders,
      );
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector(arguments[0]), 'Specific time')`,
        'Specific time',
        [reminders],
      );
      await waitInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open] .reminder-composer .date-field-input') !== null`,
        'the reminder composer',
      );
      const composer = '.task-editor-dialog[open] .reminder-composer';
      await inPage(
        session,
        `const composer = document.querySelector(arguments[0]);
         setDate(composer.querySelector('.date-field-input'), arguments[1]);
         setTime(composer.querySelector('.time-field'), '10:00');`,
        composer,
        tomorrow,
      );
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector(arguments[0]), 'Create')`,
        'Create in the reminder composer',
        [composer],
      );
      const shown = await waitInPage(
        session,
        `const row = document.querySelector('.task-editor-dialog[open] .task-reminder-row');
         return row && document.querySelector('.task-editor-dialog[open] .reminder-composer') === null
           ? row.textContent : null;`,
        'the new reminder in the editor',
      );
      assert.match(shown, /10:00/);
      await closeEditorWith(session, 'Cancel');

      // "Work" is notified daily at 07:30.
      await clickInPage(
        session,
        `return byLabel(document, 'Task notifications')`,
        'Task notifications',
      );
      await waitInPage(
        session,
        `return openDialog('Task notifications')?.querySelector('.list-notification-row') != null`,
        'the Task notifications dialog',
      );
      await clickInPage(
        session,
        `const row = [...openDialog('Task notifications').querySelectorAll('.list-notification-row')]
           .find((item) => item.querySelector('.list-notification-name').textContent === 'Work');
         return row.querySelector('input[role=switch]');`,
        'the switch of Work',
      );
      await waitInPage(
        session,
        `return byLabel(openDialog('Task notifications'), 'Notification time: Work')?.disabled === false`,
        'the Work time enabled',
      );
      await inPage(
        session,
        `setTime(byLabel(openDialog('Task notifications'), 'Notification time: Work'), '07:30');`,
      );
      await clickInPage(
        session,
        `return buttonNamed(openDialog('Task notifications'), 'Save')`,
        'Save in Task notifications',
      );
      await waitInPage(
        session,
        `return openDialog('Task notifications') === null`,
        'the Task notifications dialog to close after saving',
      );
      await waitInPage(
        session,
        `return byLabel(document, 'Reminders for Work')?.classList.contains('reminder-enabled')`,
        'the Work card showing its daily reminder',
      );
      const local = await ok(session, 'local_read', { account: ADA.id });
      const live = local.projection.reminders.filter((item) => item.deletedAt === null);
      const specific = live.find((item) => item.taskId === report);
      assert.equal(specific?.triggerKind, 'absolute');
      assert.ok(specific.fixedTriggerAt.startsWith(`${tomorrow}T10:00`), specific.fixedTriggerAt);
      const daily = live.find((item) => item.triggerKind === 'list_daily' && item.listId === work);
      assert.equal(daily?.dailyTime, '07:30');

      // The week shows the task on its day and the routine's forecast.
      await chooseLayout(session, 'Week layout');
      await waitInPage(
        session,
        `const day = document.querySelector('.task-week .week-day time[datetime="${today}"]')
           ?.closest('.week-day');
         return !!day && [...day.querySelectorAll('.task-row-title')].some((title) => title.textContent === 'Report');`,
        '"Report" on today in the week',
      );
      const forecasts = await waitInPage(
        session,
        `const found = [...document.querySelectorAll('.task-week .week-forecast')]
           .map((item) => [item.closest('.week-day').querySelector('time').getAttribute('datetime'),
             item.querySelector('.week-forecast-title').textContent,
             item.querySelector('.week-forecast-mark').textContent]);
         return found.length > 0 ? found : null;`,
        'the routine forecasts in the week',
        [],
        20000,
      );
      assert.ok(
        forecasts.some(
          ([day, title, mark]) =>
            day === today && title === 'Morning review' && mark === 'Expected',
        ),
        JSON.stringify(forecasts),
      );

      // The calendar's "Open day" lists the task in the day dialog.
      await chooseLayout(session, 'Calendar layout');
      await waitInPage(
        session,
        `return document.querySelector('.task-calendar .calendar-go-to input') !== null`,
        'the month grid',
      );
      await inPage(
        session,
        `setValue(document.querySelector('.task-calendar .calendar-go-to input'), arguments[0]);`,
        today,
      );
      await waitInPage(
        session,
        `return buttonNamed(document.querySelector('.task-calendar'), 'Open day')?.disabled === false`,
        '"Open day" enabled',
      );
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('.task-calendar'), 'Open day')`,
        'Open day',
      );
      const inDay = await waitInPage(
        session,
        `const dialog = openDialog('Tasks for selected day');
         const titles = dialog ? [...dialog.querySelectorAll('.task-row-title')].map((title) => title.textContent) : [];
         return titles.length > 0 ? titles : null;`,
        'the day dialog with its tasks',
      );
      assert.deepEqual(inDay, ['Report']);
      await clickInPage(
        session,
        `return buttonNamed(openDialog('Tasks for selected day'), 'Close')`,
        'Close',
      );
      await waitInPage(
        session,
        `return openDialog('Tasks for selected day') === null`,
        'the day dialog to close',
      );

      // Back on the board, "Work" goes first from the keyboard on its drag handle.
      await chooseLayout(session, 'List layout');
      await waitInPage(session, `return cardOrder().length === 2`, 'the two cards');
      assert.deepEqual(await inPage(session, `return cardOrder()`), ['My tasks', 'Work']);
      await inPage(
        session,
        `byLabel(document, 'Drag to reorder; use arrow keys to move: Work').focus();`,
      );
      // The handle keeps the focus as its card moves, so the keys go on moving it.
      for (const [key, order] of [
        [ARROW_LEFT, 'Work,My tasks'],
        [ARROW_DOWN, 'My tasks,Work'],
        [ARROW_UP, 'Work,My tasks'],
      ]) {
        await press(session, key);
        await waitInPage(
          session,
          `return cardOrder().join() === arguments[0]`,
          `the cards in the order ${order}`,
          [order],
        );
      }
      await waitInPage(
        session,
        `return document.querySelector('.task-content > output[aria-live]')?.textContent === 'Work moved to position 1.'`,
        'the move announced',
      );

      // Quit and start again: the order, the reminder and the notification are kept.
      await session.execute(`setTimeout(() =>
        window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
      await context.waitForInstanceGone();
      await session.end();
      session = await profile.launch();
      await session.waitFor(present(WORKSPACE), { timeout: 15000 });
      await openTasks(session);
      await waitInPage(
        session,
        `return cardOrder().join() === 'Work,My tasks'`,
        'Work still first after the restart',
      );
      await waitInPage(
        session,
        `return byLabel(document, 'Reminders for Work')?.classList.contains('reminder-enabled')`,
        'the list notification of Work still on',
      );
      const reopened = await ok(session, 'local_read', { account: ADA.id });
      assert.ok(
        reopened.projection.reminders.some(
          (item) => item.taskId === report && item.deletedAt === null,
        ),
        'the task reminder is kept',
      );

      // Both reminders reach the service once synced.
      await syncChanges(session, ADA.id);
      const remote = (await service.workspace(ADA.id)).projection.reminders.filter(
        (item) => item.deletedAt === null,
      );
      assert.equal(
        remote.find((item) => item.id === specific.id)?.fixedTriggerAt,
        specific.fixedTriggerAt,
      );
      assert.equal(remote.find((item) => item.id === daily.id)?.dailyTime, '07:30');
      await session.end();
    },
    { timeout: 240000 },
  );

  suite.test(
    'tasks sync review: a rename rejected by the service settles on the synced version',
    async () => {
      await ready();
      const budget = await newId();
      const { session } = await startWith(
        context,
        service,
        [
          {
            type: 'task.create',
            task: {
              id: budget,
              title: 'Budget',
              description: '',
              due: null,
              scheduled: null,
              listId: null,
            },
          },
        ],
        (local) => local.projection.tasks.some((task) => task.id === budget),
      );
      await waitInPage(
        session,
        `return [...document.querySelectorAll('.task-row-title')].some((title) => title.textContent === 'Budget')`,
        '"Budget" on the board',
      );

      // Another device renames it as the rename from this PC arrives; the resend meets it too.
      await service.rejectNextPush(ADA.id, budget, { title: 'Theirs' }, { pushes: 2 });
      await editTask(session, 'Budget');
      await inPage(
        session,
        `setValue(fieldLabelled(document.querySelector('.task-editor-dialog[open] form'), 'Task Title'), 'Mine');`,
      );
      await closeEditorWith(session, 'Save changes');
      await waitUntil(
        async () => {
          // A sync already running may refuse this one; the next round asks again.
          await session.invoke('desktop_run_command', { command: 'sync' });
          return inPage(
            session,
            `return buttonNamed(document.querySelector('.sync-review-notice') ?? document.createElement('div'), 'Review changes') !== null`,
          );
        },
        { timeout: 30000, interval: 1500, what: 'the sync review notice' },
      );

      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('.sync-review-notice'), 'Review changes')`,
        'Review changes',
      );
      const compared = await waitInPage(
        session,
        `const dialog = openDialog('Review saved changes');
         const row = dialog && [...dialog.querySelectorAll('.sync-review-table tbody tr')]
           .find((item) => item.querySelector('th').textContent === 'Title');
         return row ? [...row.querySelectorAll('td')].map((cell) => cell.textContent) : null;`,
        'the review comparing the titles',
      );
      assert.deepEqual(compared, ['Mine', 'Theirs']);
      await clickInPage(
        session,
        `return buttonNamed(openDialog('Review saved changes'), 'Use synced version')`,
        'Use synced version',
      );
      await waitInPage(
        session,
        `return openDialog('Review saved changes') === null && document.querySelector('.sync-review-notice') === null`,
        'the review closed and its notice gone',
      );
      await waitInPage(
        session,
        `const titles = [...document.querySelectorAll('.task-row-title')].map((title) => title.textContent);
         return titles.includes('Theirs') && !titles.includes('Mine') && !titles.includes('Budget');`,
        'the synced title on the board',
      );
      const local = await ok(session, 'local_read', { account: ADA.id });
      assert.equal(local.projection.tasks.find((task) => task.id === budget)?.title, 'Theirs');
      const remote = await service.workspace(ADA.id);
      assert.equal(remote.projection.tasks.find((task) => task.id === budget)?.title, 'Theirs');
      assert.equal(taskNamed(local, 'Mine'), undefined);
      await session.end();
    },
    { timeout: 120000 },
  );
}
