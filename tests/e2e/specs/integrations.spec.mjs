// The API & MCP screen in the real window against the fake web service: a personal access token
// created and shown once, then the playground's "POST AI Action" run with it, answered on this
// PC, saved in the local document and shown on the tasks screen.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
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
  const tabNamed = (text) => [...document.querySelectorAll('[role=tab]')]
    .find((tab) => tab.textContent.trim() === text) ?? null;
  const setValue = (input, value) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

const ACTION_TITLE = 'Automate via Talvor AI Action Protocol';

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'API & MCP: a token shown once, then an AI action run on this PC with it',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      await ok(session, 'desktop_run_command', { command: 'api-keys' });
      await session.waitFor(present('.integrations-page'), { timeout: 15000 });
      assert.equal(
        await inPage(
          session,
          `return document.querySelector('[role=tab][aria-selected=true]').textContent.trim()`,
        ),
        'API & MCP setup',
      );

      // A token, shown in full once.
      await clickInPage(session, `return tabNamed('Access tokens')`, 'Access tokens');
      await waitInPage(
        session,
        `return document.querySelector('.token-empty')?.textContent.includes('No personal API keys')`,
        'the empty token list',
      );
      await inPage(session, `setValue(document.getElementById('token-name'), 'Playground');`);
      await waitInPage(
        session,
        `return buttonNamed(document, 'Generate Token')?.disabled === false`,
        'the generate button enabled',
      );
      await clickInPage(
        session,
        `return buttonNamed(document, 'Generate Token')`,
        'Generate Token',
      );
      const raw = await waitInPage(
        session,
        `return document.querySelector('[data-testid=created-token]')?.textContent`,
        'the one-time display',
      );
      assert.match(raw, /^tvr_/);
      await waitInPage(
        session,
        `return [...document.querySelectorAll('.token-record strong')].some((name) => name.textContent === 'Playground')`,
        'the new token in the list',
      );
      const shownStart = await inPage(
        session,
        `return document.querySelector('.token-record code').textContent`,
      );
      assert.equal(shownStart, `${raw.slice(0, 8)}••••`);

      // The playground holds the new token and runs the action on this PC.
      await clickInPage(session, `return tabNamed('API Playground')`, 'API Playground');
      await waitInPage(
        session,
        `return document.querySelector('.api-playground input[type=password]')?.value === arguments[0]`,
        'the playground holding the new token',
        [raw],
      );
      await clickInPage(
        session,
        `return buttonNamed(document, 'POST AI Action')`,
        'POST AI Action',
      );
      const payload = JSON.parse(
        await waitInPage(
          session,
          `return document.querySelector('.api-playground-payload')?.value`,
          'the action payload',
        ),
      );
      assert.equal(payload.data.title, ACTION_TITLE);
      await clickInPage(session, `return buttonNamed(document, 'Send Request')`, 'Send Request');
      const badge = await waitInPage(
        session,
        `return document.querySelector('.api-status-badge')?.textContent`,
        'the answer',
        [],
        20000,
      );
      assert.equal(badge, 'HTTP 200');
      const answer = JSON.parse(
        await inPage(
          session,
          `return document.querySelector('.api-playground-output').textContent`,
        ),
      );
      assert.equal(answer.success, true);
      assert.equal(answer.saved, true);

      await waitUntil(
        async () =>
          (await ok(session, 'local_read', { account: ADA.id })).projection.tasks.some(
            (task) => task.title === ACTION_TITLE && task.priority === 'high',
          ),
        { timeout: 15000, what: 'the action task in the local document' },
      );
      await session.click('.sidebar-item[data-item="tasks"]');
      await waitInPage(
        session,
        `return [...document.querySelectorAll('.task-row-title')].some((title) => title.textContent === arguments[0])`,
        'the action task on the tasks screen',
        [ACTION_TITLE],
      );
      await session.end();
    },
  );
}
