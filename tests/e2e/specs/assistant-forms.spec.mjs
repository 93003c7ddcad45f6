// The assistant's forms and found items in the chat, in the real window against the fake web
// service: a found task edited in place and saved, and a create form that saves a new task,
// whose card stays saved back in the chat and after a restart, as does a confirmed proposed
// update; text typed into a note form is offered back there after the restart, and a task the
// assistant added on this PC reads as saved there, added once.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
import { clickAt, hasXdotool, slowly, steadyPoints, typeText } from '../lib/real-input.mjs';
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

const PAGE_HELPERS = `
  const chat = () => document.querySelector('.chat-workspace');
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const composer = () => chat()?.querySelector('textarea.ai-bar-input');
  const type = (text) => {
    const area = composer();
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    setter.call(area, text);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const submit = () => composer().closest('form').requestSubmit();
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
  const shownEditor = () => [...(chat()?.querySelectorAll('.inline-item-slot.is-edit') ?? [])]
    .find((slot) => !slot.hidden) ?? null;
  const savedBadges = () => [...(chat()?.querySelectorAll('.chat-stream .result-badge') ?? [])]
    .filter((badge) => badge.textContent.trim() === 'Saved').length;
  const proposals = () => chat()?.querySelectorAll('.is-proposal-card').length ?? 0;
  const updated = () => [...(chat()?.querySelectorAll('.is-updated-card') ?? [])]
    .map((card) => card.textContent);
  const noteEditor = () => chat()?.querySelector('.note-editor') ?? null;
  const replyTexts = () =>
    [...(chat()?.querySelectorAll('.message-view.is-assistant .message-view-text') ?? [])]
      .map((text) => text.textContent.trim());
`;

const NOTE_TITLE = '.chat-workspace .note-editor .note-title-input';
const NOTE_TEXT = '.chat-workspace .note-editor .ProseMirror';

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

async function openChat(session) {
  await session.click('.sidebar-item[data-item="chat"]');
  await session.waitFor(present('.chat-workspace'), { timeout: 15000 });
  await waitInPage(
    session,
    `return composer() && !composer().disabled && !chat().querySelector('.chat-stream[aria-busy]')`,
    'the chat ready for input',
  );
}

async function send(session, text) {
  await waitInPage(session, `return composer() && !composer().disabled`, 'the composer');
  await inPage(session, `type(arguments[0]);`, text);
  await waitInPage(session, `return composer().value === arguments[0]`, 'the typed text', [
    text,
  ]).catch(async (error) => {
    const box = await inPage(
      session,
      `const area = composer();
       return area && { value: area.value, disabled: area.disabled,
         focused: document.activeElement === area,
         notice: area.closest('form')?.parentElement?.textContent.slice(0, 200) };`,
    ).catch(() => null);
    throw new Error(`${error.message}\nthe box: ${JSON.stringify(box)}`);
  });
  await inPage(session, `submit();`);
}

// Two frames: what changed has been laid out, and the conversation has followed it.
const DRAWN =
  'return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));';

