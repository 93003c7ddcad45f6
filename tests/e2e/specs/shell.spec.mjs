// The workspace shell in the real program, each test from a fresh user signed in against the fake
// web service: the sidebar order moved by keyboard and kept across a restart, a list created
// through the tasks header's list picker with the colour clicked while its name was typed,
// sign-out from the profile menu, and every module's screen.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { framesDrawn } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import { SIGN_IN_BUTTON, fillSignInForm, present } from '../lib/workspace.mjs';
import { WebDriverError } from '../lib/webdriver.mjs';

const KEY = { Alt: '\uE00A', ArrowDown: '\uE015' };
const SIDEBAR_BUTTONS = 'nav.desktop-sidebar-items button';
const DEFAULT_ORDER = ['Dashboard', 'Notes', 'Docs', 'Tasks', 'Routines', 'Reminders', 'Chat'];
const LIST_TRIGGER = '.searchable-select-trigger[aria-label="List"]';
const LIST_PANEL = '.searchable-select-panel';
const MANAGER = '.entity-manager';

async function ok(session, command, args = {}) {
  const answer = await session.invoke(command, args);
  assert.ok('ok' in answer, `${command}: ${answer.error}`);
  return answer.ok;
}

// Waits for a page condition; on time-out the failure shows what the page held instead.
async function expectPage(session, script, { args = [], timeout = 10000, describe, what }) {
  try {
    await session.waitFor(script, { args, timeout });
  } catch {
    const seen = await session.execute(describe, ...args).catch((error) => String(error));
    assert.fail(`timed out waiting for ${what}; the page shows ${JSON.stringify(seen)}`);
  }
}

const sidebarOrder = `return [...document.querySelectorAll(${JSON.stringify(SIDEBAR_BUTTONS)})]
  .map((button) => button.textContent.trim());`;

function expectSidebarOrder(session, order, timeout = 10000) {
  return expectPage(
    session,
    `const shown = (() => { ${sidebarOrder} })();
     return JSON.stringify(shown) === JSON.stringify(arguments[0]);`,
    { args: [order], timeout, describe: sidebarOrder, what: `the sidebar order ${order}` },
  );
}

let marks = 0;

// Clicks, as the user does, the first enabled element under `selector` that shows `text` (else
// the first one named `text`), once there is one.
async function clickNamed(session, selector, text, { timeout = 10000 } = {}) {
  marks += 1;
  const mark = `[data-e2e-click="${marks}"]`;
  await expectPage(
    session,
    `const [selector, text, mark] = arguments;
     const enabled = [...document.querySelectorAll(selector)].filter((element) =>
       !element.disabled && element.getAttribute('aria-disabled') !== 'true');
     const found =
       enabled.find((element) => element.textContent.replace(/\\s+/g, ' ').trim() === text) ??
       enabled.find((element) => element.getAttribute('aria-label') === text);
     found?.setAttribute('data-e2e-click', mark);
     return !!found;`,
    {
      args: [selector, text, String(marks)],
      timeout,
      describe: `return [...document.querySelectorAll(arguments[0])].map((element) =>
        element.getAttribute('aria-label') ?? element.textContent.trim());`,
      what: `"${text}" in ${selector}`,
    },
  );
  await clickWhenReady(session, mark);
}

