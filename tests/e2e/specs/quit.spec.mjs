// Quitting the real program, signed out and signed in: from the window's Ctrl+Q (also typed in the
// chat's box, whose text is kept) and from the quit desktop command, the process ends with status
// 0 and nothing alarming on its stderr. Ctrl+Q on the keyboard takes the window away at once,
// while the page is still behind the keys typed before it, and every one of them is kept; in an
// open form it says why it does not quit. Ended by the desktop mid-typing (SIGTERM right after the
// last key, with the page behind the typing, the session manager's end of the session), a new note
// keeps every character typed with the real keyboard; SIGTERM again a while after the first,
// while the page cannot answer, ends the program at once and leaves no process of it behind; and
// a window maximised and closed to the tray comes back maximised.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';

import { waitUntil } from '../lib/checks.mjs';
import { clickWhenReady, ok } from '../lib/page.mjs';
import { ended, pageProcesses, processesUnder, programOf } from '../lib/processes.mjs';
import { hasXdotool, xdotool } from '../lib/real-input.mjs';
import { ALARMS, recordedProgram, waitForFile } from '../lib/recorded.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  findMainWindow,
  hasWindowManagerTools,
  maximizedByWindowManager,
  pressAltF4,
  startWindowManager,
  waitForWindowState,
  windowState,
} from '../lib/window-manager.mjs';
import {
  SYNC_UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const TYPED = 'Milk eggs and bread for Sunday';
const QUIT_HELD = 'Save or close the open form before quitting Talvor.';
// What the program says when it hears the desktop, and when a page made it wait in vain.
const ASKED = /asked to end \((signal|session)\)/;
const GAVE_UP = /did not say it had saved in time/;

// A stand-in session manager on the suite's bus; the program registers with it as it starts.
async function startSessionManager(binary) {
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const said = [];
  createInterface({ input: child.stdout }).on('line', (line) => said.push(line));
  await waitUntil(() => said.includes('ready') || child.exitCode !== null, {
    what: 'the session manager stub',
  });
  if (!said.includes('ready')) throw new Error('the session manager stub ended at start');
  return { said, tell: (word) => child.stdin.write(`${word}\n`), stop: () => child.kill() };
}

// The program's exit status and stderr, once it has ended.
async function outcome(folder, sleep) {
  const status = (await waitForFile(path.join(folder, 'status'), sleep)).trim();
  const stderr = readFileSync(path.join(folder, 'stderr'), 'utf8');
  return { status, stderr };
}

// Ctrl+Q as the keyboard sends it to the focused window.
async function pressCtrlQ(session) {
  await session.waitFor('return document.hasFocus()');
  const keys = [
    { type: 'keyDown', value: '\uE009' },
    { type: 'keyDown', value: 'q' },
    { type: 'keyUp', value: 'q' },
    { type: 'keyUp', value: '\uE009' },
  ];
  // The program may be gone before the driver answers.
  await session.performActions([{ type: 'key', id: 'keyboard', actions: keys }]).catch(() => {});
}

// Opens the chat and puts the focus in its box once it takes text; answers the box's selector.
async function focusChatBox(session) {
  await session.click('.sidebar-item[data-item="chat"]');
  const box = '.chat-workspace textarea.ai-bar-input';
  await session.waitFor(`return document.querySelector(arguments[0])?.disabled === false`, {
    timeout: 15000,
    args: [box],
  });
  await session.click(box);
  await session.waitFor(
    'return document.hasFocus() && !!document.activeElement?.matches(arguments[0])',
    { args: [box] },
  );
  return box;
}

// The desktop command the tray's and the menu's Quit share; its answer never comes, and the
// program may be gone before the driver answers.
async function runQuitCommand(session) {
  await session
    .execute(
      `window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }).catch(() => {});`,
    )
    .catch(() => {});
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());
  const sessionManager =
    process.env.TALVOR_E2E_SESSION_MANAGER ??
    path.join(path.dirname(context.app ?? ''), 'talvor_session_manager_stub');

  const cases = [
    { name: 'Ctrl+Q signed out', signIn: false, quit: pressCtrlQ },
    { name: 'Ctrl+Q signed in', signIn: true, quit: pressCtrlQ },
    { name: 'the quit command signed in', signIn: true, quit: runQuitCommand },
  ];
  for (const { name, signIn, quit } of cases) {
    suite.test(`quit: ${name} ends with status 0 and a quiet stderr`, async () => {
      if (signIn && !port) skip('the test build was not configured against the fake web service');
      const profile = await context.profile();
      const folder = mkdtempSync(path.join(profile.home, 'quit-'));
      const session = await profile.launch([], recordedProgram(context.app, folder));
      if (signIn) {
        service ??= await FakeService.start(port);
        await signInWithPassword(session, ADA);
      } else {
        await session.waitFor('return document.querySelector(".desktop-signin-card") !== null', {
          timeout: 15000,
        });
      }
      await quit(session);
      const status = (await waitForFile(path.join(folder, 'status'), context.sleep)).trim();
      const stderr = readFileSync(path.join(folder, 'stderr'), 'utf8');
      assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
      assert.doesNotMatch(stderr, ALARMS, stderr.slice(-4000));
    });
  }

  // Ctrl+Q while the caret is in the chat's box quits as from anywhere else; the unsent text is
  // the box's draft at the next start.
  suite.test('quit: Ctrl+Q typed in the chat box ends, and its text is kept', async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    const profile = await context.profile();
    const folder = mkdtempSync(path.join(profile.home, 'quit-'));
    const session = await profile.launch([], recordedProgram(context.app, folder));
    service ??= await FakeService.start(port);
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, SYNC_UP_TO_DATE);
    const box = await focusChatBox(session);
    await session.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [...TYPED].flatMap((value) => [
          { type: 'keyDown', value },
          { type: 'keyUp', value },
        ]),
      },
    ]);
    await session.waitFor('return document.querySelector(arguments[0]).value === arguments[1]', {
      args: [box, TYPED],
    });
    await pressCtrlQ(session);

    const { status, stderr } = await outcome(folder, context.sleep);
    assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
    assert.doesNotMatch(stderr, ALARMS, stderr.slice(-4000));
    await session.end();
    const again = await profile.launch();
    const kept = await ok(again, 'draft_get', { account: ADA.id, key: 'chat-composer' });
    assert.equal(kept?.value?.form?.text, TYPED, JSON.stringify(kept));
  });

  // Ctrl+Q on the keyboard, as a person presses it: in an open form it says why it does not quit
  // and the window stays; typed right after a burst into the chat's box, while the page is still
  // working through the burst, it takes the window away at once, and the box keeps every key.
  suite.test(
    'quit: Ctrl+Q on the keyboard is held by an open form, and behind a page slow to take the keys typed before it takes the window away at once and keeps them all',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasWindowManagerTools()) skip('openbox, xprop or xdotool is missing');
      const profile = await context.profile();
      const stopWindowManager = await startWindowManager();
      try {
        const folder = mkdtempSync(path.join(profile.home, 'quit-'));
        const session = await profile.launch([], recordedProgram(context.app, folder));
        service ??= await FakeService.start(port);
        await signInWithPassword(session, ADA);
        await waitForSyncStatus(session, SYNC_UP_TO_DATE);
        const win = await findMainWindow();
        xdotool('windowactivate', '--sync', win);
        // How often the page has heard of Ctrl+Q ahead of its key.
        await session.execute(`window.__e2eQuitKeys = 0;
          window.__TALVOR__.listen('talvor://quit-keys', () => { window.__e2eQuitKeys += 1; });`);

        await session.click('.sidebar-item[data-item="notes"]');
        await session.waitFor(present('section.notes-module'), { timeout: 15000 });
        await session.execute(
          `[...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === 'Create note').click()`,
        );
        const editor = 'dialog.note-editor[open] .ProseMirror';
        await session.waitFor(present(editor), { timeout: 15000 });
        await session.click(editor);
        await session.waitFor(
          'return document.hasFocus() && !!document.activeElement?.matches(arguments[0])',
          { args: [editor] },
        );
        xdotool('key', 'ctrl+q');
        await session.waitFor(
          `return window.__e2eQuitKeys === 1 &&
            document.querySelector('.desktop-window-error')?.textContent === arguments[0]`,
          { args: [QUIT_HELD] },
        );
        assert.equal(windowState(win), 'Normal', 'the window stays while a form holds the quit');
        xdotool('key', 'Escape');
        await session.waitFor(
          `return !document.querySelector('dialog[open]') && !document.querySelector('.desktop-window-error')`,
        );
        assert.equal(windowState(win), 'Normal', 'nothing quit meanwhile');

        await focusChatBox(session);
        // Each key costs the page 80 ms: a burst leaves it seconds behind.
        await session.execute(`window.__e2eKeysTaken = 0;
          window.addEventListener('keydown', () => {
            window.__e2eKeysTaken += 1;
            const until = performance.now() + 80;
            while (performance.now() < until);
          }, true);`);
        xdotool('type', '--delay', 2, TYPED);
        xdotool('key', 'ctrl+q');
        await waitUntil(() => windowState(win) !== 'Normal', {
          what: 'Ctrl+Q to take the window away',
        });
        // A program that has ended by now had the page take every key first.
        const taken = await session.execute('return window.__e2eKeysTaken').catch(() => null);
        assert.ok(
          taken !== null && taken < TYPED.length,
          `the window went only once the page had taken ${taken ?? 'every one'} of the ${TYPED.length} keys`,
        );

        const { status, stderr } = await outcome(folder, context.sleep);
        assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
        assert.doesNotMatch(stderr, ALARMS, stderr.slice(-4000));
        assert.doesNotMatch(stderr, GAVE_UP, stderr.slice(-4000));
        await session.end();
        const again = await profile.launch();
        const kept = await ok(again, 'draft_get', { account: ADA.id, key: 'chat-composer' });
        assert.equal(kept?.value?.form?.text, TYPED, JSON.stringify(kept));
      } finally {
        await stopWindowManager();
      }
    },
  );

  // Ended from outside while the last keys are on their way to the page: the page saves the note
  // it holds before the program goes, and says so in time.
  const endings = [
    {
      name: 'SIGTERM right after the last key',
      end: ({ program }) => process.kill(program.pid, 'SIGTERM'),
    },
    {
      name: 'SIGTERM while the page is behind the typing',
      holdPage: true,
      async end({ program, page, stderr }) {
        process.kill(program.pid, 'SIGTERM');
        await waitUntil(() => ASKED.test(readFileSync(stderr, 'utf8')), {
          what: 'the program to hear the signal',
        });
        process.kill(page, 'SIGCONT');
      },
    },
    {
      name: 'the session manager ends the session',
      session: true,
      end: ({ manager }) => manager.tell('end'),
    },
  ];
  for (const ending of endings) {
    suite.test(`quit: ${ending.name} keeps every character typed into a new note`, async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      if (!hasXdotool()) skip('xdotool is not installed');
      const manager = ending.session ? await startSessionManager(sessionManager) : null;
      let page = null;
      try {
        const profile = await context.profile();
        const folder = mkdtempSync(path.join(profile.home, 'quit-'));
        const session = await profile.launch([], recordedProgram(context.app, folder));
        service ??= await FakeService.start(port);
        await signInWithPassword(session, ADA);
        await waitForSyncStatus(session, SYNC_UP_TO_DATE);
        await session.click('.sidebar-item[data-item="notes"]');
        await session.waitFor(present('section.notes-module'), { timeout: 15000 });
        await clickWhenReady(
          session,
          `return [...document.querySelectorAll('button')]
            .find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === 'Create note')`,
          { what: 'Create note' },
        );
        await session.waitFor(present('dialog.note-editor[open] .ProseMirror'), { timeout: 15000 });
        await session.click('dialog.note-editor[open] .ProseMirror');
        await session.waitFor(
          'return document.activeElement?.matches("dialog.note-editor[open] .ProseMirror")',
        );
        if (manager) {
          await waitUntil(() => manager.said.includes('registered com.talvor.desktop'), {
            what: 'the program registered with the session manager',
          });
        }
        const program = programOf(context.app, profile.home);
        [page] = pageProcesses(program);
        if (ending.holdPage) process.kill(page, 'SIGSTOP');
        xdotool('type', '--delay', 25, TYPED);
        await ending.end({ program, page, manager, stderr: path.join(folder, 'stderr') });

        const { status, stderr } = await outcome(folder, context.sleep);
        assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
        assert.doesNotMatch(stderr, ALARMS, stderr.slice(-4000));
        assert.doesNotMatch(stderr, GAVE_UP, 'the page said in time that it had saved');
        if (manager) assert.ok(manager.said.includes('response true'), manager.said.join('\n'));

        // At the next start the draft of the new note holds every character.
        await session.end();
        const again = await profile.launch();
        const kept = await ok(again, 'draft_get', { account: ADA.id, key: 'new' });
        assert.equal(kept?.value?.content?.trim(), TYPED, JSON.stringify(kept));
      } finally {
        manager?.stop();
        if (page && !ended(page)) process.kill(page, 'SIGCONT');
      }
    });
  }

  suite.test(
    'quit: SIGTERM again a while after the first, while the page cannot answer, ends at once, and nothing of the program stays',
    async () => {
      const profile = await context.profile();
      const folder = mkdtempSync(path.join(profile.home, 'quit-'));
      const session = await profile.launch([], recordedProgram(context.app, folder));
      await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
      const program = programOf(context.app, profile.home);
      const below = processesUnder(program).map((row) => row.pid);
      const [page] = pageProcesses(program);
      process.kill(page, 'SIGSTOP');
      try {
        process.kill(program.pid, 'SIGTERM');
        const stderr = path.join(folder, 'stderr');
        await waitUntil(() => ASKED.test(readFileSync(stderr, 'utf8')), {
          what: 'the program to hear the first signal',
        });
        // Signals that come together are one end; the same one again a while later is someone
        // who will not wait.
        await context.sleep(1500);
        process.kill(program.pid, 'SIGTERM');
        const { status, stderr: log } = await outcome(folder, context.sleep);
        assert.equal(status, '0', `exit status ${status}; stderr:\n${log.slice(-4000)}`);
        assert.doesNotMatch(log, GAVE_UP, 'the second signal did not wait for the page');
        assert.match(log, /asked again to end/, log.slice(-4000));
        await waitUntil(() => below.every(ended), {
          timeout: 20000,
          what: 'every process of the program, the stopped page among them, to end',
        });
      } finally {
        if (!ended(page)) process.kill(page, 'SIGKILL');
      }
    },
  );

  suite.test(
    'quit: a window maximised and closed to the tray comes back maximised, after SIGTERM and after Quit',
    async () => {
      if (!hasWindowManagerTools()) skip('openbox, xprop or xdotool is missing');
      const profile = await context.profile();
      const stopWindowManager = await startWindowManager();
      try {
        const ends = [
          ['SIGTERM', () => process.kill(programOf(context.app, profile.home).pid, 'SIGTERM')],
          ['the quit command', (session) => runQuitCommand(session)],
        ];
        for (const [index, [how, end]] of ends.entries()) {
          const folder = mkdtempSync(path.join(profile.home, 'quit-'));
          const session = await profile.launch([], recordedProgram(context.app, folder));
          await session.waitFor(present('.desktop-signin-card'), { timeout: 15000 });
          const win = await findMainWindow();
          await waitForWindowState(win, 'Normal', 'the window on screen');
          if (index === 0) await session.invoke('plugin:window|toggle_maximize');
          await waitUntil(() => maximizedByWindowManager(win), {
            what: index === 0 ? 'the window maximised' : 'the window back maximised',
          });
          pressAltF4(win);
          await waitForWindowState(win, 'Withdrawn', 'Alt+F4 hides the window to the tray');
          await end(session);
          const { status, stderr } = await outcome(folder, context.sleep);
          await session.end();
          assert.equal(
            status,
            '0',
            `${how}: exit status ${status}; stderr:\n${stderr.slice(-4000)}`,
          );
        }
        await profile.launch();
        const win = await findMainWindow();
        await waitUntil(() => maximizedByWindowManager(win), {
          what: 'the window back maximised after Quit',
        });
      } finally {
        await stopWindowManager();
      }
    },
  );
}
