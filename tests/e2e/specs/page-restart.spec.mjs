// The page process killed under the running program, as an out-of-memory kill or a crash ends it:
// the window loads its page again, signed in, and says so; a note's unsaved text is offered back,
// and so is text typed on the real keyboard into the task and reminder editors, the chat box and
// the quick assistant, each named by the notice, which covers none of the window's controls; the
// program's last deep link is not handled again; keys pressed while the page is loaded again are
// kept from it and counted; Ctrl+Q ends the program while no page answers, and the page process
// stopped under it does not stay behind; and a page that keeps ending leaves the window's own
// message, dark in the dark theme, whose Reload and Quit work (pressed on the real keyboard) and
// over which the window's own title bar closes it with the mouse. The window's own title bar, shown
// from the end of the page process, goes once the page loaded again has drawn its own. A page
// loaded again while signed out says nothing of drafts.
//
// The engine ends a driver's session along with the page it drove. The program stays, and a
// driver of the spec's own attaches to it again through the inspector address the first driver
// started it with.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { waitUntil } from '../lib/checks.mjs';
import { freePort } from '../lib/free-port.mjs';
import { FORM_HELPERS, framesDrawn, ok, pageScripts } from '../lib/page.mjs';
import { ended, pageProcesses, programOf } from '../lib/processes.mjs';
import { hasXdotool, slowly, steadyPoints, typeText, xdotool } from '../lib/real-input.mjs';
import { ALARMS, recordedProgram, waitForFile } from '../lib/recorded.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import { Session, waitForDriver } from '../lib/webdriver.mjs';
import {
  findMainWindow,
  screenPixel,
  screenPixels,
  windowGeometry,
} from '../lib/window-manager.mjs';
import {
  SYNC_UP_TO_DATE,
  WORKSPACE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const NOTICE = '.page-restart-notice';
const RESTARTED =
  "Talvor's window stopped unexpectedly and was loaded again. Nothing you saved was lost.";

const { clickInPage, inPage, waitInPage } = pageScripts(FORM_HELPERS);
const GAVE_UP = /the page of window main ended \(crashed\); it keeps ending/;
const ANSWERS = /the page of window main answers again/;

// What the X server says of a window (its map state among it).
const xwininfo = (win) => spawnSync('xwininfo', ['-id', win], { encoding: 'utf8' }).stdout;

const lines = (stderr, pattern) =>
  readFileSync(stderr, 'utf8').match(new RegExp(pattern, 'g'))?.length ?? 0;

// Kills the page process and answers the process that loads the page again as soon as it
// exists, to be held before it can load anything.
async function killPage(program) {
  const [page] = pageProcesses(program);
  assert.ok(page, 'the program has a page process');
  process.kill(page, 'SIGKILL');
  return waitUntil(() => pageProcesses(program).find((pid) => pid !== page), {
    timeout: 20000,
    interval: 10,
    what: 'a new page process',
  });
}

// Kills the page process each time the page loaded again answers, until the window gives up on
// loading it. (A page process killed while it is being started takes the engine down with it.)
async function killUntilTheMessage(program, stderr) {
  for (let kills = 0; kills < 3; kills += 1) {
    const [answered, gave] = [lines(stderr, ANSWERS), lines(stderr, GAVE_UP)];
    const [page] = pageProcesses(program);
    assert.ok(page, 'the program has a page process');
    process.kill(page, 'SIGKILL');
    const outcome = await waitUntil(
      () =>
        (lines(stderr, GAVE_UP) > gave && 'stopped') ||
        (lines(stderr, ANSWERS) > answered && 'back'),
      { timeout: 30000, what: 'the page to answer again, or the window to give up' },
    );
    if (outcome === 'stopped') return;
  }
  throw new Error('three ends within a minute did not stop the reloads');
}

// A driver of the spec's own, attached to the running program's page once it has loaded again.
async function attach(context, program, drivers) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, `--target=${program.inspector}`], {
    stdio: 'ignore',
  });
  drivers.push(driver);
  const address = `http://127.0.0.1:${port}`;
  await waitForDriver(address);
  const session = await waitUntil(() => Session.start(address, context.app, []).catch(() => null), {
    timeout: 30000,
    what: 'a driver attached to the running program',
  });
  await session.waitFor('return !!window.__TALVOR__ && document.readyState === "complete"', {
    timeout: 30000,
  });
  return session;
}

