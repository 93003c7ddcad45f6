// Keys and clicks made on the real keyboard and mouse reach the page in the order they were
// made, beside one busy process per core: a click right after typing acts on every key typed
// before it, and keys typed right after a click land where the click put the focus, also when
// the click reaches the window after them (as a window manager hands presses on late).
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { FORM_HELPERS, pageScripts } from '../lib/page.mjs';
import {
  clickAt,
  hasXdotool,
  holdNextPress,
  recordInput,
  recordedInput,
  slowly,
  steadyPoints,
  typeText,
  underLoad,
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

const TASK_FORM = '.task-editor-dialog[open] form';
const NOTE = 'dialog.note-editor[open]';
const REMINDER_FORM = '.reminder-entry-editor-panel[open] form';

// A date as the account shows dates: the date field's placeholder is that format.
const dateAs = (placeholder, [year, month, day]) =>
  placeholder === 'YYYY-MM-DD'
    ? `${year}-${month}-${day}`
    : placeholder === 'MM/DD/YYYY'
      ? `${month}/${day}/${year}`
      : `${day}/${month}/${year}`;

// A word of lowercase letters that tells this run's items from those of earlier ones.
const runWord = () =>
  Array.from({ length: 6 }, () => String.fromCharCode(97 + Math.floor(Math.random() * 26))).join(
    '',
  );

const tomorrow = () => new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);

// Waits, polling slowly, until `condition` (a page script) holds; on time-out says what `shown`
// (a page script) reads and which input the page saw.
async function settle(session, condition, what, shown, args = []) {
  try {
    await session.waitFor(`${FORM_HELPERS}\n${condition}`, { ...slowly, args });
  } catch {
    const state = await inPage(session, shown, ...args).catch((error) => String(error));
    throw new Error(
      `timed out waiting for ${what}; the page shows ${JSON.stringify(state)}; ` +
        `input seen: ${await recordedInput(session)}`,
    );
  }
}

// Waits until the page has taken `count` typing keys (characters and Backspace) since its input
// began to be recorded, wherever they went: their releases are counted.
const keysTaken = (session, count, shown) =>
  settle(
    session,
    `return (window.__e2eInput ?? []).filter(([type, key]) =>
       type === 'keyup' && (key.length === 1 || key === 'Backspace')).length >= arguments[0]`,
    `${count} keys to reach the page`,
    shown,
    [count],
  );

async function newTaskEditor(session) {
  await session.click('.sidebar-item[data-item="tasks"]');
  await session.waitFor(present('.list-board'), { timeout: 15000 });
  await clickInPage(
    session,
    `return buttonNamed(document, 'Add task to My tasks')`,
    'Add task to My tasks',
  );
  await waitInPage(session, `return document.querySelector('${TASK_FORM}') !== null`, 'the editor');
}

// Clicks the field and waits until it has the focus, the page quiet.
async function focusField(session, point, selector, what) {
  clickAt(point);
  await waitInPage(
    session,
    `return document.activeElement === document.querySelector(arguments[0])`,
    `${what} to take the focus`,
    [selector],
  );
}

