// Typing at full speed into the task and routine editors and clicking another field at once:
// every character typed before the click is saved, as the fake web service receives it.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';

import { waitUntil } from '../lib/checks.mjs';
import { framesDrawn, pageScripts } from '../lib/page.mjs';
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
  // A date typed the way the account shows dates: the field's placeholder is that format.
  const setDate = (input, date) => {
    const [year, month, day] = date.split('-');
    const format = input.placeholder;
    setValue(input, format === 'YYYY-MM-DD' ? date
      : format === 'MM/DD/YYYY' ? month + '/' + day + '/' + year : day + '/' + month + '/' + year);
  };
`;

const { inPage, waitInPage } = pageScripts(PAGE_HELPERS);

const tomorrow = () => new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);

// The keys of `text` without a pause between them, then at once a click on `target`.
async function typeThenClick(session, text, target) {
  const keys = [...text].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await session.performActions([
    { type: 'key', id: 'keyboard', actions: keys },
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        ...keys.map(() => ({ type: 'pause', duration: 0 })),
        { type: 'pointerMove', origin: await session.findElement(target), x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    },
  ]);
  await session.releaseActions();
}

// The page's thread busy most of the time, as on a loaded machine: the engine then holds key
// events back while the page works, which is when a click could overtake them.
const busyPage = (session, on) =>
  session.execute(
    `clearInterval(window.__e2eBusy);
     if (arguments[0]) window.__e2eBusy = setInterval(() => {
       const end = performance.now() + 40;
       while (performance.now() < end);
     }, 50);`,
    on,
  );

// Real input from the X server, as a person's keyboard and mouse make it: unlike the driver's
// actions, nothing waits for the page to take one key before the next or before a click.
const hasXdotool = () => spawnSync('xdotool', ['version']).status === 0;
const xdotool = (...args) => execFileSync('xdotool', args.map(String));

// The screen points at the centres of the elements, in the window at `win`, once the layout has
// come to rest (a docked editor slides in, and a field that loads late moves those below it), and
// each point shows its own element rather than something drawn over it.
async function steadyPoints(session, win, selectors) {
  const measure = () =>
    session.execute(
      `return arguments[0].map((selector) => {
         const element = document.querySelector(selector);
         const box = element.getBoundingClientRect();
         const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
         const shown = document.elementFromPoint(x, y);
         return [x, y, shown !== null && element.contains(shown)];
       });`,
      selectors,
    );
  let last = await measure();
  const points = await waitUntil(
    async () => {
      await framesDrawn(session, 10);
      const now = await measure();
      const steady = JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return steady && now.every(([, , shown]) => shown) ? now : null;
    },
    { timeout: 20000, what: `${selectors.join(' and ')} at rest and uncovered` },
  );
  return points.map(([x, y]) => [Math.round(win.x + x), Math.round(win.y + y)]);
}

// Types `start` into the field the way a user does, so the rest is typed after it at full speed.
async function focusAndType(session, selector, start) {
  await session.click(selector);
  await session.type(selector, start);
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  const probe = await context.staysRunning(context.app);
  let service = null;
  suite.after(() => service?.close());

  suite.test('editors keep every key typed before a click on another field', async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    if (!probe.running) skip(`talvor ended by itself (${probe.output.split('\n')[0]})`);
    service ??= await FakeService.start(port);
    const profile = await context.profile();
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, SYNC_UP_TO_DATE);

    // A task: the title typed, then at once a click on a priority.
    await session.click('.sidebar-item[data-item="tasks"]');
    await session.waitFor(present('.list-board'), { timeout: 15000 });
    await inPage(session, `buttonNamed(document, 'Add task to My tasks').click();`);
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
    await inPage(session, `buttonNamed(document, 'Create routine').click();`);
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
      if (!probe.running) skip(`talvor ended by itself (${probe.output.split('\n')[0]})`);
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, SYNC_UP_TO_DATE);
      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), { timeout: 15000 });
      await inPage(session, `buttonNamed(document, 'Add task to My tasks').click();`);
      const form = '.task-editor-dialog[open] form';
      await waitInPage(session, `return document.querySelector('${form}') !== null`, 'the editor');
      await inPage(
        session,
        `setDate(document.querySelector('${form} .date-field-input'), arguments[0]);`,
        tomorrow(),
      );
      const title = `${form} .task-editor-title input`;
      const win = await session.windowRect();
      const [[titleX, titleY], [highX, highY], [saveX, saveY]] = await steadyPoints(session, win, [
        title,
        `${form} label.priority-high`,
        `${form} button[type=submit]`,
      ]);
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
}
