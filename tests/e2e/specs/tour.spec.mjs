// The guided tour in the real window: a new account's invitation, the overview walked by keyboard
// (each step starts on Next, so Return goes on) to Done, a feature guide started from the guide
// page, and the decision kept across a restart.
import assert from 'node:assert/strict';

import { pageScripts } from '../lib/page.mjs';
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
  const popover = () => document.querySelector('.driver-popover.talvor-tour');
  const shownStep = () => {
    const shown = popover();
    return shown && shown.style.display !== 'none'
      ? { title: shown.getAttribute('aria-label'),
          progress: shown.querySelector('.driver-popover-progress-text')?.textContent }
      : null;
  };
  const menuItem = (item) => [...document.querySelectorAll('.desktop-menu-popup [role=menuitem]')]
    .find((entry) => entry.textContent.trim().startsWith(item)) ?? null;
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

// Opens a menu of the title bar and chooses an item, as a person clicks one and then the other.
async function chooseFromMenu(session, menu, item) {
  await clickInPage(
    session,
    `return buttonNamed(document.querySelector('.desktop-app-menus'), arguments[0])`,
    `the ${menu} menu`,
    [menu],
  );
  await clickInPage(session, `return menuItem(arguments[0])`, `${menu} > ${item}`, [item]);
}

const INVITATION = '.product-tour-invitation';
const RETURN = '\uE006';

function press(session, value) {
  return session.performActions([
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value },
        { type: 'keyUp', value },
      ],
    },
  ]);
}

async function waitForStep(session, title, progress) {
  await waitInPage(
    session,
    `const step = shownStep();
     return step?.title === arguments[0] && step.progress === arguments[1];`,
    `the tour step "${title}" (${progress})`,
    [title, progress],
  );
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'tour: invitation, overview to Done, a feature guide, kept across a restart',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      let session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      // A new account is invited once.
      await session.waitFor(present(INVITATION), { timeout: 15000 });
      const invitation = await inPage(
        session,
        `return document.querySelector(arguments[0]).getAttribute('aria-label')`,
        INVITATION,
      );
      assert.equal(invitation, 'Get to know Talvor in 1 minute');
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('${INVITATION}'), 'Start guide')`,
        'Start guide',
      );

      // The overview walks the whole workspace without leaving the shown module.
      const module = await inPage(
        session,
        `return document.querySelector('main#content').dataset.guideModule`,
      );
      const overview = [
        'Your features',
        'Your main content',
        'Notifications',
        'Account',
        'Talvor Assistant',
      ];
      for (const [at, title] of overview.entries()) {
        await waitForStep(session, title, `${at + 1}/${overview.length}`);
        if (at === 0) {
          const highlighted = await inPage(
            session,
            `return document.querySelector('.driver-active-element')?.dataset.tour ?? null`,
          );
          assert.equal(highlighted, 'feature-navigation');
        }
        // The step starts on its Next (Done on the last), ringed, and Return presses it.
        const focused = await waitInPage(
          session,
          `const next = popover().querySelector('.driver-popover-next-btn');
           if (document.activeElement !== next) return null;
           const style = getComputedStyle(next);
           return { label: next.textContent, ring: style.outlineStyle + ' ' + style.outlineWidth };`,
          `the focus on the Next of "${title}"`,
        );
        assert.deepEqual(focused, {
          label: at === overview.length - 1 ? 'Done' : 'Next',
          ring: 'solid 2px',
        });
        await press(session, RETURN);
      }
      await waitInPage(session, `return popover() === null`, 'the overlay to close');
      assert.equal(await session.execute(`return document.querySelector('${INVITATION}')`), null);
      assert.equal(
        await inPage(session, `return document.querySelector('main#content').dataset.guideModule`),
        module,
      );

      // The guide page's card starts the tasks guide on the tasks screen.
      await chooseFromMenu(session, 'Help', 'Talvor guide');
      await session.waitFor(present('.guide-page'), { timeout: 15000 });
      await clickInPage(
        session,
        `return buttonNamed(document, 'Start guide: Tasks')`,
        'Start guide: Tasks',
      );
      await waitForStep(session, 'Create a task', '1/6');
      const tasksStep = await inPage(
        session,
        `return { module: document.querySelector('main#content').dataset.guideModule,
                target: document.querySelector('.driver-active-element')?.dataset.tour ?? null }`,
      );
      assert.deepEqual(tasksStep, { module: 'tasks', target: 'create' });
      await clickInPage(
        session,
        `return popover().querySelector('.driver-popover-next-btn')`,
        'Next in the guide',
      );
      await waitForStep(session, 'Choose your view', '2/6');
      // Skip leaves it; the decision stays the account's.
      await clickInPage(
        session,
        `return popover().querySelector('.driver-popover-close-btn')`,
        'Skip in the guide',
      );
      await waitInPage(session, `return popover() === null`, 'the overlay to close after Skip');

      // Quit and start again: no invitation.
      await session.execute(`setTimeout(() =>
      window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
      await context.waitForInstanceGone();
      await session.end();
      session = await profile.launch();
      await session.waitFor(present(WORKSPACE), { timeout: 15000 });
      await waitForSyncStatus(session, UP_TO_DATE);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.equal(await session.execute(`return document.querySelector('${INVITATION}')`), null);
      // Help → Quick guide still starts the guide of the shown module.
      await chooseFromMenu(session, 'Help', 'Quick guide');
      await waitInPage(session, `return shownStep() !== null`, 'a tour step after Quick guide');
      await session.end();
    },
  );
}