async function savedTask(service, title) {
  return waitUntil(
    async () =>
      (await service.workspace(ADA.id)).projection.tasks.find((task) => task.title === title),
    { timeout: 20000, what: `the task "${title}" at the fake service` },
  );
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  async function signedIn() {
    if (!port) skip('the test build was not configured against the fake web service');
    if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
    service ??= await FakeService.start(port);
    const profile = await context.profile();
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, SYNC_UP_TO_DATE);
    return { session, win: await session.windowRect() };
  }

  suite.test(
    'every marker key that puts a click behind typing is taken before the page sees it, and the page hears that each click comes after the keys',
    async () => {
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      const profile = await context.profile();
      const session = await profile.launch();
      await session.waitFor('return !!window.__TALVOR__ && document.readyState === "complete"');
      const win = await session.windowRect();
      // Two fields over the sign-in screen, and what of the marker chord reaches the page.
      await session.execute(
        `for (const [id, top] of [['order-a', 40], ['order-b', 100]]) {
         const input = document.createElement('input');
         input.id = id;
         input.style.cssText = 'position:fixed;left:40px;width:300px;height:32px;z-index:2147483647;top:' + top + 'px';
         document.body.append(input);
       }
       window.__markersSeen = [];
       addEventListener('keydown', (e) => {
         if (e.ctrlKey && e.altKey && e.shiftKey && e.metaKey) window.__markersSeen.push(e.key);
       }, true);
       window.__pressesInOrder = [];
       let vouched = false;
       addEventListener('talvor-keys-in', () => { vouched = true; });
       addEventListener('pointerdown', (e) => {
         if (e.isTrusted) window.__pressesInOrder.push(vouched);
         vouched = false;
       }, true);`,
      );
      const [a, b] = await steadyPoints(session, win, ['#order-a', '#order-b']);
      // More rounds than there are marker keys: each click after typing sends one.
      for (let round = 0; round < 10; round += 1) {
        await session.execute(`document.getElementById('order-a').value = '';`);
        await focusField(session, a, '#order-a', 'the first field');
        typeText('ab');
        clickAt(b);
        await waitInPage(
          session,
          `return document.activeElement?.id === 'order-b' &&
           document.getElementById('order-a').value === 'ab'`,
          `round ${round}: both keys in the first field, then the second focused`,
        );
      }
      assert.deepEqual(await session.execute('return window.__markersSeen'), []);
      // Each click came through the desktop's ordering, with every key before it in.
      const inOrder = await session.execute('return window.__pressesInOrder');
      assert.ok(inOrder.length >= 10, `clicks seen: ${inOrder.length}`);
      assert.deepEqual(
        inOrder,
        inOrder.map(() => true),
      );
    },
  );

  suite.test(
    'a URL typed into the Link URL panel and Apply clicked at once links the whole URL',
    async () => {
      const { session, win } = await signedIn();
      await session.click('.sidebar-item[data-item="notes"]');
      await session.waitFor(present('section.notes-module'), { timeout: 15000 });
      await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
      await waitInPage(
        session,
        `return document.querySelector('${NOTE} .ProseMirror') !== null`,
        'the note editor',
      );
      const noteTitle = `Links ${runWord()}`;
      await inPage(
        session,
        `setValue(document.querySelector('${NOTE} .note-title-input'), arguments[0]);`,
        noteTitle,
      );
      await session.type(`${NOTE} .ProseMirror`, 'Before After');
      // "After" selected, as a double click on it would, then the link panel opened for it.
      await inPage(
        session,
        `const body = document.querySelector('${NOTE} .ProseMirror');
         const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
         let node;
         while ((node = walker.nextNode()) && !node.data.includes('After'));
         const at = node.data.indexOf('After');
         body.focus();
         document.getSelection().setBaseAndExtent(node, at, node, at + 5);`,
      );
      await waitInPage(
        session,
        `return document.getSelection().toString() === 'After'`,
        'the word selected',
      );
      await clickInPage(
        session,
        `return byLabel(document.querySelector('${NOTE}'), 'Insert link')`,
        'Insert link',
      );
      const url = `${NOTE} .editor-link-panel input`;
      const apply = `${NOTE} .editor-link-panel .primary-button`;
      await waitInPage(
        session,
        `return document.activeElement === document.querySelector(arguments[0])`,
        'the Link URL field to take the focus',
        [url],
      );
      const [applyPoint] = await steadyPoints(session, win, [apply]);
      await recordInput(session);
      const address = 'https://example.org/after-page';
      const body = `return document.querySelector('${NOTE} .ProseMirror').innerHTML`;
      await underLoad(session, async () => {
        typeText(address);
        clickAt(applyPoint);
        await keysTaken(session, address.length, body);
        await settle(
          session,
          `return document.querySelector('${NOTE} .editor-link-panel') === null &&
             document.querySelector('${NOTE} .ProseMirror a[href]') !== null`,
          'the link panel to close on a link',
          body,
        );
      });
      const [href, linked, text] = await inPage(
        session,
        `const body = document.querySelector('${NOTE} .ProseMirror');
         const link = body.querySelector('a[href]');
         return [link.getAttribute('href'), link.textContent, body.textContent];`,
      );
      assert.deepEqual(
        { href, linked, text },
        { href: address, linked: 'After', text: 'Before After' },
      );

      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('${NOTE}'), 'Save')`,
        'Save',
      );
      await waitInPage(
        session,
        `return document.querySelector('${NOTE}') === null`,
        'the saved note',
      );
      await syncChanges(session, ADA.id);
      const note = await waitUntil(
        async () =>
          (await service.workspace(ADA.id)).projection.notes.find(
            (item) => item.title === noteTitle,
          ),
        { timeout: 20000, what: 'the note at the fake service' },
      );
      assert.equal(note.content.trim(), `Before [After](${address})`);
    },
    { timeout: 240000 },
  );

  suite.test(
    'a number typed into "Days before due" and the next field clicked at once is the one saved',
    async () => {
      const { session, win } = await signedIn();
      await session.click('.sidebar-item[data-item="reminders"]');
      await session.waitFor(present('.reminders-content'), { timeout: 15000 });
      await clickInPage(
        session,
        `return buttonNamed(document, 'Create reminder')`,
        'Create reminder',
      );
      await waitInPage(
        session,
        `return document.querySelector('${REMINDER_FORM}') !== null`,
        'the reminder editor',
      );
      const title = `Passport renewal ${runWord()}`;
      await inPage(
        session,
        `const form = document.querySelector('${REMINDER_FORM}');
         setValue(fieldLabelled(form, 'Title'), arguments[0]);
         setDate(form.querySelector('.date-field-input'), '2030-06-15');
         fieldLabelled(form, 'Days before due').dataset.e2e = 'days';
         fieldLabelled(form, 'Notify at').dataset.e2e = 'notify';`,
        title,
      );
      const days = `${REMINDER_FORM} [data-e2e=days]`;
      const notify = `${REMINDER_FORM} [data-e2e=notify]`;
      const [daysPoint, notifyPoint] = await steadyPoints(session, win, [days, notify]);
      await focusField(session, daysPoint, days, 'Days before due');
      xdotool('key', 'ctrl+a');
      await waitInPage(
        session,
        `const field = document.querySelector(arguments[0]);
         return field.value === '7' && document.getSelection().toString() !== '' ||
           field.selectionStart === null;`,
        'the default 7 selected',
        [days],
      );
      await recordInput(session);
      await underLoad(session, async () => {
        xdotool('key', '--delay', 25, 'BackSpace', '1', '4');
        clickAt(notifyPoint);
        await keysTaken(
          session,
          3,
          `return [document.querySelector('${days}').value, document.querySelector('${notify}').value]`,
        );
        await settle(
          session,
          `return document.activeElement === document.querySelector('${notify}')`,
          'the "Notify at" field to take the focus',
          `return [document.querySelector('${days}').value, document.querySelector('${notify}').value]`,
        );
      });
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('${REMINDER_FORM}'), 'Save')`,
        'Save',
      );
      await settle(
        session,
        `return document.querySelector('.reminder-entry-editor-panel[open]') === null`,
        'the reminder editor to close after saving',
        `return [document.querySelector('${days}')?.value, document.querySelector('${notify}')?.value,
           document.querySelector('${REMINDER_FORM} [role=alert]')?.textContent ?? '']`,
      );
      await syncChanges(session, ADA.id);
      const saved = await waitUntil(
        async () =>
          (await service.workspace(ADA.id)).projection.reminderEntries.find(
            (entry) => entry.title === title,
          ),
        { timeout: 20000, what: 'the reminder at the fake service' },
      );
      assert.equal(
        saved.daysBefore,
        14,
        `saved ${saved.daysBefore}; ${await recordedInput(session)}`,
      );
    },
    { timeout: 240000 },
  );

  suite.test(
    'a title selected whole with Ctrl+A and typed over is saved as the new title alone',
    async () => {
      const { session, win } = await signedIn();
      await newTaskEditor(session);
      const title = `${TASK_FORM} .task-editor-title input`;
      await inPage(
        session,
        `setDate(document.querySelector('${TASK_FORM} .date-field-input'), arguments[0]);`,
        tomorrow(),
      );
      // Save takes a click once the editor has looked for a stored draft.
      const [titlePoint, savePoint] = await steadyPoints(
        session,
        win,
        [title, `${TASK_FORM} button[type=submit]`],
        { enabled: true },
      );
      await focusField(session, titlePoint, title, 'the title');
      await recordInput(session);
      // A first title, then at once all of it selected, typed over, and Save clicked.
      const word = runWord();
      const [first, second] = [`Buy milk and eggs ${word}`, `Buy bread ${word}`];
      await underLoad(session, async () => {
        typeText(first);
        xdotool('key', 'ctrl+a');
        typeText(second);
        clickAt(savePoint);
        await keysTaken(
          session,
          first.length + 1 + second.length,
          `return document.querySelector('${title}')?.value`,
        );
        await settle(
          session,
          `return document.querySelector('.task-editor-dialog[open]') === null`,
          'the task editor to close after saving',
          `return document.querySelector('${title}')?.value`,
        );
      });
      await syncChanges(session, ADA.id);
      const tasks = await waitUntil(
        async () => {
          const found = (await service.workspace(ADA.id)).projection.tasks.filter((task) =>
            task.title.endsWith(word),
          );
          return found.length ? found : null;
        },
        { timeout: 20000, what: 'the task at the fake service' },
      );
      assert.deepEqual(
        tasks.map((task) => task.title),
        [second],
        await recordedInput(session),
      );
    },
    { timeout: 240000 },
  );

  suite.test(
    'a time typed right after a dead key or a compose sequence is left unfinished and Due Time clicked lands in Due Time, though the click reaches the window after the keys',
    async () => {
      const { session, win } = await signedIn();
      await newTaskEditor(session);
      await inPage(
        session,
        `const form = document.querySelector('${TASK_FORM}');
         form.querySelector('.task-editor-title input').dataset.e2e = 'title';
         (form.querySelector('input.time-field[aria-label^="Due Time"]') ??
           fieldLabelled(form, 'Due Time')).dataset.e2e = 'due-time';`,
      );
      const title = `${TASK_FORM} [data-e2e=title]`;
      const dueTime = `${TASK_FORM} [data-e2e=due-time]`;
      const [titlePoint, timePoint] = await steadyPoints(session, win, [title, dueTime]);
      const shown = `return [document.querySelector('${title}').value,
        document.querySelector('${dueTime}').value, document.activeElement?.dataset.e2e]`;
      await recordInput(session);
      // An acute accent waiting for its letter; a compose sequence one key short of a letter.
      for (const unfinished of [['dead_acute'], ['Multi_key', 'e']]) {
        await inPage(
          session,
          `setValue(document.querySelector('${title}'), '');
           setValue(document.querySelector('${dueTime}'), '');`,
        );
        await focusField(session, titlePoint, title, 'the title');
        await session.execute('window.__e2eInput.length = 0');
        await underLoad(session, async () => {
          typeText('Dead');
          xdotool('key', ...unfinished);
          const press = await holdNextPress();
          try {
            clickAt(timePoint);
            await press.pressed;
            typeText('09:15');
            await press.handOn();
          } finally {
            press.stop();
          }
          // "Dead", the letter of the compose sequence, and the time.
          await keysTaken(session, 4 + unfinished.length - 1 + 5, shown);
          await settle(
            session,
            `return document.activeElement === document.querySelector('${dueTime}')`,
            'Due Time to take the focus',
            shown,
          );
        });
        const [typedTitle, typedTime] = await inPage(session, shown);
        assert.match(typedTitle, /^Dead[^\d:]*$/, `${unfinished}: ${await recordedInput(session)}`);
        assert.equal(typedTime, '09:15', `${unfinished}: ${await recordedInput(session)}`);
      }
    },
    { timeout: 240000 },
  );

  suite.test(
    'a date typed right after a list is picked and Due Date clicked lands whole in Due Date',
    async () => {
      const { session, win } = await signedIn();
      const home = await newId();
      const word = runWord();
      const [listName, taskTitle] = [`Home ${word}`, `Water the fern ${word}`];
      await service.change(ADA.id, await newId(), {
        type: 'list.create',
        id: home,
        name: listName,
      });
      await syncChanges(session, ADA.id);
      await newTaskEditor(session);
      const title = `${TASK_FORM} .task-editor-title input`;
      const trigger = `${TASK_FORM} .searchable-select-trigger[aria-label="List"]`;
      const placeholder = await inPage(
        session,
        `const date = document.querySelector('${TASK_FORM} .date-field-input');
         date.dataset.e2e = 'due-date';
         return date.placeholder;`,
      );
      const dueDate = `${TASK_FORM} [data-e2e=due-date]`;
      const [titlePoint, triggerPoint, datePoint] = await steadyPoints(session, win, [
        title,
        trigger,
        dueDate,
      ]);
      // Where "Home" shows once the picker is open, measured with the picker open once before.
      clickAt(triggerPoint);
      const option = '.searchable-select-panel [data-e2e=home]';
      await waitInPage(
        session,
        `const home = [...document.querySelectorAll('.searchable-select-panel .searchable-select-option')]
           .find((option) => option.textContent.trim().startsWith(arguments[0]));
         if (home) home.dataset.e2e = 'home';
         return home !== undefined;`,
        'the new list in the list picker',
        [listName],
      );
      const [homePoint] = await steadyPoints(session, win, [option]);
      xdotool('key', 'Escape');
      await waitInPage(
        session,
        `return document.querySelector('.searchable-select-panel') === null`,
        'the list picker to close',
      );
      await focusField(session, titlePoint, title, 'the title');
      await recordInput(session);
      const typed = dateAs(placeholder, ['2026', '12', '17']);
      await underLoad(session, async () => {
        // The title taken while the hand goes to the mouse; then the list picked, Due Date
        // clicked and the date typed without a pause.
        typeText(taskTitle);
        await keysTaken(
          session,
          taskTitle.length,
          `return document.querySelector('${title}').value`,
        );
        clickAt(triggerPoint);
        clickAt(homePoint);
        clickAt(datePoint);
        typeText(typed);
        await keysTaken(
          session,
          taskTitle.length + typed.length,
          `return [document.querySelector('${title}').value, document.querySelector('${dueDate}').value,
             document.querySelector('${trigger}').textContent.trim()]`,
        );
      });
      await clickInPage(
        session,
        `return document.querySelector('${TASK_FORM} button[type=submit]')`,
        'Save in the task editor',
      );
      await settle(
        session,
        `return document.querySelector('.task-editor-dialog[open]') === null`,
        'the task editor to close after saving',
        `return [document.querySelector('${title}')?.value, document.querySelector('${dueDate}')?.value,
           document.querySelector('${TASK_FORM} [role=alert]')?.textContent ?? '']`,
      );
      await syncChanges(session, ADA.id);
      const saved = await savedTask(service, taskTitle).catch(async (error) => {
        const titles = (await service.workspace(ADA.id)).projection.tasks.map((task) => task.title);
        throw new Error(`${error.message}; the service has ${JSON.stringify(titles)}`);
      });
      assert.deepEqual(
        { list: saved.listId, due: saved.due },
        { list: home, due: { kind: 'date', date: '2026-12-17' } },
        await recordedInput(session),
      );
    },
    { timeout: 240000 },
  );
}
