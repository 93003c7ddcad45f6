// Typing at full speed into the editors and clicking another field or Save at once: every
// character typed before the click is saved, as the fake web service receives it.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { pageScripts } from '../lib/page.mjs';
import {
  busyCores,
  busyPage,
  hasXdotool,
  recordInput,
  recordedInput,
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

const PAGE_HELPERS = `
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const setValue = (input, value) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const fieldLabelled = (root, text) => {
    const label = [...root.querySelectorAll('label')]
      .find((candidate) => candidate.textContent.trim().startsWith(text));
    return label?.htmlFor ? document.getElementById(label.htmlFor) : label?.querySelector('input');
  };
  // A date typed the way the account shows dates: the field's placeholder is that format.
  const setDate = (input, date) => {
    const [year, month, day] = date.split('-');
    const format = input.placeholder;
    setValue(input, format === 'YYYY-MM-DD' ? date
      : format === 'MM/DD/YYYY' ? month + '/' + day + '/' + year : day + '/' + month + '/' + year);
  };
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

const tomorrow = () => new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);

// A date and a time as a person types them in the account's formats, read from the fields'
// placeholders, and the civil date and time they stand for.
function typedWhen(datePlaceholder, timePlaceholder) {
  const day = new Date(Date.now() + 2 * 86_400_000);
  const [year, month, date] = [
    String(day.getFullYear()),
    String(day.getMonth() + 1).padStart(2, '0'),
    String(day.getDate()).padStart(2, '0'),
  ];
  const dateText =
    datePlaceholder === 'YYYY-MM-DD'
      ? `${year}-${month}-${date}`
      : datePlaceholder === 'MM/DD/YYYY'
        ? `${month}/${date}/${year}`
        : `${date}/${month}/${year}`;
  const timeText = timePlaceholder === 'HH:MM' ? '14:30' : '2:30 PM';
  return { dateText, timeText, civil: `${year}-${month}-${date} 14:30` };
}

// An instant as the civil date and time of this machine's zone, the zone of an account without
// one of its own.
const localCivil = (at) => {
  const when = new Date(at);
  const pad = (n) => String(n).padStart(2, '0');
  return (
    `${when.getFullYear()}-${pad(when.getMonth() + 1)}-${pad(when.getDate())} ` +
    `${pad(when.getHours())}:${pad(when.getMinutes())}`
  );
};

// Types `start` into the field the way a user does, so the rest is typed after it at full speed.
async function focusAndType(session, selector, start) {
  await session.click(selector);
  await session.type(selector, start);
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test('editors keep every key typed before a click on another field', async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    service ??= await FakeService.start(port);
    const profile = await context.profile();
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, SYNC_UP_TO_DATE);

    // A task: the title typed, then at once a click on a priority.
    await session.click('.sidebar-item[data-item="tasks"]');
    await session.waitFor(present('.list-board'), { timeout: 15000 });
    await clickInPage(
      session,
      `return buttonNamed(document, 'Add task to My tasks')`,
      'Add task to My tasks',
    );
    const taskForm = '.task-editor-dialog[open] form';
    await waitInPage(
      session,
      `return document.querySelector('${taskForm}') !== null`,
      'the editor',
    );
    await inPage(
      session,
      `setDate(document.querySelector('${taskForm} .date-field-input'), arguments[0]);`,
      tomorrow(),
    );
    const taskTitle = `${taskForm} .task-editor-title input`;
    await focusAndType(session, taskTitle, 'Bake bread');
    await busyPage(session, true);
    await typeThenClick(session, ' (sourdough)', `${taskForm} label.priority-low`);
    await busyPage(session, false);
    await session.click(`${taskForm} button[type=submit]`);
    await waitInPage(
      session,
      `return document.querySelector('.task-editor-dialog[open]') === null`,
      'the task editor to close after saving',
    );

    // A routine: the title typed, then at once a click on a priority.
    await session.click('.sidebar-item[data-item="routines"]');
    await session.waitFor(present('.routines-content'), { timeout: 15000 });
    await clickInPage(session, `return buttonNamed(document, 'Create routine')`, 'Create routine');
    const routineForm = '.routine-editor-dialog[open] form';
    await waitInPage(
      session,
      `return document.querySelector('${routineForm}') !== null`,
      'the routine editor',
    );
    const routineTitle = `${routineForm} .task-editor-title input`;
    await focusAndType(session, routineTitle, 'Morning');
    await busyPage(session, true);
    await typeThenClick(session, ' stretch', `${routineForm} label.priority-high`);
    await busyPage(session, false);
    await session.click(`${routineForm} button[type=submit]`);
    await waitInPage(
      session,
      `return document.querySelector('.routine-editor-dialog[open]') === null`,
      'the routine editor to close after saving',
    );

    await syncChanges(session, ADA.id);
    const received = await waitUntil(
      async () => {
        const { projection } = await service.workspace(ADA.id);
        const task = projection.tasks.find((item) => item.title.startsWith('Bake bread'));
        const routine = projection.routines.find((item) => item.title.startsWith('Morning'));
        return task && routine
          ? { task: [task.title, task.priority], routine: [routine.title, routine.priority] }
          : null;
      },
      { timeout: 20000, what: 'the task and the routine at the fake service' },
    );
    assert.deepEqual(received, {
      task: ['Bake bread (sourdough)', 'low'],
      routine: ['Morning stretch', 'high'],
    });
  });

  suite.test(
    'keys typed on the keyboard before a click on a priority or on Save stay in the title',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, SYNC_UP_TO_DATE);
      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), { timeout: 15000 });
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add task to My tasks')`,
        'Add task to My tasks',
      );
      const form = '.task-editor-dialog[open] form';
      await waitInPage(session, `return document.querySelector('${form}') !== null`, 'the editor');
      await inPage(
        session,
        `setDate(document.querySelector('${form} .date-field-input'), arguments[0]);`,
        tomorrow(),
      );
      const title = `${form} .task-editor-title input`;
      const win = await session.windowRect();
      // Save takes a click once the editor has looked for a stored draft.
      const [[titleX, titleY], [highX, highY], [saveX, saveY]] = await steadyPoints(
        session,
        win,
        [title, `${form} label.priority-high`, `${form} button[type=submit]`],
        { enabled: true },
      );
      xdotool('mousemove', titleX, titleY, 'click', 1);
      await waitInPage(
        session,
        `return document.activeElement === document.querySelector('${title}')`,
        'the title field focused',
      );
      // 25 ms a key on a busy page, and the click at once: the engine lets such a click overtake
      // the keys still queued, which then reach the page after it.
      await busyPage(session, true);
      xdotool('type', '--delay', 25, 'Proof the dough (overnight)');
      xdotool('mousemove', highX, highY, 'click', 1);
      await busyPage(session, false);
      // Polled slowly: each script the driver runs is answered ahead of the engine's queued input,
      // so quick polling would keep holding back the very keys it waits for.
      await session
        .waitFor(
          `return document.querySelector('${title}').value === 'Proof the dough (overnight)' &&
           document.querySelector('${form} input[type=radio][value=high]').checked`,
          { timeout: 30000, interval: 1000 },
        )
        .catch(async () => {
          const [shown, priority] = await inPage(
            session,
            `return [document.querySelector('${title}').value,
                     document.querySelector('${form} input[type=radio]:checked')?.value ?? 'none'];`,
          );
          throw new Error(
            `timed out waiting for the whole title and High; the title reads ${shown}, ` +
              `the priority ${priority}`,
          );
        });
      // More keys at the end of the title, and at once a click on Save: the click reaches the page
      // ahead of them, and the save still takes every key.
      xdotool('mousemove', titleX, titleY, 'click', 1);
      await waitInPage(
        session,
        `return document.activeElement === document.querySelector('${title}')`,
        'the title field focused again',
      );
      xdotool('key', 'End');
      await busyPage(session, true);
      xdotool('type', '--delay', 25, ' today');
      xdotool('mousemove', saveX, saveY, 'click', 1);
      await waitInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open]') === null`,
        'the task editor to close after saving',
      );
      await busyPage(session, false);
      await syncChanges(session, ADA.id);
      const saved = await waitUntil(
        async () =>
          (await service.workspace(ADA.id)).projection.tasks.find((task) =>
            task.title.startsWith('Proof the dough'),
          ),
        { timeout: 20000, what: 'the task at the fake service' },
      );
      assert.deepEqual(
        [saved.title, saved.priority],
        ['Proof the dough (overnight) today', 'high'],
      );
    },
  );

  suite.test(
    'keys typed on the keyboard beside a busy process per core stay in a date, a time and a note',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, SYNC_UP_TO_DATE);
      const win = await session.windowRect();
      // Polled slowly: each script the driver runs is answered ahead of the engine's queued
      // input, so quick polling would keep holding back the very keys it waits for.
      const slowly = { timeout: 60000, interval: 1000 };
      const focused = (selector, what) =>
        session
          .waitFor(
            `return document.activeElement === document.querySelector('${selector}')`,
            slowly,
          )
          .catch(() => {
            throw new Error(`timed out waiting for ${what} to take the focus`);
          });

      // A task's due date typed and at once a click on its due time, whose time is typed and at
      // once a click on Save.
      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), { timeout: 15000 });
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add task to My tasks')`,
        'Add task to My tasks',
      );
      const form = '.task-editor-dialog[open] form';
      await waitInPage(session, `return document.querySelector('${form}') !== null`, 'the editor');
      const placeholders = await inPage(
        session,
        `const form = document.querySelector('${form}');
         setValue(fieldLabelled(form, 'Task Title'), 'Water the plants');
         const date = form.querySelector('.date-field-input');
         const time = form.querySelector('.time-field[aria-label^="Due Time"]') ??
           fieldLabelled(form, 'Due Time');
         date.dataset.e2e = 'due-date';
         time.dataset.e2e = 'due-time';
         return [date.placeholder, time.placeholder];`,
      );
      const when = typedWhen(...placeholders);
      const dueDate = `${form} [data-e2e=due-date]`;
      const dueTime = `${form} [data-e2e=due-time]`;
      // Save takes a click once the editor has looked for a stored draft.
      const [[dateX, dateY], [timeX, timeY], [saveX, saveY]] = await steadyPoints(
        session,
        win,
        [dueDate, dueTime, `${form} button[type=submit]`],
        { enabled: true },
      );
      xdotool('mousemove', dateX, dateY, 'click', 1);
      await focused(dueDate, 'the due date');
      await recordInput(session);

      let stopLoad = busyCores();
      try {
        xdotool('type', '--delay', 25, when.dateText);
        xdotool('mousemove', timeX, timeY, 'click', 1);
        await focused(dueTime, 'the due time');
        xdotool('type', '--delay', 25, when.timeText);
        xdotool('mousemove', saveX, saveY, 'click', 1);
        await session
          .waitFor(`return document.querySelector('.task-editor-dialog[open]') === null`, slowly)
          .catch(async () => {
            const shown = await inPage(
              session,
              `return [document.querySelector('${dueDate}')?.value,
                       document.querySelector('${dueTime}')?.value,
                       document.querySelector('${form} [role=alert]')?.textContent ?? ''];`,
            );
            const input = await recordedInput(session);
            throw new Error(`the task editor stayed open with ${JSON.stringify(shown)}; ${input}`);
          });
      } finally {
        stopLoad();
      }

      // A new note's body typed and at once a click on Save.
      await session.click('.sidebar-item[data-item="notes"]');
      await session.waitFor(present('section.notes-module'), { timeout: 15000 });
      await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
      const note = 'dialog.note-editor[open]';
      const body = `${note} .ProseMirror`;
      await waitInPage(
        session,
        `return document.querySelector('${body}') !== null`,
        'the note editor with its content field',
      );
      await inPage(
        session,
        `setValue(document.querySelector('${note} .note-title-input'), 'Errands');`,
      );
      // Save stays disabled while the body is empty: the keys typed before the click enable it.
      const [[bodyX, bodyY], [noteSaveX, noteSaveY]] = await steadyPoints(session, win, [
        body,
        `${note} button[type=submit]`,
      ]);
      xdotool('mousemove', bodyX, bodyY, 'click', 1);
      await focused(body, 'the note body');
      await recordInput(session);
      const text = 'Buy oat milk, rye bread and two lemons, then call the plumber about the leak';
      stopLoad = busyCores();
      try {
        xdotool('type', '--delay', 25, text);
        xdotool('mousemove', noteSaveX, noteSaveY, 'click', 1);
        await session
          .waitFor(`return document.querySelector('${note}') === null`, slowly)
          .catch(async () => {
            const shown = await inPage(
              session,
              `return document.querySelector('${body}')?.textContent ?? '';`,
            );
            const input = await recordedInput(session);
            throw new Error(
              `the note editor stayed open holding ${JSON.stringify(shown)}; ${input}`,
            );
          });
      } finally {
        stopLoad();
      }

      await syncChanges(session, ADA.id);
      const received = await waitUntil(
        async () => {
          const { projection } = await service.workspace(ADA.id);
          const task = projection.tasks.find((item) => item.title === 'Water the plants');
          const saved = projection.notes.find((item) => item.title === 'Errands');
          return task && saved ? { due: task.due, content: saved.content } : null;
        },
        { timeout: 20000, what: 'the task and the note at the fake service' },
      );
      assert.equal(received.due?.kind, 'datetime', JSON.stringify(received.due));
      assert.equal(localCivil(received.due.at), when.civil);
      assert.equal(received.content.trim(), text);
    },
    { timeout: 240000 },
  );
}
