// A large workspace for the benchmarks, written into the fake web service as another device:
// lists, tasks spread over them and some tasks with subtasks, so that a fresh sign-in pulls it all.
import { randomBytes } from 'node:crypto';

import { SYNC_UP_TO_DATE } from '../../tests/e2e/lib/workspace.mjs';

/** A version 7 UUID; ids made within one millisecond stay distinct through their random bits. */
export function uuidv7() {
  const bytes = randomBytes(16);
  const now = BigInt(Date.now());
  for (let i = 0; i < 6; i += 1) bytes[i] = Number((now >> BigInt(8 * (5 - i))) & 0xffn);
  bytes[6] = 0x70 | (bytes[6] & 0x0f);
  bytes[8] = 0x80 | (bytes[8] & 0x3f);
  const hex = bytes.toString('hex');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The title of the `index`th task (from 0); titles are unique, so a row can be found by its own. */
export const taskTitle = (index) => `Benchmark task ${String(index + 1).padStart(5, '0')}`;

// Sends the commands `inFlight` at a time; each batch waits for the one before, so a subtask's
// parent is always there first when the parents are sent as an earlier call.
async function sendAll(service, userId, deviceId, commands, inFlight = 16) {
  for (let start = 0; start < commands.length; start += inFlight) {
    await Promise.all(
      commands
        .slice(start, start + inFlight)
        .map((command) => service.change(userId, deviceId, command)),
    );
  }
}

/**
 * Writes `lists` lists and `tasks` tasks into the account's workspace on the service: `parents`
 * of the tasks have `subtasksEach` subtasks each (in their parent's list), every other task is a
 * top-level task; tasks go round the lists. With `reminderEvery` n, every nth task also gets a
 * reminder a year ahead. Answers {lists, tasks: [{id, title, listId, parentTaskId}]}.
 */
export async function seedWorkspace(
  service,
  userId,
  { lists = 20, tasks = 10000, parents = 500, subtasksEach = 2, reminderEvery = 0 } = {},
) {
  const deviceId = uuidv7();
  const listIds = Array.from({ length: lists }, () => uuidv7());
  await sendAll(
    service,
    userId,
    deviceId,
    listIds.map((id, index) => ({ type: 'list.create', id, name: `Benchmark list ${index + 1}` })),
  );
  const made = [];
  const topLevel = tasks - parents * subtasksEach;
  for (let index = 0; index < topLevel; index += 1) {
    made.push({
      id: uuidv7(),
      title: taskTitle(index),
      listId: listIds[index % lists],
      parentTaskId: null,
    });
  }
  // The first `parents` top-level tasks get the subtasks.
  for (let parent = 0; parent < parents; parent += 1) {
    for (let child = 0; child < subtasksEach; child += 1) {
      const index = made.length;
      made.push({
        id: uuidv7(),
        title: taskTitle(index),
        listId: made[parent].listId,
        parentTaskId: made[parent].id,
      });
    }
  }
  const create = (task) => ({
    type: 'task.create',
    task: {
      id: task.id,
      title: task.title,
      description: '',
      due: null,
      scheduled: null,
      listId: task.listId,
      parentTaskId: task.parentTaskId,
    },
  });
  await sendAll(service, userId, deviceId, made.slice(0, topLevel).map(create));
  await sendAll(service, userId, deviceId, made.slice(topLevel).map(create));
  if (reminderEvery > 0) {
    const at = new Date(Date.now() + 365 * 86_400_000).toISOString();
    await sendAll(
      service,
      userId,
      deviceId,
      made
        .filter((_, index) => index % reminderEvery === 0)
        .map((task) => ({
          type: 'reminder.create',
          id: uuidv7(),
          taskId: task.id,
          config: { triggerKind: 'absolute', fixedTriggerAt: at, offsetMinutes: null },
        })),
    );
  }
  return { lists: listIds, tasks: made };
}

/**
 * Waits, up to five minutes, for the first sync after sign-in to end. The page is asked once a
 * second: the driver's scripts wait for the page's rendering, and asking more often slows a
 * page that renders all through the pull of a large workspace.
 */
export function waitForFirstSync(session) {
  return session.waitFor(
    'return document.querySelector(".sidebar-sync-status")?.textContent === arguments[0]',
    { args: [SYNC_UP_TO_DATE], timeout: 300000, interval: 1000 },
  );
}
