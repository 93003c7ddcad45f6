// The tasks screen in the real window against the fake web service: a task created through the
// editor with its list, deadline, priority and reminder, its details, a subtask, completion with
// its descendants, bulk deletion of the completed group, and the state kept across a restart and
// pushed to the service.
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
const { clickInPage, inPage, waitInPage } = pageScripts(FORM_HELPERS);

const tomorrow = () => new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
const dayAfterTomorrow = () => new Date(Date.now() + 2 * 86_400_000).toISOString().slice(0, 10);

// Fills the open editor: title, deadline date and time.
async function fillEditor(session, { title, date, time }) {
  await waitInPage(
    session,
    `return document.querySelector('.task-editor-dialog[open] form') !== null`,
    'the task editor',
  );
  await inPage(
    session,
    `const [title, date, time] = arguments;
     const form = document.querySelector('.task-editor-dialog[open] form');
     setValue(fieldLabelled(form, 'Task Title'), title);
     if (date) setDate(form.querySelector('.date-field-input'), date);
     if (time) setTime(form.querySelector('.time-field[aria-label^="Due Time"]') ?? fieldLabelled(form, 'Due Time'), time);`,
    title,
    date,
    time ?? '',
  );
}

async function saveEditor(session) {
  await clickInPage(
    session,
    `return buttonNamed(document.querySelector('.task-editor-dialog[open] form'), 'Save')`,
    'Save',
  );
  await waitInPage(
    session,
    `return document.querySelector('.task-editor-dialog[open]') === null`,
    'the editor to close after saving',
  );
}

async function confirm(session, title, label) {
  await waitInPage(session, `return openDialog(arguments[0]) !== null`, `"${title}"`, [title]);
  await clickInPage(
    session,
    `return buttonNamed(openDialog(arguments[0]), arguments[1])`,
    `${label} in "${title}"`,
    [title, label],
  );
}

const taskNamed = (document, title) =>
  document.projection.tasks.find((task) => task.title === title);

const KEY = { Tab: '\uE004', Return: '\uE006', Control: '\uE009' };