// Clicks as a person would once the element takes a click (the driver's click waits until it is
// enabled and at rest); a click the driver finds covered or not yet laid out is tried again.
async function clickWhenReady(session, selector, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await session.click(selector);
    } catch (error) {
      const retry = ['element click intercepted', 'element not interactable'];
      if (!(error instanceof WebDriverError) || !retry.includes(error.error) || Date.now() > end)
        throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

async function signIn(session) {
  await fillSignInForm(session, ADA);
  await session.click(SIGN_IN_BUTTON);
  await expectPage(session, `return document.querySelectorAll(arguments[0]).length > 0`, {
    args: [SIDEBAR_BUTTONS],
    timeout: 20000,
    describe: 'return document.getElementById("root")?.innerText.slice(0, 400)',
    what: 'the workspace sidebar after signing in',
  });
}

// The program ends inside the command, so its answer never comes back: the page sends it once
// this script has answered.
async function quit(session, context) {
  await session.execute(`setTimeout(() =>
    window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
  await context.waitForInstanceGone();
  await session.end();
}

// Shows a module through its sidebar button and waits for its screen in the content area.
async function openModule(session, label, module) {
  await clickNamed(session, SIDEBAR_BUTTONS, label);
  await expectPage(
    session,
    `const [module, label] = arguments;
     const main = document.querySelector('main#content');
     const current = document.querySelector('nav.desktop-sidebar-items [aria-current="page"]');
     return main?.dataset.guideModule === module && current?.textContent.trim() === label &&
       main.querySelector('.empty-state, .list-board') !== null;`,
    {
      args: [module, label],
      describe: `const main = document.querySelector('main#content');
        return {
          module: main?.dataset.guideModule ?? null,
          current: document.querySelector('nav.desktop-sidebar-items [aria-current="page"]')
            ?.textContent.trim() ?? null,
          content: main?.innerText.slice(0, 300) ?? null,
        };`,
      what: `the ${module} module with its empty state or board`,
    },
  );
}

// Opens the tasks header's list picker; a narrow header keeps it in the filters popover.
async function openListPicker(session) {
  await expectPage(
    session,
    'const t = document.querySelector(arguments[0]); return t && !t.disabled',
    {
      args: [LIST_TRIGGER],
      timeout: 15000,
      describe: `return [...document.querySelectorAll('.searchable-select-trigger')]
      .map((t) => [t.getAttribute('aria-label'), t.disabled]);`,
      what: 'an enabled list picker',
    },
  );
  const hiddenTrigger = `const trigger = document.querySelector(arguments[0]);
    return trigger.closest('[inert]') !== null || trigger.getClientRects().length === 0;`;
  if (await session.execute(hiddenTrigger, LIST_TRIGGER)) {
    const collapsed = await session.execute(
      `const toggle = document.querySelector(arguments[0]).closest('.page-header')
         ?.querySelector('.page-filters-toggle');
       if (!toggle || toggle.hidden) return false;
       toggle.setAttribute('data-e2e-click', 'filters');
       return toggle.getAttribute('aria-expanded') !== 'true';`,
      LIST_TRIGGER,
    );
    if (collapsed) await clickWhenReady(session, '[data-e2e-click="filters"]');
    await session.waitFor(`return !(() => { ${hiddenTrigger} })()`, { args: [LIST_TRIGGER] });
  }
  await clickWhenReady(session, LIST_TRIGGER);
  await expectPage(session, present(LIST_PANEL), {
    args: [LIST_TRIGGER],
    describe: pickerState,
    what: 'the list picker to open',
  });
}

const pickerState = `const trigger = document.querySelector(arguments[0]);
  const toggle = trigger?.closest('.page-header')?.querySelector('.page-filters-toggle');
  const slot = trigger?.closest('.page-filters-slot');
  return {
    trigger: trigger && {
      expanded: trigger.getAttribute('aria-expanded'),
      disabled: trigger.disabled,
      inert: trigger.closest('[inert]') !== null,
      box: JSON.stringify(trigger.getBoundingClientRect()),
      focused: document.activeElement === trigger,
    },
    toggle: toggle && { hidden: toggle.hidden, expanded: toggle.getAttribute('aria-expanded') },
    slot: slot && { open: slot.dataset.open, narrow: slot.classList.contains('is-narrow') },
    dialogs: [...document.querySelectorAll('dialog')].map((d) => [d.className, d.open]),
    active: document.activeElement?.outerHTML.slice(0, 120) ?? null,
  };`;

/** The viewport point at the centre of a list colour's swatch, once the form is at rest. */
async function swatchCentre(session, color) {
  const measure = () =>
    session.execute(
      `const swatch = document.querySelector(arguments[0]);
       const box = swatch?.getBoundingClientRect();
       return box ? [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)]
         : null;`,
      `${MANAGER} [data-list-color="${color}"] .list-color-swatch`,
    );
  let last = await measure();
  return waitUntil(
    async () => {
      await framesDrawn(session, 5);
      const now = await measure();
      const steady = now !== null && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return steady ? now : null;
    },
    { timeout: 10000, what: `the ${color} swatch at rest` },
  );
}

const listOptions = `return [...document.querySelectorAll(
  '${LIST_PANEL} .searchable-select-option')].map((option) => option.textContent.trim());`;

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  const test = (name, fn) =>
    suite.test(`shell: ${name}`, async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      await fn(await context.profile());
    });

  const signedIn = async (profile) => {
    const session = await profile.launch();
    await signIn(session);
    return session;
  };

  test('Alt+ArrowDown moves a sidebar item; the order is stored for the account and kept after a restart', async (profile) => {
    let session = await signedIn(profile);
    await expectSidebarOrder(session, DEFAULT_ORDER);

    const moved = ['Dashboard', 'Docs', 'Notes', 'Tasks', 'Routines', 'Reminders', 'Chat'];
    // Keys are ignored until the stored layout has been read, which the page does not show; an
    // ignored press changes nothing, so it is repeated until the order moves.
    const end = Date.now() + 10000;
    for (;;) {
      await session.execute(
        `[...document.querySelectorAll(arguments[0])]
        .find((button) => button.textContent.trim() === 'Notes').focus();`,
        SIDEBAR_BUTTONS,
      );
      await session.performActions([
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            { type: 'keyDown', value: KEY.Alt },
            { type: 'keyDown', value: KEY.ArrowDown },
            { type: 'keyUp', value: KEY.ArrowDown },
            { type: 'keyUp', value: KEY.Alt },
          ],
        },
      ]);
      await session.releaseActions();
      const shown = await session
        .waitFor(
          `const shown = (() => { ${sidebarOrder} })();
          return JSON.stringify(shown) !== JSON.stringify(arguments[0]) && shown;`,
          {
            args: [DEFAULT_ORDER],
            timeout: 1000,
          },
        )
        .catch(() => null);
      if (shown) {
        assert.deepEqual(shown, moved);
        break;
      }
      if (Date.now() > end) assert.fail('Alt+ArrowDown on "Notes" never moved it');
    }
    assert.equal(
      await session.execute('return document.activeElement?.textContent.trim() ?? null'),
      'Notes',
      'focus stays on the moved button',
    );

    const key = `sidebar-layout-v1:${ADA.id}`;
    const stored = await waitUntil(
      async () => {
        const value = await ok(session, 'control_get', { key });
        const layout = typeof value === 'string' ? JSON.parse(value) : value;
        return layout?.order?.[1] === 'documents' && layout;
      },
      { what: `the moved layout under ${key}` },
    );
    assert.deepEqual(stored, {
      version: 1,
      order: ['dashboard', 'documents', 'notes', 'tasks', 'routines', 'reminders', 'chat'],
      hidden: [],
    });

    await quit(session, context);
    session = await profile.launch();
    await expectSidebarOrder(session, moved, 20000);
  });

  test('sign-out from the profile menu in the Notes module shows the sign-in card', async (profile) => {
    const session = await signedIn(profile);
    await openModule(session, 'Notes', 'notes');

    await clickWhenReady(session, 'details.profile-menu > summary');
    await clickNamed(
      session,
      'details.profile-menu button, details.profile-menu [role=menuitem]',
      'Sign out',
    );
    await clickNamed(session, 'button', 'Discard local data and sign out');
    await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
    assert.equal(await ok(session, 'control_get', { key: 'account' }), null);
  });

  test('every module that has no screen yet opens from its sidebar button with its empty state', async (profile) => {
    const session = await signedIn(profile);
    for (const [label, module] of [
      ['Dashboard', 'dashboard'],
      ['Notes', 'notes'],
      ['Docs', 'documents'],
      ['Routines', 'routines'],
      ['Reminders', 'reminders'],
      ['Chat', 'chat'],
    ]) {
      await openModule(session, label, module);
    }
  });

  // Last: the list it creates stays in the account's workspace on the shared service.
  test('"Manage Lists" in the list picker creates a list, in the colour aimed at before typing its name, that the picker then offers', async (profile) => {
    const session = await signedIn(profile);
    await clickNamed(session, SIDEBAR_BUTTONS, 'Tasks');
    await openListPicker(session);
    await clickNamed(session, `${LIST_PANEL} .searchable-select-footer`, 'Manage Lists');
    await session.waitFor(present(MANAGER));

    await clickNamed(session, `${MANAGER} button`, 'Create new list');
    await session.waitFor(present(`${MANAGER} input[name="name"]`));
    // A person aims at a colour, types the name, then clicks where the colour was: typing must
    // not move the swatches.
    const swatch = await swatchCentre(session, 'teal');
    await session.type(`${MANAGER} input[name="name"]`, 'Groceries');
    await session.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x: swatch[0], y: swatch[1] },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
    await session.releaseActions();
    await clickNamed(session, `${MANAGER} button`, 'Create');
    await expectPage(
      session,
      `return [...document.querySelectorAll(arguments[0])]
         .some((row) => row.textContent.trim() === 'Groceries');`,
      {
        args: [`${MANAGER} .organization-row-name`],
        describe: `return document.querySelector(${JSON.stringify(MANAGER)})?.innerText.slice(0, 400);`,
        what: 'the row "Groceries" in the list manager',
      },
    );
    // The editor closes once the list is saved.
    await session.waitFor(`return document.querySelector(arguments[0]) === null`, {
      args: [`${MANAGER} input[name="name"]`],
    });
    const workspace = await ok(session, 'local_read', { account: ADA.id });
    assert.deepEqual(
      workspace.projection.lists
        .filter((list) => list.name === 'Groceries')
        .map((list) => list.color),
      ['teal'],
      JSON.stringify(workspace.projection.lists),
    );

    await clickNamed(session, `${MANAGER} button`, 'Close');
    await session.waitFor(
      `const manager = document.querySelector(arguments[0]);
      return manager === null || (manager.matches('dialog') && !manager.open);`,
      {
        args: [MANAGER],
      },
    );
    await openListPicker(session);
    await expectPage(session, `return (() => { ${listOptions} })().includes('Groceries');`, {
      describe: listOptions,
      what: 'the option "Groceries" in the list picker',
    });
  });

  test('View > Notifications chosen with the mouse closes the open centre', async (profile) => {
    const session = await signedIn(profile);
    const bell = '[data-tour="notifications"]';
    const expanded = (value) =>
      expectPage(
        session,
        `return document.querySelector(arguments[0])?.getAttribute('aria-expanded') === arguments[1]`,
        {
          args: [bell, value],
          describe: `return document.querySelector(arguments[0])?.getAttribute('aria-expanded') ?? null`,
          what: `the notification centre's trigger with aria-expanded ${value}`,
        },
      );
    await clickWhenReady(session, bell);
    await expanded('true');
    // The press on View closes the centre as an outside press; the command then keeps it closed.
    await clickWhenReady(session, '#desktop-menu-view');
    await clickNamed(session, '.desktop-menu-item', 'NotificationsCtrl+Shift+I');
    await session.waitFor(`return !document.querySelector('.desktop-menu-popup')`);
    // The shortcut's command comes back through the same channel after the menu's, so the centre
    // it opens shows that the menu's command left the centre closed.
    await session.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: '\uE009' },
          { type: 'keyDown', value: '\uE008' },
          { type: 'keyDown', value: 'i' },
          { type: 'keyUp', value: 'i' },
          { type: 'keyUp', value: '\uE008' },
          { type: 'keyUp', value: '\uE009' },
        ],
      },
    ]);
    await session.releaseActions();
    await expanded('true');
  });
}