const noticeText = (session) =>
  session.waitFor(
    `const notice = document.querySelector(${JSON.stringify(NOTICE)});
     return notice ? notice.textContent : null`,
    { timeout: 30000 },
  );

/** The lines of unsaved text the notice names, once it names any. */
const namedDrafts = (session) =>
  session.waitFor(
    `const items = [...document.querySelectorAll('${NOTICE} li')].map((item) => item.textContent);
     return items.length > 0 ? items : null;`,
    { timeout: 30000 },
  );

/** Marks the element the page script answers, for the real pointer to find. */
async function mark(session, name, body) {
  await waitInPage(
    session,
    `const found = (() => { ${body} })(); if (found) found.dataset.e2e = arguments[0]; return !!found;`,
    name,
    [name],
  );
  return `[data-e2e="${name}"]`;
}

/** Clicks the field with the real pointer and types `text` into it on the real keyboard. */
async function typeReally(session, selector, text) {
  const [[x, y]] = await steadyPoints(session, await session.windowRect(), [selector], {
    enabled: true,
  });
  xdotool('mousemove', x, y, 'click', 1);
  await session.waitFor(`return document.activeElement?.matches(arguments[0])`, {
    ...slowly,
    args: [selector],
  });
  typeText(text);
  await session.waitFor(`return document.querySelector(arguments[0])?.value === arguments[1]`, {
    ...slowly,
    args: [selector, text],
  });
}

/** Waits until the draft under `key` holds `text`. */
const draftHolds = (session, key, text) =>
  waitUntil(
    async () =>
      JSON.stringify(await ok(session, 'draft_get', { account: ADA.id, key })).includes(
        JSON.stringify(text).slice(1, -1),
      ),
    { timeout: 20000, what: `the draft "${key}" with the typed text` },
  );

/** The notice covers no control of the window, at the window's present size. */
async function noticeCoversNothing(session) {
  const covered = await session.execute(
    `const notice = document.querySelector('${NOTICE}').getBoundingClientRect();
     // What of an element its clipping ancestors let show.
     const shown = (element) => {
       let { left, top, right, bottom } = element.getBoundingClientRect();
       for (let up = element.parentElement; up; up = up.parentElement) {
         if (getComputedStyle(up).overflow === 'visible') continue;
         const clip = up.getBoundingClientRect();
         [left, top] = [Math.max(left, clip.left), Math.max(top, clip.top)];
         [right, bottom] = [Math.min(right, clip.right), Math.min(bottom, clip.bottom)];
       }
       return { left, top, right, bottom };
     };
     const controls = 'button, a[href], input, textarea, select, [role=button], [tabindex]';
     return [...document.querySelectorAll(controls)]
       .filter((element) => !element.closest('${NOTICE}'))
       .filter((element) => {
         const box = shown(element);
         return Math.max(box.left, notice.left) < Math.min(box.right, notice.right) &&
           Math.max(box.top, notice.top) < Math.min(box.bottom, notice.bottom);
       })
       .map((element) => element.getAttribute('aria-label') ?? element.textContent.trim());`,
  );
  assert.deepEqual(covered, [], 'controls under the restart notice');
}

