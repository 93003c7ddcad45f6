// Keys and clicks out of order in the real engine: a task reminder created by a click on Create
// right after its time was typed, a list picked between two fields while the keys of the next
// field race the clicks, and (through the driver's input, which reaches the page without the
// desktop's ordering) a link address, a number and a select-all-retype typed just before a click.
// What the page keeps is read from the page and from the fake web service.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { FORM_HELPERS, ok, pageScripts } from '../lib/page.mjs';
import {
  CONTROL,
  busyCores,
  busyPage,
  hasXdotool,
  slowly,
  steadyPoints,
  typeThenClick,
  xdotool,
} from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE,
  present,
  signInWithPassword,
  syncChanges,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const { clickInPage, inPage, waitInPage } = pageScripts(FORM_HELPERS);

async function openTasks(session) {
  await session.click('.sidebar-item[data-item="tasks"]');
  await session.waitFor(present('.list-board'), { timeout: 15000 });
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  const start = async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    service ??= await FakeService.start(port);
    const session = await (await context.profile()).launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, SYNC_UP_TO_DATE);
    return session;
  };

  suite.test(
    'a task reminder is created by a click on Create right after its time is typed',
    async () => {
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      const session = await start();
      const taskId = await newId();
      const at = new Date(Date.now() + 3 * 86_400_000);
      at.setUTCHours(15, 0, 0, 0);
      await service.change(ADA.id, await newId(), {
        type: 'task.create',
        task: {
          id: taskId,
          title: 'Pay rent',
          description: '',
          due: { kind: 'datetime', at: at.toISOString() },
          scheduled: null,
        },
      });
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await ok(session, 'local_read', { account: ADA.id })).projection.tasks.some(
            (task) => task.id === taskId,
          ),
        { timeout: 20000, what: 'the task "Pay rent" in the local document' },
      );
      await openTasks(session);
      await waitInPage(
        session,
        `return document.querySelector('[aria-label="More actions for Pay rent"]') !== null`,
        'the task "Pay rent" on the board',
      );
      await inPage(
        session,
        `document.querySelector('[aria-label="More actions for Pay rent"]').closest('details').open = true;`,
      );
      await waitInPage(session, `return buttonNamed(document, 'Edit task') !== null`, 'the menu');
      await clickInPage(session, `return buttonNamed(document, 'Edit task')`, 'Edit task');
      await waitInPage(
        session,
        `return document.querySelector('details.task-reminders') !== null`,
        'the reminders of the task',
      );
      const win = await session.windowRect();
      const day = new Date(Date.now() + 2 * 86_400_000).toISOString().slice(0, 10);
      const times = ['16:05', '17:25'];
      for (const [index, time] of times.entries()) {
        await inPage(session, `document.querySelector('details.task-reminders').open = true;`);
        await clickInPage(
          session,
          `return buttonNamed(document.querySelector('details.task-reminders'), 'Specific time')`,
          'Specific time',
        );
        await waitInPage(
          session,
          `return document.querySelector('.reminder-composer input.time-field') !== null`,
          'the composer',
        );
        await inPage(
          session,
          `setDate(document.querySelector('.reminder-composer .date-field-input'), arguments[0]);`,
          day,
        );
        const [[timeX, timeY], [createX, createY]] = await steadyPoints(session, win, [
          '.reminder-composer input.time-field',
          '.reminder-composer .editor-action-button.primary-button',
        ]);
        // Once on a quiet machine, once beside a busy process per core.
        const stopLoad = index === 0 ? () => {} : busyCores();
        try {
          xdotool('mousemove', timeX, timeY, 'click', 1);
          await session.waitFor(
            `return document.activeElement?.classList.contains('time-field')`,
            slowly,
          );
          xdotool('type', '--delay', 25, time);
          xdotool('mousemove', createX, createY, 'click', 1);
          await session
            .waitFor(`return document.querySelector('.reminder-composer') === null`, slowly)
            .catch(async () => {
              const shown = await inPage(
                session,
                `return [document.querySelector('.reminder-composer input.time-field')?.value,
                         document.querySelector('.task-reminders-error')?.textContent ?? ''];`,
              );
              throw new Error(`the composer stayed open with ${JSON.stringify(shown)}`);
            });
        } finally {
          stopLoad();
        }
      }
      await syncChanges(session, ADA.id);
      const reminders = await waitUntil(
        async () => {
          const { projection } = await service.workspace(ADA.id);
          const mine = projection.reminders.filter((item) => item.taskId === taskId);
          return mine.length === times.length ? mine : null;
        },
        { timeout: 20000, what: 'both reminders at the fake service' },
      );
      const zone = await session.execute(`return Intl.DateTimeFormat().resolvedOptions().timeZone`);
      const shown = reminders
        .map((item) =>
          new Date(item.fixedTriggerAt).toLocaleTimeString('en-GB', {
            timeZone: zone,
            hour: '2-digit',
            minute: '2-digit',
          }),
        )
        .sort();
      assert.deepEqual(shown, times);
    },
    { timeout: 240000 },
  );

  suite.test(
    'keys typed after picking a list land in the next field as typed, beside a busy process per core',
    async () => {
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      const session = await start();
      const home = await newId();
      await service.change(ADA.id, await newId(), {
        type: 'list.create',
        id: home,
        name: 'Home',
        color: 'sky',
      });
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await ok(session, 'local_read', { account: ADA.id })).projection.lists.some(
            (list) => list.id === home,
          ),
        { timeout: 20000, what: 'the list "Home" in the local document' },
      );
      await openTasks(session);
      const win = await session.windowRect();
      const form = '.task-editor-dialog[open] form';
      const titles = ['Water the ferns', 'Oil the hinges', 'Sort the mail'];
      for (const title of titles) {
        await clickInPage(
          session,
          `return buttonNamed(document, 'Add task to My tasks')`,
          'Add task to My tasks',
        );
        await waitInPage(session, `return document.querySelector('${form}') !== null`, 'editor');
        const [[titleX, titleY], [listX, listY], [dateX, dateY]] = await steadyPoints(
          session,
          win,
          [
            `${form} .task-editor-title input`,
            `${form} button.searchable-select-trigger[aria-label="List"]`,
            `${form} .date-field-input`,
          ],
        );
        xdotool('mousemove', titleX, titleY, 'click', 1);
        await session.waitFor(
          `return document.activeElement === document.querySelector('${form} .task-editor-title input')`,
          slowly,
        );
        const stopLoad = busyCores();
        try {
          xdotool('type', '--delay', 25, title);
          xdotool('mousemove', listX, listY, 'click', 1);
          await session.waitFor(
            `return [...document.querySelectorAll('li[role=option]')].some((option) => option.textContent.includes('Home'))`,
            slowly,
          );
          const [[homeX, homeY]] = await steadyPoints(session, win, [
            'li[role=option]:nth-child(2)',
          ]);
          xdotool('mousemove', homeX, homeY, 'click', 1);
          xdotool('mousemove', dateX, dateY, 'click', 1);
          xdotool('type', '--delay', 25, '17/12/2026');
          await session.waitFor(
            `return document.querySelector('${form} .date-field-input').value === '17/12/2026'`,
            slowly,
          );
        } finally {
          stopLoad();
        }
        const shown = await inPage(
          session,
          `const form = document.querySelector('${form}');
           return [form.querySelector('.task-editor-title input').value,
                   form.querySelector('button.searchable-select-trigger[aria-label="List"]').textContent.trim()];`,
        );
        assert.deepEqual(shown, [title, 'Home']);
        await session.click(`${form} button[type=submit]`);
        await waitInPage(
          session,
          `return document.querySelector('.task-editor-dialog[open]') === null`,
          'the editor to close after saving',
        );
      }
      await syncChanges(session, ADA.id);
      const saved = await waitUntil(
        async () => {
          const { projection } = await service.workspace(ADA.id);
          const mine = titles.map((title) => projection.tasks.find((task) => task.title === title));
          return mine.every(Boolean) ? mine : null;
        },
        { timeout: 20000, what: 'the three tasks at the fake service' },
      );
      assert.deepEqual(
        saved.map((task) => [task.listId, task.due]),
        titles.map(() => [home, { kind: 'date', date: '2026-12-17' }]),
      );
    },
    { timeout: 300000 },
  );

  suite.test(
    "keys the driver types just before a click keep their place: a link's address, a number, select-all",
    async () => {
      const session = await start();

      // A link's address typed and Apply clicked at once: the link gets the whole address and
      // the text it was made on stays.
      await session.click('.sidebar-item[data-item="notes"]');
      await session.waitFor(present('section.notes-module'), { timeout: 15000 });
      await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
      const note = 'dialog.note-editor[open]';
      await waitInPage(
        session,
        `return document.querySelector('${note} .ProseMirror')?.editor != null`,
        'the note editor',
      );
      await inPage(
        session,
        `setValue(document.querySelector('${note} .note-title-input'), 'Reading');
         const editor = document.querySelector('${note} .ProseMirror').editor;
         editor.commands.setContent('<p>See After now</p>');
         editor.commands.focus();
         editor.commands.setTextSelection({ from: 5, to: 10 });`,
      );
      await session.click(`${note} button[data-tool=link]`);
      await waitInPage(
        session,
        `return document.activeElement?.closest('.editor-link-panel') != null`,
        'the link panel',
      );
      const address = 'https://example.org/after-page';
      await busyPage(session, true);
      await typeThenClick(session, [...address], `${note} .editor-link-panel .primary-button`);
      await busyPage(session, false);
      await session
        .waitFor(`return document.querySelector('${note} .editor-link-panel') === null`, slowly)
        .catch(() => {
          throw new Error('the link panel stayed open');
        });
      const html = await inPage(
        session,
        `return document.querySelector('${note} .ProseMirror').editor.getHTML();`,
      );
      assert.match(html, /See <a [^>]*href="https:\/\/example\.org\/after-page">After<\/a> now/);
      await session.click(`${note} button[type=submit]`);
      await waitInPage(session, `return document.querySelector('${note}') === null`, 'saved');

      // A number typed over the default and the next field clicked at once.
      await session.click('.sidebar-item[data-item="reminders"]');
      await waitInPage(
        session,
        `return buttonNamed(document, 'Create reminder') !== null`,
        'the reminders',
      );
      await clickInPage(
        session,
        `return buttonNamed(document, 'Create reminder')`,
        'Create reminder',
      );
      const days = 'dialog[open] .reminder-entry-field input[type=number]';
      await waitInPage(session, `return document.querySelector('${days}') !== null`, 'editor');
      await inPage(
        session,
        `const dialog = document.querySelector('${days}').closest('dialog');
         setValue(dialog.querySelector('.reminder-entry-field input[type=text]'), 'Passport');
         setDate(dialog.querySelector('.date-field-input'), '2027-05-04');`,
      );
      // The reminder's notes editor loads on demand and moves the fields below it when it comes:
      // the click waits for the form at rest, as a person aims at what is there.
      await steadyPoints(session, { x: 0, y: 0 }, [days]);
      await session.click(days);
      await busyPage(session, true);
      await typeThenClick(session, [[CONTROL, 'a'], '4', '5'], 'dialog[open] input.time-field');
      await busyPage(session, false);
      await session
        .waitFor(`return document.querySelector('${days}').value === '45'`, slowly)
        .catch(async () => {
          const value = await inPage(session, `return document.querySelector('${days}').value`);
          throw new Error(`"Days before due" reads ${value}`);
        });
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('${days}').closest('dialog'), 'Save')`,
        'Save',
      );
      await waitInPage(session, `return document.querySelector('${days}') === null`, 'saved');

      // A task's title selected whole and typed over, then a priority clicked at once.
      await openTasks(session);
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add task to My tasks')`,
        'Add task to My tasks',
      );
      const form = '.task-editor-dialog[open] form';
      const title = `${form} .task-editor-title input`;
      await waitInPage(session, `return document.querySelector('${title}') !== null`, 'editor');
      await inPage(
        session,
        `setValue(document.querySelector('${title}'), 'Buy milk and eggs');
         setDate(document.querySelector('${form} .date-field-input'), arguments[0]);`,
        new Date(Date.now() + 86_400_000).toISOString().slice(0, 10),
      );
      await steadyPoints(session, { x: 0, y: 0 }, [title]);
      await session.click(title);
      await busyPage(session, true);
      await typeThenClick(session, [[CONTROL, 'a'], ...'Buy bread'], `${form} label.priority-high`);
      await busyPage(session, false);
      await session
        .waitFor(`return document.querySelector('${title}').value === 'Buy bread'`, slowly)
        .catch(async () => {
          const value = await inPage(session, `return document.querySelector('${title}').value`);
          throw new Error(`the title reads ${value}`);
        });
      await session.click(`${form} button[type=submit]`);
      await waitInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open]') === null`,
        'the task editor to close after saving',
      );

      await syncChanges(session, ADA.id);
      const received = await waitUntil(
        async () => {
          const { projection } = await service.workspace(ADA.id);
          const saved = projection.notes.find((item) => item.title === 'Reading');
          const entry = projection.reminderEntries.find((item) => item.title === 'Passport');
          const task = projection.tasks.find((item) => item.title.startsWith('Buy'));
          return saved && entry && task
            ? { content: saved.content, daysBefore: entry.daysBefore, task: task.title }
            : null;
        },
        { timeout: 20000, what: 'the note, the reminder and the task at the fake service' },
      );
      assert.deepEqual(received, {
        content: `See [After](${address}) now`,
        daysBefore: 45,
        task: 'Buy bread',
      });
    },
    { timeout: 240000 },
  );
}
