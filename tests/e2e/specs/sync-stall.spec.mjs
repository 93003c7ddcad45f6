// A service that accepts connections but never answers, as a hung server or proxy: the changes
// made meanwhile stay on this PC, the sidebar never says they are synced, the hung calls end at
// their time limit, and once the service answers again both changes arrive.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { FORM_HELPERS, ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

const CANNOT_CONNECT =
  "Couldn't connect. Your changes are saved on this PC and will sync when available.";

const { clickInPage, inPage, waitInPage } = pageScripts(FORM_HELPERS);

// Every text the sidebar's sync status shows from now on, in order, each change once.
const RECORD_STATUS = `
  const seen = (window.__syncStatusSeen = []);
  const record = () => {
    const text = document.querySelector('.sidebar-sync-status')?.textContent ?? null;
    if (seen[seen.length - 1] !== text) seen.push(text);
  };
  record();
  new MutationObserver(record).observe(document.body, {
    subtree: true,
    childList: true,
    characterData: true,
  });`;

const seenStatuses = (session) => session.execute('return [...window.__syncStatusSeen]');

const entryOf = (document, test) => document.queue.find((entry) => test(entry.operation.command));

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'sync stall: changes made while the service hangs are never called synced, and arrive after it',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, UP_TO_DATE);

      // A task from another device, to complete while the service hangs.
      const plants = await newId();
      await service.change(ADA.id, await newId(), {
        type: 'task.create',
        task: {
          id: plants,
          title: 'Water the plants',
          description: '',
          due: null,
          scheduled: null,
        },
      });
      await ok(session, 'desktop_run_command', { command: 'sync' });
      await session.click('.sidebar-item[data-item="tasks"]');
      await waitInPage(
        session,
        `return byLabel(document, 'Complete Water the plants') !== null`,
        '"Water the plants" on the tasks screen',
        [],
        25000,
      );
      await waitForSyncStatus(session, UP_TO_DATE);

      await service.stall();
      await session.execute(RECORD_STATUS);
      await clickInPage(
        session,
        `return byLabel(document, 'Complete Water the plants')`,
        'Complete Water the plants',
      );
      // The list's buttons rest while the completion is being stored, longer on a busy machine;
      // a person presses "Add" once it takes presses again.
      await waitInPage(
        session,
        `return byLabel(document, 'Complete Water the plants')?.checked`,
        'the completion shown',
      );
      await clickInPage(
        session,
        `return buttonNamed(document, 'Add task to My tasks')`,
        '"Add task" once the completion is stored',
      );
      await waitInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open] form') !== null`,
        'the task editor',
      );
      await inPage(
        session,
        `const form = document.querySelector('.task-editor-dialog[open] form');
         setValue(fieldLabelled(form, 'Task Title'), 'Call the plumber');
         setDate(form.querySelector('.date-field-input'), arguments[0]);`,
        new Date(Date.now() + 86_400_000).toISOString().slice(0, 10),
      );
      await clickInPage(
        session,
        `return buttonNamed(document.querySelector('.task-editor-dialog[open] form'), 'Save')`,
        'Save',
      );
      await waitInPage(
        session,
        `return document.querySelector('.task-editor-dialog[open]') === null`,
        'the editor to close after saving',
      );
      // "Sync now" while the service hangs: it can only wait for the same answers.
      await ok(session, 'desktop_run_command', { command: 'sync' });

      const local = await ok(session, 'local_read', { account: ADA.id });
      const completed = entryOf(
        local,
        (command) => command.type === 'task.complete' && command.taskId === plants,
      );
      const created = entryOf(
        local,
        (command) => command.type === 'task.create' && command.task?.title === 'Call the plumber',
      );
      assert.equal(completed?.status, 'pending');
      assert.equal(created?.status, 'pending');

      // The hung calls end at their limit and count as a failed pass.
      await waitForSyncStatus(session, CANNOT_CONNECT, 60000);
      const remote = await service.workspace(ADA.id);
      assert.equal(remote.received[completed.operation.operationId], undefined);
      assert.equal(remote.received[created.operation.operationId], undefined);
      const whileStalled = await seenStatuses(session);
      assert.equal(whileStalled[0], UP_TO_DATE);
      assert.ok(
        !whileStalled.slice(1).includes(UP_TO_DATE),
        `up to date while changes waited: ${JSON.stringify(whileStalled)}`,
      );
      assert.ok(
        whileStalled.some((text) =>
          /^\d+ changes? waiting to sync\. .*saved on this PC\.$/.test(text),
        ),
        `no waiting text: ${JSON.stringify(whileStalled)}`,
      );

      await service.unstall();
      await waitUntil(
        async () => {
          const { projection } = await service.workspace(ADA.id);
          const task = (id) => projection.tasks.find((candidate) => candidate.id === id);
          return task(plants)?.status === 'completed' && task(created.operation.command.task.id);
        },
        { timeout: 60000, what: 'both changes on the service' },
      );
      await waitForSyncStatus(session, UP_TO_DATE, 30000);
      const synced = await ok(session, 'local_read', { account: ADA.id });
      for (const entry of [completed, created]) {
        assert.equal(
          synced.queue.find(
            (candidate) => candidate.operation.operationId === entry.operation.operationId,
          )?.status,
          'acknowledged',
        );
      }
      await session.end();
    },
    { timeout: 180000 },
  );
}
