// The account settings screen in the real window against the fake web service: the date and time
// formats chosen and saved there are the ones the tasks board then shows deadlines in and the task
// editor's time field takes, and the password card reads the account's status from the service.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { pageScripts } from '../lib/page.mjs';
import { untilClickable } from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const PAGE_HELPERS = `
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const optionNamed = (text) => [...document.querySelectorAll('[role=option]')]
    .find((option) => option.textContent.trim() === text) ?? null;
  // Whether a text is cut short: past its box, or on one line ending in an ellipsis (which the
  // engine does not count in the box's scroll width).
  const cutOff = (element) => {
    const style = getComputedStyle(element);
    if (element.scrollWidth > element.clientWidth + 1) return true;
    if (style.textOverflow !== 'ellipsis' || !/nowrap|pre/.test(style.whiteSpace)) return false;
    const context = document.createElement('canvas').getContext('2d');
    context.font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(' ');
    return context.measureText(element.textContent).width > element.clientWidth + 1;
  };
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

// A date three days ahead, as the service stores it and as "MM/DD/YYYY" shows it.
function dueDate() {
  const date = new Date(Date.now() + 3 * 86_400_000).toISOString().slice(0, 10);
  const [year, month, day] = date.split('-');
  return { date, shown: `${month}/${day}/${year}` };
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test('account settings: saved date and time formats show on board and editor', async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    service ??= await FakeService.start(port);
    const profile = await context.profile();
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE);

    const due = dueDate();
    const report = await newId();
    await service.change(ADA.id, await newId(), {
      type: 'task.create',
      task: {
        id: report,
        title: 'Quarterly report',
        description: '',
        due: { kind: 'date', date: due.date },
        scheduled: null,
      },
    });

    await session.click('details.profile-menu > summary');
    await session.waitFor(present('.profile-menu[open]'));
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.profile-menu[open]'), 'Account settings')`,
      'Account settings',
    );
    await session.waitFor(present('.account-page-container .regional-settings'), {
      timeout: 15000,
    });
    // The password card asked the service: Ada signs in with a password.
    await waitInPage(
      session,
      `return document.querySelector('.account-password-state')?.textContent === 'Email and password enabled'`,
      'the password status',
    );

    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.regional-settings'), 'Date Format')`,
      'Date Format',
    );
    await waitInPage(
      session,
      `return [...document.querySelectorAll('[role=option]')].some((o) => o.textContent.trim() === 'MM/DD/YYYY')`,
      'the date format choices',
    );
    await clickInPage(session, `return optionNamed('MM/DD/YYYY')`, 'MM/DD/YYYY');
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.regional-settings'), 'Time Format')`,
      'Time Format',
    );
    await waitInPage(
      session,
      `return [...document.querySelectorAll('[role=option]')].some((o) => o.textContent.trim() === '12-hour AM/PM (2:30 PM)')`,
      'the time format choices',
    );
    await clickInPage(
      session,
      `return optionNamed('12-hour AM/PM (2:30 PM)')`,
      '12-hour AM/PM (2:30 PM)',
    );
    const preview = await waitInPage(
      session,
      `const text = document.querySelector('.account-regional-preview strong')?.textContent ?? '';
       return /^\\d{2}\\/\\d{2}\\/\\d{4}  \\d{1,2}:\\d{2} [AP]M$/.test(text) ? text : null;`,
      'the preview in the new formats',
    );
    assert.match(preview, /^\d{2}\/\d{2}\/\d{4} {2}\d{1,2}:\d{2} [AP]M$/);
    // The longest format's label shows whole in its select, at the window's first size and at
    // a narrower one, where three selects abreast would cut it short.
    const first = await session.windowRect();
    for (const size of [first, { width: 1000, height: 700 }]) {
      await session.setWindowRect({ width: size.width, height: size.height });
      await waitUntil(async () => (await session.windowRect()).width === size.width, {
        what: `the window at ${size.width} px`,
      });
      // Two frames: the page has been laid out at that size.
      await inPage(
        session,
        'return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));',
      );
      const chosen = await inPage(
        session,
        `const value = buttonNamed(document.querySelector('.regional-settings'), 'Time Format')
           .querySelector('.searchable-select-value');
         return { text: value.textContent, cut: cutOff(value) };`,
      );
      assert.deepEqual(
        chosen,
        { text: '12-hour AM/PM (2:30 PM)', cut: false },
        `at ${size.width} × ${size.height}`,
      );
    }
    await session.setWindowRect({ width: first.width, height: first.height });
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.regional-settings'), 'Save changes')`,
      'Save changes',
    );
    await waitInPage(
      session,
      `return buttonNamed(document.querySelector('.regional-settings'), 'Success') !== null`,
      '"Success" after saving',
    );

    await session.click('.sidebar-item[data-item="tasks"]');
    await session.waitFor(present('.list-board'), { timeout: 15000 });
    const deadline = await waitInPage(
      session,
      // The frame turns title texts into descriptions for its own tooltips.
      `const deadline = [...document.querySelectorAll('.task-row-deadline')].find((button) =>
         button.getAttribute('aria-label')?.endsWith('Show deadline for Quarterly report'));
       return deadline?.getAttribute('aria-description') ?? null;`,
      'the task "Quarterly report" with its deadline',
      [],
      25000,
    );
    assert.equal(deadline, `Deadline: ${due.shown}`);

    // The editor's due time takes 12-hour text typed key by key, keeps it while typing, redraws
    // it in the account's format on leaving, and the board then shows the same time.
    await inPage(
      session,
      `const more = document.querySelector('[aria-label="More actions for Quarterly report"]');
       more.closest('details').open = true;`,
    );
    await waitInPage(session, `return buttonNamed(document, 'Edit task') !== null`, 'the row menu');
    await clickInPage(session, `return buttonNamed(document, 'Edit task')`, 'Edit task');
    // The canvas names its due time by its own label, the form by a label element.
    const dueTime = await waitInPage(
      session,
      `const form = document.querySelector('.task-editor-dialog[open] form');
       if (!form) return null;
       const named = form.querySelector('.time-field[aria-label^="Due Time"]');
       if (named) return '.task-editor-dialog[open] form .time-field[aria-label="' + named.getAttribute('aria-label') + '"]';
       const label = [...form.querySelectorAll('label')]
         .find((candidate) => candidate.textContent.trim().startsWith('Due Time'));
       return label ? '[id="' + label.htmlFor + '"]' : null;`,
      'the task editor with its due time',
    );
    assert.equal(
      await inPage(session, `return document.querySelector('${dueTime}').placeholder`),
      'h:mm AM',
    );
    // The form may still be laid out, or busy, when it first holds the field.
    await untilClickable(session, dueTime);
    await session.click(dueTime);
    await session.type(dueTime, '2:30 pm');
    await waitInPage(
      session,
      `const input = document.querySelector('${dueTime}');
       return input.value === '2:30 pm' && input.dataset.timeValue === '14:30';`,
      'the typed time in its field, read as 14:30',
    );
    await session.type(dueTime, '\uE004');
    await waitInPage(
      session,
      `return document.querySelector('${dueTime}').value === '2:30 PM'`,
      'the time redrawn in the account format on leaving the field',
    );
    await clickInPage(
      session,
      `return buttonNamed(document.querySelector('.task-editor-dialog[open]'), 'Save changes')`,
      'Save changes',
    );
    const timed = await waitInPage(
      session,
      `const deadline = [...document.querySelectorAll('.task-row-deadline')].find((button) =>
         button.getAttribute('aria-label')?.endsWith('Show deadline for Quarterly report'));
       const text = deadline?.getAttribute('aria-description') ?? '';
       return /\\d:\\d{2} [AP]M$/.test(text) ? text : null;`,
      'the deadline with its time',
      [],
      25000,
    );
    assert.equal(timed, `Deadline: ${due.shown} 2:30 PM`);
  });
}
