// The page process killed under the running program, as an out-of-memory kill or a crash ends it:
// the window loads its page again, signed in, and says so; a note's unsaved text is offered back;
// keys pressed while the page is loaded again are kept from it and counted; Ctrl+Q ends the program
// while no page answers, and the page process stopped under it does not stay behind; and a page
// that keeps ending leaves the window's own message, dark in the dark theme, whose Reload and Quit
// work (pressed on the real keyboard) and over which the window's own title bar closes it with the
// mouse.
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
import { framesDrawn, ok } from '../lib/page.mjs';
import { ended, pageProcesses, programOf } from '../lib/processes.mjs';
import { hasXdotool, xdotool } from '../lib/real-input.mjs';
import { ALARMS, recordedProgram, waitForFile } from '../lib/recorded.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import { Session, waitForDriver } from '../lib/webdriver.mjs';
import { findMainWindow, screenPixel, windowGeometry } from '../lib/window-manager.mjs';
import {
  SYNC_UP_TO_DATE,
  WORKSPACE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const NOTICE = '.page-restart-notice';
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

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  const probe = await context.staysRunning(context.app);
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
    if (!probe.running) skip(`talvor ended by itself (${probe.output.split('\n')[0]})`);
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
        await session.execute(
          `[...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === 'Create note').click()`,
        );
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
        await again.execute(
          `[...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === 'Create note').click()`,
        );
        await again.waitFor(
          `const offer = document.querySelector('dialog.note-editor[open] .note-draft-candidate');
           const restore = offer && [...offer.querySelectorAll('button')]
             .find((b) => b.textContent.trim() === 'Restore draft');
           if (restore) restore.click();
           return !!restore;`,
          { timeout: 15000 },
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

  suite.test('page restart: Quit on the message of a page that keeps ending', async () => {
    try {
      const { program, stderr, status } = await start(false);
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
