// The quick assistant in the real window against the fake web service: a task created from the
// composer's "+" menu while the tasks screen stays open, Escape from the composer closing the
// panel (after ending a compose sequence first) and the same conversation after reopening it, a
// reply's outside link that leaves the page where it is, and a found task edited in place inside
// the panel.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { framesDrawn, ok, pageScripts } from '../lib/page.mjs';
import { clickAt, hasXdotool, steadyPoints, xdotool } from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const PAGE_HELPERS = `
  const panel = () => document.querySelector('.ai-slideover-panel[data-panel-open="true"]');
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const composer = () => panel()?.querySelector('textarea.ai-bar-input');
  const type = (text) => {
    const area = composer();
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    setter.call(area, text);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  };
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
  const fieldLabelled = (root, text) => {
    const label = [...root.querySelectorAll('label')]
      .find((candidate) => candidate.textContent.trim().startsWith(text));
    return label?.htmlFor ? document.getElementById(label.htmlFor) : label?.querySelector('input');
  };
  const streamText = () => panel()?.querySelector('.quick-assistant-stream')?.textContent ?? '';
  const savedBadges = () => [...(panel()?.querySelectorAll('.result-badge') ?? [])]
    .filter((badge) => badge.textContent.trim() === 'Saved').length;
  const shownEditor = () => [...(panel()?.querySelectorAll('.inline-item-slot.is-edit') ?? [])]
    .find((slot) => !slot.hidden) ?? null;
  const shownModule = () => document.querySelector('main#content')?.getAttribute('data-guide-module');
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

const tomorrow = () => new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);

async function openPanel(session) {
  await clickInPage(
    session,
    `return document.querySelector('[data-tour="assistant"]')`,
    "the quick assistant's button",
  );
  await waitInPage(
    session,
    `return composer() && !composer().disabled && !panel().querySelector('.quick-assistant-stream[aria-busy]')`,
    'the quick assistant ready for input',
  );
}

async function send(session, text) {
  await waitInPage(session, `return composer() && !composer().disabled`, 'the composer');
  await inPage(session, `type(arguments[0]);`, text);
  await waitInPage(session, `return composer().value === arguments[0]`, 'the typed text', [text]);
  await inPage(session, `composer().closest('form').requestSubmit();`);
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'quick assistant: create a task from the menu, reopen the conversation, ignore outside links',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);
      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), { timeout: 15000 });
      await openPanel(session);

      // "+" → "Create task" shows an empty task form in the panel; saving it gives a "Saved" card.
      await clickInPage(
        session,
        `return panel().querySelector('.ai-bar-actions-button')`,
        'the "+" button',
      );
      await waitInPage(
        session,
        `return buttonNamed(panel(), 'Create task')?.getAttribute('role') === 'menuitem'`,
        'the quick actions menu',
      );
      await clickInPage(
        session,
        `return [...panel().querySelectorAll('[role=menuitem]')].find((item) => item.textContent.trim() === 'Create task')`,
        'Create task',
      );
      await waitInPage(
        session,
        `return panel().querySelector('.task-routine-form .date-field-input') !== null`,
        'the task form in the panel',
      );
      await inPage(
        session,
        `const form = panel().querySelector('.task-routine-form');
         setValue(fieldLabelled(form, 'Task Title'), arguments[0]);
         setDate(form.querySelector('.date-field-input'), arguments[1]);`,
        'Buy bread',
        tomorrow(),
      );
      await inPage(
        session,
        `const form = panel().querySelector('.task-routine-form');
         (form.matches('form') ? form : form.querySelector('form')).requestSubmit();`,
      );
      await waitInPage(session, `return savedBadges() === 1`, 'one "Saved" card', [], 20000);
      await waitUntil(
        async () =>
          (await ok(session, 'local_read', { account: ADA.id })).projection.tasks.some(
            (task) => task.title === 'Buy bread' && !task.deletedAt,
          ),
        { timeout: 20000, what: '"Buy bread" in the local document' },
      );
      await waitInPage(
        session,
        `return [...document.querySelectorAll('.list-board .task-row-title')].some((title) => title.textContent === 'Buy bread')`,
        '"Buy bread" on the board',
      );

      // Escape closes the panel from its composer, but an Escape that ends a compose sequence
      // there ends only that. Closing keeps the conversation; reopening shows it again.
      const before = await inPage(session, `return streamText();`);
      if (hasXdotool()) {
        const [point] = await steadyPoints(session, await session.windowRect(), [
          '.ai-slideover-panel[data-panel-open="true"] textarea.ai-bar-input',
        ]);
        clickAt(point);
        await waitInPage(session, `return document.activeElement === composer()`, 'the composer');
        await inPage(
          session,
          `window.compositions = 0;
           for (const type of ['compositionstart', 'compositionend'])
             composer().addEventListener(type, () => { window.compositions += 1; });`,
        );
        xdotool('key', 'Multi_key');
        await waitInPage(session, `return window.compositions === 1`, 'a compose sequence');
        xdotool('key', 'Escape');
        await waitInPage(session, `return window.compositions === 2`, 'the sequence ended');
        await framesDrawn(session);
        assert.ok(await inPage(session, `return panel() !== null;`), 'the panel closed');
        xdotool('key', 'Escape');
      } else {
        await clickInPage(session, `return buttonNamed(panel(), 'Close')`, 'Close');
      }
      await waitInPage(session, `return panel() === null`, 'the panel closed');
      await openPanel(session);
      await waitInPage(session, `return savedBadges() === 1`, 'the same conversation');
      assert.equal(await inPage(session, `return streamText();`), before);

      // "help" offers an outside link; following it changes nothing and tasks stay shown.
      const address = await inPage(session, `return window.location.href;`);
      await send(session, 'help');
      await waitInPage(
        session,
        `return buttonNamed(panel(), 'Assistant guide') !== null`,
        'the outside link button',
        [],
        20000,
      );
      await clickInPage(
        session,
        `return buttonNamed(panel(), 'Assistant guide')`,
        'Assistant guide',
      );
      await new Promise((resolve) => setTimeout(resolve, 800));
      assert.equal(await inPage(session, `return window.location.href;`), address);
      assert.equal(await inPage(session, `return shownModule();`), 'tasks');
      assert.ok(await inPage(session, `return panel() !== null;`));

      // Reopened from the history, the conversation (the "help" turn; quick actions stay on this
      // PC) shows its form folded.
      await clickInPage(
        session,
        `return buttonNamed(panel(), 'New conversation')`,
        'New conversation',
      );
      await waitInPage(session, `return savedBadges() === 0`, 'a new, empty conversation');
      await clickInPage(
        session,
        `return buttonNamed(panel(), 'All conversations')`,
        'All conversations',
      );
      await waitInPage(
        session,
        `return panel().querySelector('.conversation-list-open') !== null`,
        'the conversation list',
      );
      await clickInPage(
        session,
        `return panel().querySelector('.conversation-list-open')`,
        'the first conversation in the list',
      );
      await waitInPage(
        session,
        `return buttonNamed(panel(), 'Assistant guide') !== null && buttonNamed(panel(), 'Continue editing task') !== null`,
        'the reopened conversation with its form folded',
        [],
        20000,
      );

      // In a new conversation, a found task opens in its editor inside the panel; saving there
      // refreshes the results.
      await clickInPage(
        session,
        `return buttonNamed(panel(), 'New conversation')`,
        'New conversation',
      );
      await waitInPage(session, `return savedBadges() === 0`, 'a new, empty conversation');
      await send(session, 'edit task Buy bread');
      await waitInPage(
        session,
        `return buttonNamed(panel(), 'Edit: Buy bread') !== null`,
        'the search run by itself, with an Edit on "Buy bread"',
        [],
        20000,
      );
      await inPage(
        session,
        `window.revealsSeen = 0;
         panel().querySelector('.quick-assistant-stream').addEventListener('talvor:ai-inline-reveal', () => {
           window.revealsSeen += 1;
         });`,
      );
      await clickInPage(
        session,
        `return buttonNamed(panel(), 'Edit: Buy bread')`,
        'Edit: Buy bread',
      );
      await waitInPage(
        session,
        `return shownEditor() !== null && window.revealsSeen > 0`,
        'the editor in place, revealed in the conversation',
      );
      await inPage(
        session,
        `setValue(fieldLabelled(shownEditor(), 'Task Title') ?? document.activeElement, 'Buy bread today');`,
      );
      await clickInPage(
        session,
        `return shownEditor().querySelector('button[type=submit]')`,
        'Save in the shown editor',
      );
      await waitInPage(
        session,
        `return shownEditor() === null && buttonNamed(panel(), 'View: Buy bread today') !== null`,
        'the editor gone and the results showing the new title',
        [],
        20000,
      );
      await session.end();
    },
  );
}