// Keys as the keyboard sends them, each text character pressed and let go in turn.
function keys(session, ...parts) {
  const actions = parts.flatMap((part) =>
    Object.values(KEY).includes(part)
      ? [
          { type: 'keyDown', value: part },
          { type: 'keyUp', value: part },
        ]
      : [...part].flatMap((value) => [
          { type: 'keyDown', value },
          { type: 'keyUp', value },
        ]),
  );
  return session.performActions([{ type: 'key', id: 'keyboard', actions }]);
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'tasks: create, inspect, add a subtask, complete and bulk-delete; kept and synced',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      let session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      // The list comes from another device.
      const work = await newId();
      await service.change(ADA.id, await newId(), {
        type: 'list.create',
        id: work,
        name: 'Work',
        color: 'sky',
      });
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await ok(session, 'local_read', { account: ADA.id })).projection.lists.some(
            (list) => list.id === work,
          ),
        { timeout: 20000, what: 'the list "Work" in the local document' },
      );

      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), { timeout: 15000 });

      // "Report" in "Work", due tomorrow 09:00, High, reminded an hour before.
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add task to My tasks')`,
        'Add task to My tasks',
      );
      await fillEditor(session, { title: 'Report', date: tomorrow(), time: '09:00' });
      await clickInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open] .task-editor-list button')`,
        'the List picker',
      );
      await waitInPage(
        session,
        `return [...document.querySelectorAll('[role=option]')].some((o) => o.textContent.trim().startsWith('Work'))`,
        'the list choices',
      );
      await clickInPage(
        session,
        `return [...document.querySelectorAll('[role=option]')].find((o) => o.textContent.trim().startsWith('Work'))`,
        'Work',
      );
      await clickInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open] input[type=radio][value=high]')`,
        'High priority',
      );
      await clickInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open] .task-editor-reminder button')`,
        'the Reminder picker',
      );
      await waitInPage(
        session,
        `return [...document.querySelectorAll('[role=option]')].some((o) => o.textContent.trim().startsWith('1 hour before deadline'))`,
        'the reminder presets',
      );
      await clickInPage(
        session,
        `return [...document.querySelectorAll('[role=option]')].find((o) => o.textContent.trim().startsWith('1 hour before deadline'))`,
        '1 hour before deadline',
      );
      await saveEditor(session);
      await waitInPage(
        session,
        `return document.querySelector('.list-card[data-list-id="${work}"] .task-row-title')?.textContent === 'Report'`,
        '"Report" on the Work card',
      );

      // Its details show the list, the priority and the deadline.
      await clickInPage(
        session,
        `return document.querySelector('.list-card[data-list-id="${work}"] .task-row-title')`,
        '"Report" on the Work card',
      );
      // The reminder is made after the task itself: the details show it once its change is in.
      const details = await waitInPage(
        session,
        `const panel = document.querySelector('dialog.entity-details[open]');
       const rows = panel ? [...panel.querySelectorAll('.entity-detail-property')]
         .map((row) => [row.querySelector('dt').textContent, row.querySelector('dd').textContent]) : [];
       return rows.some(([label, value]) => label === 'Reminders' && value !== '') ? rows : null;`,
        'the task details with their reminder',
      );
      const property = (name) => details.find(([label]) => label === name)?.[1] ?? '';
      assert.equal(property('List'), 'Work');
      assert.match(property('Priority'), /High/);
      assert.match(property('Deadline'), /09:00/);
      assert.match(property('Reminders'), /1 hour before/);
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('dialog.entity-details[open]'), 'Close')`,
        'Close',
      );
      await waitInPage(
        session,
        `return document.querySelector('dialog.entity-details[open]') === null`,
        'the details to close',
      );

      // A subtask "Draft" from the row's menu.
      await inPage(
        session,
        `const menu = byLabel(document, 'More actions for Report').closest('details');
       menu.open = true;`,
      );
      await waitInPage(
        session,
        `return buttonNamed(document, 'Add subtask') !== null`,
        'the row menu',
      );
      await clickInPage(session, `return buttonNamed(document, 'Add subtask')`, 'Add subtask');
      // Its due date typed key by key in the account's format, the picker left closed.
      await fillEditor(session, { title: 'Draft' });
      const dueField = '.task-editor-dialog[open] form .date-field-input';
      const draftDue = dayAfterTomorrow();
      const [year, month, day] = draftDue.split('-');
      const format = await inPage(
        session,
        `return document.querySelector('${dueField}').placeholder`,
      );
      const typed =
        format === 'YYYY-MM-DD'
          ? draftDue
          : format === 'MM/DD/YYYY'
            ? `${month}/${day}/${year}`
            : `${day}/${month}/${year}`;
      await session.click(dueField);
      await session.type(dueField, typed);
      await waitInPage(
        session,
        `return document.querySelector('${dueField}').value === arguments[0]`,
        'the typed due date in its field',
        [typed],
      );
      await saveEditor(session);
      await waitInPage(
        session,
        `return [...document.querySelectorAll('.list-card[data-list-id="${work}"] .task-row-title')]
         .some((title) => title.textContent === 'Draft')`,
        '"Draft" on the Work card',
      );

      // Completing "Report" asks about its open descendant, then completes both.
      await clickInPage(session, `return byLabel(document, 'Complete Report')`, 'Complete Report');
      await confirm(session, 'Complete subtasks', 'Complete');
      await waitInPage(
        session,
        `return document.querySelector('.list-card[data-list-id="${work}"] .completed-group summary')
         ?.textContent.includes('Completed (2)')`,
        'both tasks in the completed group',
      );

      // The completed group is selected and deleted as one root.
      await clickInPage(session, `return byLabel(document, 'Select tasks')`, 'Select tasks');
      await waitInPage(
        session,
        `return document.querySelector('.completed-group-all input') !== null`,
        'selection mode',
      );
      await clickInPage(
        session,
        `return document.querySelector('.completed-group-all input')`,
        "the completed group's box",
      );
      await waitInPage(
        session,
        `return byLabel(document, 'Delete selected tasks (2)')?.disabled === false`,
        'two selected tasks',
      );
      await clickInPage(
        session,
        `return byLabel(document, 'Delete selected tasks (2)')`,
        'Delete selected tasks (2)',
      );
      await confirm(session, 'Delete selected tasks', 'Delete (2)');
      // A list without tasks keeps no card.
      await waitInPage(
        session,
        `return document.querySelector('.list-card[data-list-id="${work}"]') === null`,
        'the Work card gone with its tasks',
      );

      const local = await ok(session, 'local_read', { account: ADA.id });
      const report = taskNamed(local, 'Report');
      const draft = taskNamed(local, 'Draft');
      assert.equal(report.listId, work);
      assert.equal(report.priority, 'high');
      assert.equal(report.due.kind, 'datetime');
      assert.equal(draft.parentTaskId, report.id);
      assert.equal(draft.listId, work);
      assert.deepEqual(draft.due, { kind: 'date', date: draftDue });
      assert.ok(report.deletedAt && draft.deletedAt, 'both tasks are deleted');
      const reminder = local.projection.reminders.find((item) => item.taskId === report.id);
      assert.equal(reminder?.offsetMinutes, 60);

      // Quit and start again: the state is as it was left.
      await session.execute(`setTimeout(() =>
      window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
      await context.waitForInstanceGone();
      await session.end();
      session = await profile.launch();
      await session.waitFor(present(WORKSPACE), { timeout: 15000 });
      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), { timeout: 15000 });
      const titles = await inPage(
        session,
        `return [...document.querySelectorAll('.task-row-title')].map((title) => title.textContent)`,
      );
      assert.deepEqual(titles, []);
      const reopened = await ok(session, 'local_read', { account: ADA.id });
      assert.ok(taskNamed(reopened, 'Report').deletedAt && taskNamed(reopened, 'Draft').deletedAt);

      // The service holds the same tasks once synced.
      await syncChanges(session, ADA.id);
      const remote = await service.workspace(ADA.id);
      for (const title of ['Report', 'Draft']) {
        const mine = taskNamed(reopened, title);
        const theirs = remote.projection.tasks.find((task) => task.id === mine.id);
        assert.ok(theirs, `${title} reached the service`);
        for (const field of ['title', 'listId', 'parentTaskId', 'priority', 'status', 'due'])
          assert.deepEqual(theirs[field], mine[field], `${title}.${field}`);
        assert.ok(theirs.deletedAt, `${title} is deleted on the service`);
      }
      await session.end();
    },
  );
  suite.test(
    'tasks by keyboard: Save and continue focuses the missing due date; a date, Tab and a time land in their fields',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);
      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), { timeout: 15000 });

      const form = '.task-editor-dialog[open] form';
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add task to My tasks')`,
        'Add task to My tasks',
      );
      await waitInPage(session, `return document.querySelector('${form}') !== null`, 'the editor');
      await session.click(`${form} input[id$="-title"]`);
      await keys(session, 'Plan');
      // Closing asks first; saving from there finds the due date missing.
      await inPage(
        session,
        `document.querySelector('.task-editor-dialog[open] .dialog-close').focus();`,
      );
      await keys(session, KEY.Return);
      await waitInPage(
        session,
        `return openDialog('Save your changes?') !== null`,
        'the leave prompt',
      );
      await inPage(
        session,
        `buttonNamed(openDialog('Save your changes?'), 'Save and continue').focus();`,
      );
      await keys(session, KEY.Return);
      const due = `${form} .date-field-input`;
      const shown = await waitInPage(
        session,
        `const field = document.querySelector('${due}');
         if (!field || document.activeElement !== field) return null;
         const live = field.closest('.task-editor-dialog').querySelector('.field-problem-live');
         return { invalid: field.getAttribute('aria-invalid'),
                  message: document.querySelector('${form} .field-problem')?.textContent,
                  live: live?.textContent };`,
        'the focus on the due date after Save and continue',
      );
      assert.deepEqual(shown, {
        invalid: 'true',
        message: 'Due date is required.',
        live: 'Due date is required.',
      });

      // A date, Tab, a time: the time lands in the time field and the calendar stays shut.
      const [date, time] = await inPage(
        session,
        `const form = document.querySelector('${form}');
         return [form.querySelector('.date-field-input').placeholder,
                 form.querySelector('.time-field[aria-label^="Due Time"]').placeholder];`,
      );
      const [year, month, day] = tomorrow().split('-');
      const dateText =
        date === 'YYYY-MM-DD'
          ? tomorrow()
          : date === 'MM/DD/YYYY'
            ? `${month}/${day}/${year}`
            : `${day}/${month}/${year}`;
      const timeText = time === 'HH:MM' ? '09:15' : '9:15 am';
      await keys(session, dateText, KEY.Tab, timeText);
      const typed = await waitInPage(
        session,
        `const form = document.querySelector('${form}');
         const time = form.querySelector('.time-field[aria-label^="Due Time"]');
         if (time.value !== arguments[0]) return null;
         return { date: form.querySelector('.date-field-input').dataset.dateValue,
                  time: time.dataset.timeValue,
                  focused: document.activeElement === time,
                  calendar: document.querySelector('.date-field-popover') !== null };`,
        'the typed time in the time field',
        [timeText],
      );
      assert.deepEqual(typed, { date: tomorrow(), time: '09:15', focused: true, calendar: false });
      // Saved whole with Ctrl+S.
      await session.performActions([
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            { type: 'keyDown', value: KEY.Control },
            { type: 'keyDown', value: 's' },
            { type: 'keyUp', value: 's' },
            { type: 'keyUp', value: KEY.Control },
          ],
        },
      ]);
      await waitInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open]') === null`,
        'the editor to close after Ctrl+S',
      );
      const plan = taskNamed(await ok(session, 'local_read', { account: ADA.id }), 'Plan');
      assert.equal(plan?.due?.kind, 'datetime');
      await session.end();
    },
  );
}
