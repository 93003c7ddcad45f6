// Quitting the real program, signed out and signed in: from the window's Ctrl+Q and from the
// quit desktop command, the process ends with status 0 and nothing alarming on its stderr.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { ALARMS, recordedProgram, waitForFile } from '../lib/recorded.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import { signInWithPassword } from '../lib/workspace.mjs';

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
  const probe = await context.staysRunning(context.app);
  let service = null;
  suite.after(() => service?.close());

  const cases = [
    { name: 'Ctrl+Q signed out', signIn: false, quit: pressCtrlQ },
    { name: 'Ctrl+Q signed in', signIn: true, quit: pressCtrlQ },
    { name: 'the quit command signed in', signIn: true, quit: runQuitCommand },
  ];
  for (const { name, signIn, quit } of cases) {
    suite.test(`quit: ${name} ends with status 0 and a quiet stderr`, async () => {
      if (!probe.running) skip(`talvor ended by itself (${probe.output.split('\n')[0]})`);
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
}