// Opens a module from the sidebar by a real click and waits until it shows; if it does not, says
// which pointer events reached the page, what was open and where the focus was.
async function openModule(session, item) {
  await session.execute(`window.__e2ePointer = [];
    for (const type of ['pointerdown', 'mousedown', 'mouseup', 'click'])
      document.addEventListener(type, (event) => window.__e2ePointer.push(
        [type, String(event.target.className).slice(0, 40), Math.round(performance.now())]), true);`);
  await session.click(`.sidebar-item[data-item="${item}"]`);
  try {
    await session.waitFor(
      `return document.querySelector('main#content')?.dataset.guideModule === arguments[0]`,
      { args: [item], timeout: 15000 },
    );
  } catch {
    const seen = await session.execute(`return {
      pointer: window.__e2ePointer, now: Math.round(performance.now()),
      shown: document.querySelector('main#content')?.dataset.guideModule,
      open: [...document.querySelectorAll('dialog[open]')].map((dialog) => dialog.className),
      focus: String(document.activeElement?.className) }`);
    throw new Error(`${item} did not open from the sidebar: ${JSON.stringify(seen)}`);
  }
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  // What a test leaves running when it fails half-way: its drivers, a page process it stopped,
  // and the program, which waits a while for a driver to come back.
  let left = { drivers: [], stopped: [], program: null };
  const cleanUp = () => {
    for (const driver of left.drivers) driver.kill();
    for (const pid of [...left.stopped, left.program?.pid].filter(Boolean)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    left = { drivers: [], stopped: [], program: null };
  };

  async function start(signIn) {
    if (!hasXdotool()) skip('xdotool is not installed');
    if (signIn && !port) skip('the test build was not configured against the fake web service');
    const profile = await context.profile();
    const folder = mkdtempSync(path.join(profile.home, 'page-'));
    const session = await profile.launch([], recordedProgram(context.app, folder));
    if (signIn) {
      service ??= await FakeService.start(port);
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, SYNC_UP_TO_DATE);
    } else {
      await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
    }
    left.program = programOf(context.app, profile.home);
    assert.ok(left.program.inspector, 'the driver gave the program an inspector address');
    return {
      session,
      profile,
      program: left.program,
      stderr: path.join(folder, 'stderr'),
      status: path.join(folder, 'status'),
    };
  }

  suite.test(
    'page restart: a killed page comes back signed in with its draft, and Ctrl+Q works meanwhile',
    async () => {
      try {
        const { session, program, stderr, status } = await start(true);
        // A new note with unsaved text, kept as a draft on this PC.
        await session.click('.sidebar-item[data-item="notes"]');
        await session.waitFor(present('section.notes-module'), { timeout: 15000 });
        await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
        await session.waitFor(present('dialog.note-editor[open] .ProseMirror'), { timeout: 15000 });
        await session.type('dialog.note-editor[open] .ProseMirror', 'Milk and bread');
        await waitUntil(
          async () => {
            const kept = await ok(session, 'draft_get', { account: ADA.id, key: 'new' });
            return /Milk and bread/.test(kept?.value?.content ?? '');
          },
          { timeout: 20000, what: 'the draft on this PC with the typed text' },
        );

        // Killed; the page loading in its place is held, and keys pressed meanwhile go nowhere.
        const loading = await killPage(program);
        process.kill(loading, 'SIGSTOP');
        left.stopped.push(loading);
        xdotool('type', '--delay', 20, 'xyz');
        process.kill(loading, 'SIGCONT');
        left.stopped = [];
        let again = await attach(context, program, left.drivers);
        const said = await noticeText(again);
        assert.match(said, /stopped unexpectedly and was loaded again/);
        assert.match(said, /Nothing you saved was lost/);
        assert.match(said, /Keys you pressed while it was loading again did not reach Talvor/);
        await again.waitFor(present(WORKSPACE), { timeout: 30000 });

        // The unsaved text is offered back where the note is created again.
        await again.click('.sidebar-item[data-item="notes"]');
        await again.waitFor(present('section.notes-module'), { timeout: 15000 });
        await clickInPage(again, `return buttonNamed(document, 'Create note')`, 'Create note');
        await clickInPage(
          again,
          `const offer = document.querySelector('dialog.note-editor[open] .note-draft-candidate');
           return offer && buttonNamed(offer, 'Restore draft');`,
          'Restore draft of the note',
        );
        await again.waitFor(
          `return document.querySelector('dialog.note-editor[open] .ProseMirror')
             ?.textContent.includes('Milk and bread')`,
          { timeout: 15000 },
        );
        assert.doesNotMatch(
          await again.execute(
            `return document.querySelector('dialog.note-editor[open] .ProseMirror').textContent`,
          ),
          /xyz/,
        );

        // Ends again and again: the window's own message, dark in the dark theme, whose Reload (the
        // default button, on the real keyboard) loads the page once more.
        await ok(again, 'desktop_run_command', { command: 'theme' });
        await again.waitFor(present('.desktop-frame.theme-dark'), { timeout: 15000 });
        await framesDrawn(again, 10);
        await killUntilTheMessage(program, stderr);
        const { X, Y, HEIGHT } = windowGeometry(await findMainWindow());
        await waitUntil(
          () => screenPixel(X + 40, Y + HEIGHT - 40).reduce((sum, part) => sum + part) < 300,
          { what: "the window's message dark" },
        );
        xdotool('key', 'Return');
        again = await attach(context, program, left.drivers);
        assert.match(await noticeText(again), /was loaded again/);
        await again.waitFor(present(WORKSPACE), { timeout: 30000 });

        // Ctrl+Q while the page loading again cannot answer ends the program.
        const stalled = await killPage(program);
        process.kill(stalled, 'SIGSTOP');
        left.stopped.push(stalled);
        xdotool('key', 'ctrl+q');
        const exited = (await waitForFile(status, context.sleep)).trim();
        const log = readFileSync(stderr, 'utf8');
        assert.equal(exited, '0', `exit status ${exited}; stderr:\n${log.slice(-4000)}`);
        assert.doesNotMatch(log, ALARMS, log.slice(-4000));
        left.program = null;
        // The page process stopped under it is not left behind: it runs again and ends.
        await waitUntil(() => ended(stalled), { timeout: 20000, what: 'the stopped page to end' });
        left.stopped = [];
      } finally {
        cleanUp();
      }
    },
    { timeout: 240000 },
  );

  suite.test(
    'page restart: typed forms come back, named by the notice, and a deep link is not handled again',
    async () => {
      try {
        const { session, profile, program, stderr } = await start(true);
        // A sign-in callback that cannot be finished, handed over as the browser hands it.
        const handed = await profile.runOnce(['talvor://auth/callback?code=e2e&state=e2e']);
        assert.equal(handed.code, 0, handed.output);
        await waitInPage(
          session,
          `return openDialog('Sign in to Talvor')?.textContent.includes("We couldn't finish signing you in")`,
          'the failed sign-in',
        );
        await clickInPage(
          session,
          `return buttonNamed(openDialog('Sign in to Talvor'), 'Close')`,
          'Close',
        );

        // A new task and the quick assistant, typed into on the real keyboard.
        const task = 'Buy oat milk & honey 🍯';
        const question = 'What is due before Friday?';
        await session.click('.sidebar-item[data-item="tasks"]');
        await session.waitFor(present('.list-board'), { timeout: 15000 });
        await clickInPage(
          session,
          `return buttonNamed(document, 'Add task to My tasks')`,
          'Add task to My tasks',
        );
        const title = await mark(
          session,
          'task-title',
          `const editor = document.querySelector('.task-editor-dialog[open]');
           return editor && fieldLabelled(editor, 'Task Title');`,
        );
        await typeReally(session, title, task);
        await clickInPage(
          session,
          `return document.querySelector('[data-tour="assistant"]')`,
          "the quick assistant's button",
        );
        const quick = '.ai-slideover-panel[data-panel-open="true"] textarea.ai-bar-input';
        await typeReally(session, quick, question);
        await draftHolds(session, 'task-new', task);
        await draftHolds(session, 'quick-assistant', question);

        await killPage(program);
        let again = await attach(context, program, left.drivers);
        assert.deepEqual(await namedDrafts(again), [
          'A new task: choose Create task in Tasks.',
          'Your message to the quick assistant: it is back in its box when you open it.',
        ]);
        // The callback the program holds as its last deep link was handled before the reload.
        await framesDrawn(again);
        assert.equal(
          await inPage(again, `return openDialog('Sign in to Talvor') !== null`),
          false,
          'the failed sign-in came back',
        );
        assert.ok(
          await again.execute(`return sessionStorage.getItem('talvor-handled-links-v1')`),
          'the handled addresses outlived the page process',
        );
        // The smallest window, a large one, and back to the size it had.
        const first = await again.windowRect();
        for (const size of [
          { width: 860, height: 600 },
          { x: 0, y: 0, width: 1600, height: 1000 },
          first,
        ]) {
          await again.setWindowRect(size);
          await again.waitFor(
            'return innerWidth === arguments[0] && innerHeight === arguments[1]',
            {
              args: [size.width, size.height],
            },
          );
          await framesDrawn(again, 5);
          await noticeCoversNothing(again);
        }

        // The quick assistant's box holds the question again and says so.
        await clickInPage(
          again,
          `return document.querySelector('[data-tour="assistant"]')`,
          "the quick assistant's button",
        );
        await waitInPage(
          again,
          `return document.querySelector(arguments[0])?.value === arguments[1] &&
             document.querySelector('.ai-slideover-panel .ai-bar-notice')?.textContent ===
               'Your unsent message was put back.'`,
          'the question back in the quick assistant',
          [quick, question],
        );
        await clickInPage(
          again,
          `return buttonNamed(document.querySelector('.ai-slideover-panel[data-panel-open="true"]'), 'Close')`,
          'Close',
        );
        await waitInPage(
          again,
          `return document.querySelector('.ai-slideover-panel[data-panel-open="true"]') === null`,
          'the quick assistant closed',
        );
        // The task editor offers the title, restored exactly; then left, its draft goes.
        await openModule(again, 'tasks');
        await again.waitFor(present('.list-board'), { timeout: 15000 });
        await clickInPage(
          again,
          `return buttonNamed(document, 'Add task to My tasks')`,
          'Add task to My tasks',
        );
        await clickInPage(
          again,
          `const offer = document.querySelector('.task-editor-dialog[open] .draft-offer');
           return offer && buttonNamed(offer, 'Restore draft');`,
          'Restore draft of the task',
        );
        await waitInPage(
          again,
          `return fieldLabelled(document.querySelector('.task-editor-dialog[open]'), 'Task Title')?.value === arguments[0]`,
          'the task title restored',
          [task],
        );
        await clickInPage(
          again,
          `return buttonNamed(document.querySelector('.task-editor-dialog[open]'), 'Cancel')`,
          'Cancel',
        );
        await waitInPage(
          again,
          `const ask = openDialog('Save your changes?');
           if (ask) buttonNamed(ask, 'Discard changes').click();
           return document.querySelector('.task-editor-dialog[open]') === null;`,
          'the task editor closed',
        );

        // A new reminder.
        const reminder = 'Renew the passport (before June)';
        await openModule(again, 'reminders');
        await waitInPage(
          again,
          `return buttonNamed(document, 'Create reminder') !== null`,
          'Reminders',
        );
        await clickInPage(
          again,
          `return buttonNamed(document, 'Create reminder')`,
          'Create reminder',
        );
        const reminderTitle = await mark(
          again,
          'reminder-title',
          `const form = document.querySelector('form.reminder-entry-editor');
           return form && fieldLabelled(form, 'Title');`,
        );
        await typeReally(again, reminderTitle, reminder);
        await draftHolds(again, 'reminder-new', reminder);
        await killPage(program);
        again = await attach(context, program, left.drivers);
        // The question, put back but not sent, is still unsaved text.
        assert.deepEqual(await namedDrafts(again), [
          'Your message to the quick assistant: it is back in its box when you open it.',
          'A new reminder: choose Create reminder in Reminders.',
        ]);
        await waitInPage(
          again,
          `return buttonNamed(document, 'Create reminder') !== null`,
          'Reminders',
        );
        await clickInPage(
          again,
          `return buttonNamed(document, 'Create reminder')`,
          'Create reminder',
        );
        await clickInPage(
          again,
          `const offer = document.querySelector('form.reminder-entry-editor .draft-offer');
           return offer && buttonNamed(offer, 'Restore draft');`,
          'Restore draft of the reminder',
        );
        await waitInPage(
          again,
          `return fieldLabelled(document.querySelector('form.reminder-entry-editor'), 'Title')?.value === arguments[0]`,
          'the reminder title restored',
          [reminder],
        );
        await clickInPage(
          again,
          `return buttonNamed(document.querySelector('form.reminder-entry-editor'), 'Cancel')`,
          'Cancel',
        );
        await waitInPage(
          again,
          `const ask = openDialog('Save your changes?');
           if (ask) buttonNamed(ask, 'Discard changes').click();
           return document.querySelector('form.reminder-entry-editor') === null;`,
          'the reminder editor closed',
        );

        // The chat box: the page loaded again opens on Chat with the text back in the box.
        const message = 'Plan my week,\nthen my weekend';
        await openModule(again, 'chat');
        const chat = '.chat-workspace textarea.ai-bar-input';
        await typeReally(again, chat, 'Plan my week,');
        xdotool('key', 'shift+Return');
        typeText('then my weekend');
        await draftHolds(again, 'chat-composer', message);
        // A third end within a minute: the window's own message, whose Reload loads the page.
        await killUntilTheMessage(program, stderr);
        xdotool('key', 'Return');
        again = await attach(context, program, left.drivers);
        assert.deepEqual(await namedDrafts(again), [
          'Your message to the quick assistant: it is back in its box when you open it.',
          'Your message in Chat: it is back in its box.',
        ]);
        await waitInPage(
          again,
          `return document.querySelector(arguments[0])?.value === arguments[1] &&
             document.querySelector('.chat-workspace .ai-bar-notice')?.textContent ===
               'Your unsent message was put back.'`,
          'the message back in the chat box',
          [chat, message],
        );
      } finally {
        cleanUp();
      }
    },
    { timeout: 300000 },
  );

  suite.test('page restart: Quit on the message of a page that keeps ending', async () => {
    try {
      const { program, stderr, status } = await start(false);
      // Loaded again while signed out: what happened, and nothing of drafts.
      await killPage(program);
      const again = await attach(context, program, left.drivers);
      assert.equal(await noticeText(again), RESTARTED);
      await killUntilTheMessage(program, stderr);
      // Quit is the button before Reload, which has the focus.
      xdotool('key', 'shift+Tab', 'Return');
      const exited = (await waitForFile(status, context.sleep)).trim();
      const log = readFileSync(stderr, 'utf8');
      assert.equal(exited, '0', `exit status ${exited}; stderr:\n${log.slice(-4000)}`);
      assert.doesNotMatch(log, ALARMS, log.slice(-4000));
      assert.ok(!existsSync(`/proc/${program.pid}`), 'the program is gone');
      left.program = null;
    } finally {
      cleanUp();
    }
  });

  // The window's stand-in for the page's title bar lies over the page's own, which a person sees
  // again only once the stand-in has gone.
  suite.test(
    "page restart: the window's own title bar goes once the page loaded again has drawn its own",
    async () => {
      try {
        const { session, program } = await start(false);
        // Nothing of the bar lit up by the pointer over it.
        xdotool('mousemove', 0, 0);
        await framesDrawn(session, 10);
        // Along the middle of the page's title bar, end to end.
        const rect = await session.windowRect();
        const bar = Array.from({ length: 40 }, (_, i) => [
          rect.x + 8 + ((rect.width - 16) * i) / 39,
          rect.y + 23,
        ]);
        const pages = screenPixels(bar);
        const unlike = () =>
          screenPixels(bar).filter((colour, i) =>
            colour.some((part, k) => Math.abs(part - pages[i][k]) > 8),
          ).length;

        // Killed, with the page loading in its place held: the window's own bar shows.
        const loading = await killPage(program);
        process.kill(loading, 'SIGSTOP');
        left.stopped.push(loading);
        await waitUntil(() => unlike() > bar.length / 2, {
          what: "the window's own title bar where the page's was",
        });
        process.kill(loading, 'SIGCONT');
        left.stopped = [];

        const again = await attach(context, program, left.drivers);
        assert.equal(await noticeText(again), RESTARTED);
        await framesDrawn(again, 10);
        let differing = null;
        await waitUntil(() => (differing = unlike()) === 0, {
          what: "the page's own title bar seen again",
        }).catch((error) => {
          throw new Error(`${error.message}: ${differing} of ${bar.length} points still differ`);
        });
      } finally {
        cleanUp();
      }
    },
  );

  // No page draws the title bar over the window's own message: the window's stand-in for it takes
  // the mouse, and its close button puts the window away.
  suite.test("page restart: the window's own title bar over its message closes it", async () => {
    try {
      const { program, stderr, status } = await start(false);
      await killUntilTheMessage(program, stderr);
      const win = await findMainWindow();
      const { X, Y, WIDTH } = windowGeometry(win);
      // The close button at the bar's right end.
      xdotool('mousemove', X + WIDTH - 28, Y + 28, 'click', 1);
      await waitUntil(() => !/Map State: IsViewable/.test(xwininfo(win)), {
        what: 'the window put away by its close button',
      });
      process.kill(program.pid, 'SIGTERM');
      const exited = (await waitForFile(status, context.sleep)).trim();
      assert.equal(exited, '0', `exit status ${exited}`);
      left.program = null;
    } finally {
      cleanUp();
    }
  });
}
