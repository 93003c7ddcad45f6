// The end of the program as a log-out, a terminal or a stopped page bring it: typed with the real
// keyboard into a new note or a new task, at a typist's pace or in a 300-key burst, on an idle
// machine or beside three busy processes per core, and ended by SIGTERM right after the last key
// (as a log-out does) or by the terminal's Ctrl+C or hang-up (sent to the program's whole process
// group, the engine's processes with it), every character comes back at the next start. A page
// that is stopped lets the program end by itself and at the first Ctrl+Q; a service that hangs
// holds no end; keys still in the display's queue at the signal reach the page first; and the
// message of a start that failed goes with a signal.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { waitUntil } from '../lib/checks.mjs';
import { FORM_HELPERS, ok, pageScripts } from '../lib/page.mjs';
import { ended, pageProcesses, processesUnder, programOf } from '../lib/processes.mjs';
import { busyCores, hasXdotool, xdotool } from '../lib/real-input.mjs';
import { ALARMS, hasTerminal, recordedProgram, waitForFile } from '../lib/recorded.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const { clickInPage, waitInPage } = pageScripts(FORM_HELPERS);

const SENTENCE = 'Milk eggs and bread for Sunday';
// 300 keys of plain words: nothing in them is a shortcut or a Markdown mark.
const BURST = Array.from({ length: 10 }, (_, i) => `line ${i} of the quick brown fox jumps.`)
  .join(' ')
  .slice(0, 300);
const GAVE_UP = /did not say it had saved in time/;
const CUT_SHORT = /was still saving when the program had to end|work still running/;
const PAGE_LOST = /ended \((crashed|killed)\) while the program ends/;
const ASKED = /asked to end \(signal\)/;
const ASKED_AGAIN = /asked again to end/;
const slowly = { timeout: 60000 };

// The editors typed into: how to open one new and put the keyboard in its text, and where its
// draft keeps what was typed.
const EDITORS = {
  note: {
    key: 'new',
    async open(session) {
      await session.click('.sidebar-item[data-item="notes"]');
      await session.waitFor(present('section.notes-module'), slowly);
      await clickInPage(session, `return buttonNamed(document, 'Create note')`, 'Create note');
      await session.waitFor(present('dialog.note-editor[open] .ProseMirror'), slowly);
      await session.click('dialog.note-editor[open] .ProseMirror');
      await session.waitFor(
        'return document.activeElement?.matches("dialog.note-editor[open] .ProseMirror")',
        slowly,
      );
    },
    kept: (draft) => draft?.value?.content?.trim(),
  },
  task: {
    key: 'task-new',
    async open(session) {
      await session.click('.sidebar-item[data-item="tasks"]');
      await session.waitFor(present('.list-board'), slowly);
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add task to My tasks')`,
        'Add task to My tasks',
      );
      const title = '.task-editor-dialog[open] form .task-editor-title input';
      await waitInPage(session, `return document.querySelector('${title}') !== null`, 'editor');
      await session.click(title);
      await session.waitFor(
        `return document.activeElement === document.querySelector('${title}')`,
        slowly,
      );
    },
    kept: (draft) => draft?.value?.form?.task?.title,
  },
};