const tomorrow = () => new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'assistant forms: a found task edited in place, and a task form that saves, whose card stays saved back in the chat and after a restart, as a confirmed update stays confirmed, a typed note form is offered back and a task added on this PC reads as saved, once',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
      service ??= await FakeService.start(port);
      const requests = async () =>
        (await service.control('GET', `/assistant/${ADA.id}/requests`)).requests;
      const profile = await context.profile();
      let session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      // "Buy milk", High, from another device.
      const device = await newId();
      const milk = await newId();
      await service.change(ADA.id, device, {
        type: 'task.create',
        task: { id: milk, title: 'Buy milk', description: '', due: null, scheduled: null },
      });
      await service.change(ADA.id, device, {
        type: 'task.patch',
        taskId: milk,
        patch: { priority: 'high' },
      });
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await waitUntil(
        async () =>
          (await ok(session, 'local_read', { account: ADA.id })).projection.tasks.some(
            (task) => task.id === milk && task.priority === 'high',
          ),
        { timeout: 20000, what: '"Buy milk" (High) in the local document' },
      );

      await openChat(session);
      await send(session, 'edit task Buy milk');
      await waitInPage(
        session,
        `return buttonNamed(chat(), 'Edit: Buy milk') !== null`,
        'the search run by itself, with an Edit on "Buy milk"',
        [],
        20000,
      );
      await clickInPage(session, `return buttonNamed(chat(), 'Edit: Buy milk')`, 'Edit: Buy milk');
      await waitInPage(session, `return shownEditor() !== null`, 'the editor in place');
      assert.equal(
        await inPage(
          session,
          `return shownEditor().querySelector('input[type=radio][value="high"]')?.checked ?? null;`,
        ),
        true,
        'the editor opens with priority High',
      );
      // The editor takes the focus once it has been laid out, a frame or more after it appears.
      await waitInPage(
        session,
        `return document.activeElement?.value === 'Buy milk';`,
        'the title field to have the focus',
      );

      // A new title saved in place goes to the service, and the same search runs again.
      await service.control('DELETE', `/assistant/${ADA.id}/requests`);
      await inPage(session, `setValue(document.activeElement, 'Buy milk today');`);
      await clickInPage(
        session,
        `return shownEditor().querySelector('button[type=submit]')`,
        'Save in the shown editor',
      );
      await waitInPage(
        session,
        `return shownEditor() === null && buttonNamed(chat(), 'View: Buy milk today') !== null`,
        'the editor gone and the results refreshed',
        [],
        20000,
      );
      const remoteTitle = async () =>
        (await service.workspace(ADA.id)).projection.tasks.find((task) => task.id === milk)?.title;
      await waitUntil(async () => (await remoteTitle()) === 'Buy milk today', {
        timeout: 20000,
        what: 'the new title on the service',
      });

      // "task form" gives a create form that saves a task.
      await send(session, 'task form');
      await waitInPage(
        session,
        `return chat().querySelector('.task-routine-form form, form.task-routine-form') !== null`,
        'the create form',
        [],
        20000,
      );
      await inPage(
        session,
        `const form = chat().querySelector('.task-routine-form form, form.task-routine-form');
         const title = [...form.querySelectorAll('input, textarea')]
           .find((input) => input.type === 'text' || input.tagName === 'TEXTAREA');
         if (title.tagName === 'TEXTAREA') {
           const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
           setter.call(title, 'Water plants');
           title.dispatchEvent(new Event('input', { bubbles: true }));
         } else setValue(title, 'Water plants');
         const date = form.querySelector('.date-field-input');
         if (date) setDate(date, arguments[0]);`,
        tomorrow(),
      );
      await clickInPage(
        session,
        `return chat().querySelector('.task-routine-form form, form.task-routine-form').querySelector('button[type=submit]')`,
        'Save in the routine form',
      );
      await waitInPage(session, `return savedBadges() === 1`, 'a "Saved" card', [], 20000);
      await session.click('.sidebar-item[data-item="tasks"]');
      await waitInPage(
        session,
        `return [...document.querySelectorAll('.task-row-title')].some((title) => title.textContent === 'Water plants')`,
        '"Water plants" on the tasks screen',
        [],
        20000,
      );
      assert.ok((await requests()).length >= 1);

      // The card stays saved, never a form to fill in again: back in the chat, and after a
      // restart, where it opens the task it made.
      const savedStill = async (what, cards = 1) => {
        await openChat(session);
        await waitInPage(
          session,
          `return savedBadges() === arguments[0] &&
             !buttonNamed(chat(), 'Continue editing task') &&
             !chat().querySelector('.task-routine-form')`,
          what,
          [cards],
          20000,
        );
      };
      await savedStill('the "Saved" card back in the chat');

      // A proposed rename confirmed on its card.
      await send(session, 'rename task Buy milk today to Buy oat milk');
      await waitInPage(session, `return proposals() === 1`, 'the proposed update', [], 20000);
      await clickInPage(
        session,
        `return buttonNamed(chat().querySelector('.is-proposal-card'), 'Confirm')`,
        'Confirm',
      );
      await waitInPage(
        session,
        `return proposals() === 0 && updated().length === 1`,
        'the update applied on its card',
        [],
        20000,
      );
      await waitUntil(async () => (await remoteTitle()) === 'Buy oat milk', {
        timeout: 20000,
        what: 'the confirmed title on the service',
      });

      // A note form typed into with the keyboard, left unsaved.
      await send(session, 'note form');
      await waitInPage(
        session,
        `return noteEditor()?.querySelector('.ProseMirror[contenteditable="true"]') != null`,
        'the note form',
        [],
        20000,
      );
      // Taller than the conversation, it opens at its heading: once drawn, and after settling.
      const heading = `const scroller = chat().querySelector('[data-conversation-scroller]');
        const title = noteEditor().closest('.inline-editor-frame').querySelector('h2');
        const [view, box] = [scroller, title].map((element) => element.getBoundingClientRect());
        return { title: title.textContent, top: box.top - view.top, bottom: view.bottom - box.bottom,
          taller: noteEditor().getBoundingClientRect().height > view.height };`;
      await inPage(session, DRAWN);
      await inPage(session, DRAWN);
      const opened = await inPage(session, heading);
      assert.ok(
        opened.top >= 0 && opened.bottom >= 0 && opened.taller,
        `the note form's heading out of view: ${JSON.stringify(opened)}`,
      );
      // Which draft the page writes: the fetches of the desktop's commands are watched.
      await inPage(
        session,
        `const fetched = window.fetch;
         window.__e2eDraftKeys = [];
         window.fetch = (address, init) => {
           if (String(address) === 'ipc://localhost/draft_change')
             window.__e2eDraftKeys.push(JSON.parse(init.body).key);
           return fetched.call(window, address, init);
         };`,
      );
      const win = await session.windowRect();
      const [titlePoint, textPoint] = await steadyPoints(session, win, [NOTE_TITLE, NOTE_TEXT]);
      const typeAt = async (point, selector, text, shown) => {
        clickAt(point);
        await session.waitFor(
          `return document.activeElement === document.querySelector(arguments[0])`,
          { ...slowly, args: [selector] },
        );
        typeText(text);
        await session.waitFor(`return ${shown} === arguments[1]`, {
          ...slowly,
          args: [selector, text],
        });
      };
      await typeAt(
        titlePoint,
        NOTE_TITLE,
        'Packing list',
        `document.querySelector(arguments[0]).value`,
      );
      await typeAt(
        textPoint,
        NOTE_TEXT,
        'Passport and tickets',
        `document.querySelector(arguments[0]).textContent`,
      );
      // The last draft written holds all of it.
      const draft = await waitUntil(
        async () => {
          const [key] = await inPage(session, `return window.__e2eDraftKeys;`);
          const kept = key && (await ok(session, 'draft_get', { account: ADA.id, key }));
          return kept?.value?.title === 'Packing list' &&
            kept.value.content === 'Passport and tickets'
            ? kept
            : null;
        },
        { timeout: 20000, what: 'the typed note kept as a draft on this PC' },
      );
      assert.match(draft.key, /^ai-/);

      // A task the assistant adds on this PC, whose reply says where it was saved.
      await send(session, 'add task Pay rent');
      await waitInPage(
        session,
        `return replyTexts().at(-1) === 'Saved on this device.' && savedBadges() === 2`,
        'the reply of the task added on this PC',
        [],
        20000,
      );
      const rent = (document) =>
        document.projection.tasks.filter((task) => task.title === 'Pay rent' && !task.deletedAt);

      await session.execute(`setTimeout(() =>
        window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
      await context.waitForInstanceGone();
      await session.end();
      session = await profile.launch();
      await session.waitFor(present(WORKSPACE), { timeout: 15000 });
      await savedStill('the "Saved" cards after a restart', 2);
      await waitInPage(
        session,
        `return replyTexts().at(-1) === 'Saved on this device.'`,
        'the reply of the task added on this PC as it read before the restart',
      );
      // It ran once, when the reply came: one "Pay rent" here and on the service.
      await syncChanges(session, ADA.id);
      assert.equal(rent(await ok(session, 'local_read', { account: ADA.id })).length, 1);
      assert.equal(rent(await service.workspace(ADA.id)).length, 1);
      await waitInPage(
        session,
        `return proposals() === 0 && updated().length === 1 &&
           updated()[0].includes('Updated Tasks: Buy oat milk') &&
           !buttonNamed(chat().querySelector('.is-updated-card'), 'Confirm')`,
        'the confirmed update still applied after a restart',
      );
      await clickInPage(
        session,
        `return buttonNamed(chat(), 'Continue editing note')`,
        'Continue editing note',
      );
      await waitInPage(
        session,
        `return buttonNamed(noteEditor(), 'Restore draft') !== null`,
        'the typed note offered back in its reply',
      );
      await clickInPage(
        session,
        `return buttonNamed(noteEditor(), 'Restore draft')`,
        'Restore draft',
      );
      await waitInPage(
        session,
        `return document.querySelector(arguments[0])?.value === 'Packing list' &&
           document.querySelector(arguments[1])?.textContent === 'Passport and tickets'`,
        'the typed note back in its form',
        [NOTE_TITLE, NOTE_TEXT],
      );
      // The form stays within its reply at the smallest and a large window: nothing past the
      // column's edge where it could not be seen, no header control over the title.
      const misplaced = [];
      for (const size of [
        { width: 860, height: 600 },
        { width: 1400, height: 900 },
      ]) {
        await session.setWindowRect(size);
        await session.waitFor(
          'return innerWidth === arguments[0] && innerHeight === arguments[1]',
          {
            args: [size.width, size.height],
          },
        );
        const found = await waitInPage(
          session,
          `const editor = noteEditor();
           if (!editor?.querySelector('.note-draft-status')) return null;
           const frame = editor.closest('.inline-editor-frame-content').getBoundingClientRect();
           const title = document.createRange();
           title.selectNodeContents(editor.querySelector('.dialog-title'));
           const lines = [...title.getClientRects()];
           const actions = editor.querySelector('.dialog-header-actions').getBoundingClientRect();
           const over = (box) => lines.some((line) => line.right > box.left &&
             line.left < box.right && line.bottom > box.top && line.top < box.bottom);
           return [...editor.querySelectorAll('button, output')]
             .filter((control) => control.getBoundingClientRect().width > 0)
             .filter((control) => {
               const box = control.getBoundingClientRect();
               return box.left < frame.left || box.right > frame.right;
             })
             .map((control) => control.getAttribute('aria-label') ?? control.textContent.trim())
             .concat(over(actions) ? ['the header over the title'] : []);`,
          'the restored note form with its draft kept',
        );
        misplaced.push(...found.map((what) => `${size.width}x${size.height}: ${what}`));
      }
      assert.deepEqual(misplaced, [], 'parts of the note form out of place');
      await clickInPage(
        session,
        `return buttonNamed(chat(), 'View: Water plants')`,
        'View: Water plants',
      );
      await waitInPage(
        session,
        `const slot = [...chat().querySelectorAll('.inline-item-slot')].find((each) => !each.hidden);
         return slot?.textContent.includes('Water plants') ?? false;`,
        'the saved card to open "Water plants"',
      );
      await session.end();
    },
    // A restart in the middle.
    { timeout: 240000 },
  );
}
