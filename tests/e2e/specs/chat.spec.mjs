// The chat screen in the real window against the fake web service and its scripted assistant:
// a task added by asking, the repeat guard while a reply runs, restoring a conversation and
// opening its task in place, a proposed rename confirmed by typing "ok", and a conversation that
// reaches its turn limit; and a found task ticked done from its own check box.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { framesDrawn, ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  syncChanges,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const PAGE_HELPERS = `
  const chat = () => document.querySelector('.chat-workspace');
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const composer = () => chat()?.querySelector('textarea.ai-bar-input');
  const type = (text) => {
    const area = composer();
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    setter.call(area, text);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const submit = () => composer().closest('form').requestSubmit();
  const streamText = () => chat()?.querySelector('.chat-stream')?.textContent ?? '';
  const savedBadges = () => [...(chat()?.querySelectorAll('.chat-stream .result-badge') ?? [])]
    .filter((badge) => badge.textContent.trim() === 'Saved').length;
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

async function openChat(session) {
  await session.click('.sidebar-item[data-item="chat"]');
  await session.waitFor(present('.chat-workspace'), { timeout: 15000 });
  await waitInPage(
    session,
    `return composer() && !composer().disabled && !chat().querySelector('.chat-stream[aria-busy]')`,
    'the chat ready for input',
  );
}

async function send(session, text) {
  await waitInPage(session, `return composer() && !composer().disabled`, 'the composer');
  await inPage(session, `type(arguments[0]);`, text);
  await waitInPage(session, `return composer().value === arguments[0]`, 'the typed text', [text]);
  await inPage(session, `submit();`);
}

const userTexts = (requests) => requests.map((request) => request.messages?.at(-1)?.content ?? '');

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'chat: add and rename a task by asking, repeat guard, restore, turn limit',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const requests = async () =>
        (await service.control('GET', `/assistant/${ADA.id}/requests`)).requests;
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);
      await openChat(session);

      // "add task Buy milk" gives one saved card and the task locally.
      await send(session, 'add task Buy milk');
      await waitInPage(session, `return savedBadges() === 1`, 'one "Saved" card');
      await waitUntil(
        async () =>
          (await ok(session, 'local_read', { account: ADA.id })).projection.tasks.some(
            (task) => task.title === 'Buy milk' && !task.deletedAt,
          ),
        { timeout: 20000, what: '"Buy milk" in the local document' },
      );

      // The same text again while a reply runs stays in the composer and is sent once.
      await service.control('POST', `/assistant/${ADA.id}/delay`, { ms: 3000 });
      await service.control('DELETE', `/assistant/${ADA.id}/requests`);
      await send(session, 'hello there');
      await waitInPage(session, `return streamText().includes('Thinking...')`, 'the reply running');
      await send(session, 'hello there');
      await framesDrawn(session);
      assert.equal(await inPage(session, `return composer().value;`), 'hello there');
      assert.equal(
        await inPage(session, `return chat().querySelectorAll('.chat-queue-item').length;`),
        0,
      );
      await send(session, 'count tasks');
      await waitInPage(
        session,
        `return chat().querySelectorAll('.chat-queue-item').length === 1`,
        'the other text queued',
      );
      assert.equal(await inPage(session, `return composer().value;`), '');
      await waitUntil(async () => (await requests()).length === 2, {
        timeout: 20000,
        what: 'the queued text sent after the reply',
      });
      await waitInPage(
        session,
        `return !streamText().includes('Thinking...') && chat().querySelectorAll('.chat-queue-item').length === 0`,
        'the queue drained',
        [],
        15000,
      );
      assert.deepEqual(userTexts(await requests()), ['hello there', 'count tasks']);
      await service.control('POST', `/assistant/${ADA.id}/delay`, { ms: 0 });
      await inPage(session, `type('');`);

      // The task is on the tasks screen and, after sync, once on the service.
      await session.click('.sidebar-item[data-item="tasks"]');
      await waitInPage(
        session,
        `return [...document.querySelectorAll('.task-row-title')].some((title) => title.textContent === 'Buy milk')`,
        '"Buy milk" on the tasks screen',
      );
      await syncChanges(session, ADA.id);
      let remote = await service.workspace(ADA.id);
      assert.equal(
        remote.projection.tasks.filter((task) => task.title === 'Buy milk' && !task.deletedAt)
          .length,
        1,
      );

      // Back in chat the newest conversation opens with its cards; a new one and back restores them.
      await openChat(session);
      await waitInPage(session, `return savedBadges() === 1`, 'the restored "Saved" card');
      await clickInPage(
        session,
        `return buttonNamed(chat(), 'New Conversation')`,
        'New Conversation',
      );
      await waitInPage(
        session,
        `return streamText().includes('Welcome! How can I assist you today?')`,
        'the welcome view',
      );
      await clickInPage(
        session,
        `return chat().querySelector('.conversation-list-open')`,
        'the first conversation in the list',
      );
      await waitInPage(session, `return savedBadges() === 1`, 'the cards after switching back');

      // Opening the saved task in place brings it into view and tells the scroll follower.
      await inPage(
        session,
        `window.revealsSeen = 0;
         chat().querySelector('.chat-stream').addEventListener('talvor:ai-inline-reveal', () => {
           window.revealsSeen += 1;
         });`,
      );
      await clickInPage(session, `return buttonNamed(chat(), 'View: Buy milk')`, 'View: Buy milk');
      await waitInPage(
        session,
        `return window.revealsSeen > 0 && [...chat().querySelectorAll('.inline-item-slot')].some((slot) => !slot.hidden)`,
        'the task opened in place and revealed in the conversation',
      );

      // A proposed rename confirmed by typing "ok" saves without a chat request.
      await send(session, 'rename task Buy milk to Buy oat milk');
      await waitInPage(
        session,
        `return streamText().includes('Proposed update for')`,
        'the proposed update',
      );
      await service.control('DELETE', `/assistant/${ADA.id}/requests`);
      await send(session, 'ok');
      await waitInPage(
        session,
        `return streamText().includes('The change was saved successfully.')`,
        'the saved note',
      );
      assert.deepEqual(await requests(), []);
      await waitUntil(
        async () => {
          await ok(session, 'desktop_run_command', { command: 'sync' });
          remote = await service.workspace(ADA.id);
          return remote.projection.tasks.some((task) => task.title === 'Buy oat milk');
        },
        { timeout: 25000, what: 'the new title on the service' },
      );

      // A seeded conversation of 99 turns reaches its limit and offers a new conversation.
      await service.control('POST', `/assistant/${ADA.id}/conversations`, {
        turns: 99,
        title: 'Long talk',
      });
      await session.click('.sidebar-item[data-item="tasks"]');
      await openChat(session);
      await waitInPage(
        session,
        `return [...chat().querySelectorAll('.conversation-list-title')].some((title) => title.textContent === 'Long talk')`,
        'the seeded conversation in the list',
      );
      await clickInPage(
        session,
        `return [...chat().querySelectorAll('.conversation-list-open')]
          .find((button) => button.textContent.includes('Long talk'))`,
        'Long talk',
      );
      await waitInPage(
        session,
        `return chat().querySelector('.chat-turns').textContent.trim() === '99/100 turns'`,
        '99 turns',
      );
      await send(session, 'one more');
      await waitInPage(
        session,
        `return chat().querySelector('.chat-turns').textContent.trim() === '100/100 turns'`,
        '100 turns',
      );
      await send(session, 'past the limit');
      await waitInPage(
        session,
        `return buttonNamed(chat(), 'Continue in new conversation') !== null && composer().disabled`,
        'the continuation offer',
      );
      await clickInPage(
        session,
        `return buttonNamed(chat(), 'Continue in new conversation')`,
        'Continue in new conversation',
      );
      await waitInPage(
        session,
        `return chat().querySelector('.chat-turns').textContent.trim() === '1/100 turns'`,
        'the text sent in a new conversation',
      );
      await session.end();
    },
  );

  suite.test('chat: a found task is ticked done by a click on its check box', async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    service ??= await FakeService.start(port);
    const profile = await context.profile();
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE);
    await openChat(session);
    await send(session, 'add task Pick up parcel');
    await waitInPage(session, `return savedBadges() === 1`, 'one "Saved" card');
    await send(session, 'find tasks parcel');
    await waitInPage(
      session,
      `return !!chat().querySelector('.result-row-check')`,
      'the found task',
    );
    // A real click: the row's open area lies under the box and must not take the press.
    await session.click('.chat-stream .result-row-check');
    await waitInPage(
      session,
      `return chat().querySelector('.result-row-check').checked`,
      'the box ticked',
    );
    await waitUntil(
      async () =>
        (await ok(session, 'local_read', { account: ADA.id })).projection.tasks.some(
          (task) => task.title === 'Pick up parcel' && task.status === 'completed',
        ),
      { timeout: 20000, what: '"Pick up parcel" completed in the local document' },
    );
    assert.equal(
      await inPage(
        session,
        `return [...chat().querySelectorAll('.inline-item-slot')].some((slot) => !slot.hidden);`,
      ),
      false,
      'no task opened in place',
    );
  });
}