// The program's exit status and stderr, once it has ended.
async function outcome(folder, sleep, timeout) {
  const status = (await waitForFile(path.join(folder, 'status'), sleep, timeout)).trim();
  return { status, stderr: readFileSync(path.join(folder, 'stderr'), 'utf8') };
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  const needs = ({ service: wantsService = true, keys = true } = {}) => {
    if (wantsService && !port)
      skip('the test build was not configured against the fake web service');
    if (keys && !hasXdotool()) skip('xdotool is not installed');
  };

  // A signed-in program of its own, started through the wrapper that records how it ends.
  const start = async ({ group = false, terminal = false } = {}) => {
    const profile = await context.profile();
    const folder = mkdtempSync(path.join(profile.home, 'end-'));
    const session = await profile.launch(
      [],
      recordedProgram(context.app, folder, { group, terminal }),
    );
    service ??= await FakeService.start(port);
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, SYNC_UP_TO_DATE);
    return { profile, folder, session, program: programOf(context.app, profile.home) };
  };

  // A program of its own at the sign-in card, started through the same wrapper.
  const startAtSignIn = async ({ group = false } = {}) => {
    const profile = await context.profile();
    const folder = mkdtempSync(path.join(profile.home, 'end-'));
    const session = await profile.launch([], recordedProgram(context.app, folder, { group }));
    await session.waitFor(present('.desktop-signin-card'), slowly);
    return { profile, folder, session, program: programOf(context.app, profile.home) };
  };

  // A burst typed where nothing is saved, into a page that takes `msPerKey` for each key: it keeps
  // the page working through them, and the end waiting for it, for seconds after the last.
  const burstIntoASlowPage = async (session, msPerKey) => {
    await session.click('.desktop-email-button');
    await session.waitFor(
      `return document.hasFocus() &&
        document.activeElement === document.querySelector('.desktop-login input[name=email]')`,
      slowly,
    );
    await session.execute(`window.addEventListener('keydown', () => {
      const until = performance.now() + ${msPerKey};
      while (performance.now() < until);
    }, true);`);
    xdotool('type', '--delay', 2, BURST);
  };

  // Once the program has ended: the draft of the editor at the next start.
  const keptAtNextStart = async ({ profile, session }, editor) => {
    await session.end();
    const again = await profile.launch();
    return editor.kept(await ok(again, 'draft_get', { account: ADA.id, key: editor.key }));
  };

  // A burst keeps the page busy for seconds after the last key (each key costs the note editor
  // some 20 ms of the page's time on an idle machine): beside a heavy load it can outlast what a
  // signal allows, so the burst runs beside a lighter one.
  const cases = [
    { editor: 'note', text: SENTENCE, delay: 25, load: 3 },
    { editor: 'note', text: BURST, delay: 5, load: 0 },
    { editor: 'note', text: BURST, delay: 5, load: 1 },
    { editor: 'task', text: SENTENCE, delay: 25, load: 3 },
    { editor: 'task', text: BURST, delay: 5, load: 0 },
  ];
  for (const { editor: name, text, delay, load } of cases) {
    const pace = delay === 5 ? `a ${text.length}-key burst` : 'a typist’s pace';
    const machine = load ? `beside ${load} busy processes per core` : 'on an idle machine';
    suite.test(
      `end: SIGTERM right after ${pace} into a new ${name}, ${machine}, keeps every character`,
      async () => {
        needs();
        const editor = EDITORS[name];
        const run = await start();
        await editor.open(run.session);
        const stopLoad = load ? busyCores(load) : () => {};
        try {
          xdotool('type', '--delay', delay, text);
          process.kill(run.program.pid, 'SIGTERM');
          const { status, stderr } = await outcome(run.folder, context.sleep);
          assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
          assert.doesNotMatch(stderr, ALARMS, stderr.slice(-4000));
          assert.doesNotMatch(stderr, CUT_SHORT, stderr.slice(-4000));
        } finally {
          stopLoad();
        }
        assert.equal(await keptAtNextStart(run, editor), text);
      },
    );
  }

  // A terminal sends Ctrl+C (SIGINT) and its hang-up (SIGHUP) to its whole foreground process
  // group: the program and the engine's processes it started.
  for (const signal of ['SIGINT', 'SIGHUP']) {
    suite.test(
      `end: ${signal} to the program's whole process group keeps every character typed`,
      async () => {
        needs();
        const run = await start({ group: true });
        await EDITORS.note.open(run.session);
        const engine = processesUnder(run.program).map((row) => row.pid);
        xdotool('type', '--delay', 25, SENTENCE);
        process.kill(-run.program.pid, signal);
        const { status, stderr } = await outcome(run.folder, context.sleep);
        assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
        assert.doesNotMatch(stderr, PAGE_LOST, 'the page ended with the group');
        assert.doesNotMatch(stderr, GAVE_UP, stderr.slice(-4000));
        await waitUntil(() => engine.every(ended), {
          timeout: 30000,
          what: 'the engine processes to end with the program',
        });
        assert.equal(await keptAtNextStart(run, EDITORS.note), SENTENCE);
      },
    );
  }

  // A log-out ends every process of the session together: systemd sends SIGTERM and SIGHUP back
  // to back to each (a login session's scope hangs up on its processes); a desktop without a
  // session manager sends SIGTERM to all, and the terminal that started the program, ended by
  // it, hangs up on what it started. Each is one end, and the page saves.
  const togetherCases = [
    {
      name: 'SIGTERM and SIGHUP back to back to the program and its web processes',
      terminal: false,
      send(run) {
        const pids = [run.program.pid, ...processesUnder(run.program).map((row) => row.pid)];
        for (const pid of pids) {
          process.kill(pid, 'SIGTERM');
          process.kill(pid, 'SIGHUP');
        }
      },
    },
    {
      name: 'SIGTERM to the terminal that started it and to the program at once',
      terminal: true,
      send(run) {
        const terminal = Number(readFileSync(path.join(run.folder, 'terminal.pid'), 'utf8'));
        process.kill(terminal, 'SIGTERM');
        process.kill(run.program.pid, 'SIGTERM');
      },
    },
  ];
  for (const { name, terminal, send } of togetherCases) {
    suite.test(`end: ${name} keeps every character typed`, async () => {
      needs();
      if (terminal && !hasTerminal()) skip('tmux is not installed');
      const run = await start({ terminal });
      await EDITORS.note.open(run.session);
      xdotool('type', '--delay', 25, SENTENCE);
      send(run);
      const { status, stderr } = await outcome(run.folder, context.sleep);
      assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
      assert.doesNotMatch(stderr, ASKED_AGAIN, 'the signals of one end hurried it');
      assert.doesNotMatch(stderr, PAGE_LOST, 'the page ended with the signals');
      assert.doesNotMatch(stderr, GAVE_UP, stderr.slice(-4000));
      assert.equal(await keptAtNextStart(run, EDITORS.note), SENTENCE);
    });
  }

  // Someone who presses Ctrl+C again after a while will not wait for the page to finish.
  suite.test(
    'end: a second Ctrl+C two seconds after the first ends the program at once',
    async () => {
      needs({ service: false });
      const run = await startAtSignIn({ group: true });
      // Some 7 s of the page's work: far more than the while before the second Ctrl+C.
      await burstIntoASlowPage(run.session, 25);
      process.kill(-run.program.pid, 'SIGINT');
      const stderrFile = path.join(run.folder, 'stderr');
      await waitUntil(() => ASKED.test(readFileSync(stderrFile, 'utf8')), {
        what: 'the program to hear the first Ctrl+C',
      });
      // The repeat the person makes, a deliberate while after the first.
      await context.sleep(2000);
      assert.ok(
        !existsSync(path.join(run.folder, 'status')),
        'the page had saved the burst before the second Ctrl+C: nothing left to hurry',
      );
      process.kill(-run.program.pid, 'SIGINT');
      const { status, stderr } = await outcome(run.folder, context.sleep, 15000);
      assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
      assert.match(stderr, ASKED_AGAIN, stderr.slice(-4000));
    },
  );

  // While the program ends nothing brings its window back (a later start, the tray host gone at a
  // log-out), and the starts the person made are not lost: however many (a double click on the
  // launcher, autostart beside a click), one Talvor runs once the program has gone, and the others
  // come to it. A start that is itself asked to end while it waits (the log-out ends it too) does
  // not begin.
  const laterStartCases = [
    { starts: 2, signalled: 0 },
    { starts: 3, signalled: 1 },
  ];
  for (const { starts, signalled } of laterStartCases) {
    const also = signalled ? `, ${signalled} of them signalled while it waits,` : '';
    suite.test(
      `end: nothing shows the window while the program ends, and ${starts} starts meanwhile${also} give one Talvor`,
      async () => {
        needs({ service: false });
        const { profile, folder, session, program } = await startAtSignIn();
        const shown = (pid) =>
          spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).status === 0;
        await waitUntil(() => shown(program.pid), { what: 'the window on screen' });
        // A stopped page: the end waits for it until it gives up, some seconds.
        const [page] = pageProcesses(program);
        process.kill(page, 'SIGSTOP');
        const later = [];
        try {
          process.kill(program.pid, 'SIGTERM');
          const stderrFile = path.join(folder, 'stderr');
          await waitUntil(() => ASKED.test(readFileSync(stderrFile, 'utf8')), {
            what: 'the program to hear the signal',
          });
          context.trayHost(false);
          for (let i = 0; i < starts; i++) {
            const child = spawn(context.app, [], {
              env: profile.env,
              stdio: ['ignore', 'ignore', 'pipe'],
            });
            const start = { child, output: '', exit: null };
            child.stderr.on('data', (chunk) => (start.output += chunk));
            child.once('exit', (code, signal) => (start.exit = { code, signal }));
            later.push(start);
          }
          const waiting = (start) => /is ending; this start waits for it to end/.test(start.output);
          await waitUntil(() => later.every(waiting), { what: 'every later start to wait' });
          for (const start of later.slice(0, signalled)) start.child.kill('SIGTERM');
          await waitUntil(() => later.slice(0, signalled).every((start) => start.exit), {
            what: 'the signalled starts to end',
          });
          for (const start of later.slice(0, signalled)) {
            assert.deepEqual(start.exit, { code: 0, signal: null }, start.output);
            assert.match(start.output, /asked to end while it waited/, start.output);
          }
          // Until the first has gone its window stays away, whatever happens meanwhile.
          let seen = false;
          while (!existsSync(path.join(folder, 'status'))) {
            seen ||= shown(program.pid);
            await context.sleep(50);
          }
          const { status, stderr } = await outcome(folder, context.sleep);
          assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
          assert.equal(seen, false, 'the ending program showed its window');

          const others = later.slice(signalled);
          const running = () => others.filter((start) => !start.exit);
          const describe = () =>
            others.map((start) => `${JSON.stringify(start.exit)}: ${start.output}`).join('\n');
          await waitUntil(() => running().length === 1 && shown(running()[0].child.pid), {
            timeout: 60000,
            what: 'one later start to show its own window and the others to come to it',
          });
          for (const start of others.filter((each) => each.exit)) {
            assert.deepEqual(start.exit, { code: 0, signal: null }, describe());
          }
          for (const start of later.slice(0, signalled)) {
            assert.equal(shown(start.child.pid), false, 'a start asked to end began');
          }
        } finally {
          context.trayHost(true);
          if (!ended(page)) process.kill(page, 'SIGKILL');
          for (const { child } of later) {
            if (child.exitCode !== null || child.signalCode !== null) continue;
            const gone = new Promise((resolve) => child.once('exit', resolve));
            child.kill('SIGTERM');
            await Promise.race([gone, context.sleep(30000)]);
            if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
          }
          await session.end();
        }
      },
    );
  }

  // A page slow to take keys (a busy machine, a heavy editor) may still be working through them
  // long after the last key and well past the while a silent page is given: as long as it takes
  // them, the end waits. Typed where nothing is saved, so that only the keys show the progress.
  suite.test(
    'end: a page still working through the keys typed before the end is waited for',
    async () => {
      needs({ service: false });
      const { folder, session, program } = await startAtSignIn();
      // Each key costs the page 15 ms: 300 of them keep it busy past the while a silent page is
      // given.
      await burstIntoASlowPage(session, 15);
      process.kill(program.pid, 'SIGTERM');
      const { status, stderr } = await outcome(folder, context.sleep);
      assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
      assert.doesNotMatch(stderr, GAVE_UP, stderr.slice(-4000));
      assert.doesNotMatch(stderr, CUT_SHORT, stderr.slice(-4000));
      await session.end();
    },
  );

  // The keys are in the display's queue, not yet read by the program, when the signal comes:
  // they reach the page before it hears of the end.
  suite.test('end: keys still in the display queue at the signal are kept', async () => {
    needs();
    const run = await start();
    await EDITORS.note.open(run.session);
    process.kill(run.program.pid, 'SIGSTOP');
    try {
      xdotool('type', '--delay', 25, SENTENCE);
      process.kill(run.program.pid, 'SIGTERM');
    } finally {
      process.kill(run.program.pid, 'SIGCONT');
    }
    const { status, stderr } = await outcome(run.folder, context.sleep);
    assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
    assert.equal(await keptAtNextStart(run, EDITORS.note), SENTENCE);
  });

  suite.test(
    'end: a stopped page ends the program after its silence, and at the first Ctrl+Q',
    async () => {
      needs({ service: false });
      for (const how of ['SIGTERM', 'Ctrl+Q']) {
        const { folder, session, program } = await startAtSignIn();
        await session.waitFor('return document.hasFocus()', slowly);
        const [page] = pageProcesses(program);
        process.kill(page, 'SIGSTOP');
        try {
          if (how === 'SIGTERM') process.kill(program.pid, 'SIGTERM');
          else xdotool('key', 'ctrl+q');
          const { status, stderr } = await outcome(folder, context.sleep);
          assert.equal(
            status,
            '0',
            `${how}: exit status ${status}; stderr:\n${stderr.slice(-4000)}`,
          );
          // Given up on for its silence, not held to the outer bound.
          assert.match(stderr, GAVE_UP, `${how}: ${stderr.slice(-4000)}`);
          assert.doesNotMatch(stderr, CUT_SHORT, `${how}: ${stderr.slice(-4000)}`);
        } finally {
          if (!ended(page)) process.kill(page, 'SIGKILL');
        }
        await session.end();
      }
    },
  );

  // A call the service never answers (its limit is minutes) is cut off as the program ends.
  suite.test('end: a service call that hangs does not hold the end', async () => {
    needs({ keys: false });
    const run = await start();
    await service.stall();
    try {
      await run.session.execute(
        `window.__TALVOR__.invoke('api_request', { path: '/api/auth/me', method: 'GET', headers: {}, body: null }).catch(() => {});
         window.__TALVOR__.invoke('desktop_run_command', { command: 'sync' }).catch(() => {});`,
      );
      await waitUntil(async () => (await service.stalledRequests()) > 0, {
        what: 'the calls to reach the stalled service',
      });
      process.kill(run.program.pid, 'SIGTERM');
      await waitUntil(() => ASKED.test(readFileSync(path.join(run.folder, 'stderr'), 'utf8')), {
        what: 'the program to hear the signal',
      });
      // Far below the calls' own limits (15 s for the sync, 180 s for the other).
      const { status, stderr } = await outcome(run.folder, context.sleep, 12000);
      assert.equal(status, '0', `exit status ${status}; stderr:\n${stderr.slice(-4000)}`);
      assert.doesNotMatch(stderr, CUT_SHORT, stderr.slice(-4000));
      assert.doesNotMatch(stderr, ALARMS, stderr.slice(-4000));
    } finally {
      await service.unstall();
    }
  });

  suite.test('end: a signal ends the program over the message of a start that failed', async () => {
    needs({ service: false, keys: false });
    await context.requireApp();
    const profile = await context.profile();
    // A file where the workspace's folder should be: the store cannot open.
    mkdirSync(profile.env.XDG_DATA_HOME, { recursive: true });
    writeFileSync(path.join(profile.env.XDG_DATA_HOME, 'com.talvor.desktop'), 'not a folder');
    const child = spawn(context.app, [], { env: profile.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) =>
      child.once('exit', (code, sig) => resolve({ code, sig })),
    );
    try {
      await waitUntil(
        () =>
          spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)]).status ===
          0,
        { timeout: 60000, what: 'the message that Talvor cannot open the workspace' },
      );
      child.kill('SIGTERM');
      const end = await Promise.race([exited, context.sleep(20000).then(() => null)]);
      assert.ok(end, `the program did not end; stderr:\n${stderr}`);
      assert.equal(end.sig, null, `ended by ${end.sig}`);
      assert.notEqual(end.code, 0, 'a start that failed does not end as a success');
    } finally {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
  });
}
