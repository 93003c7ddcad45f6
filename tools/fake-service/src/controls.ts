// Test-only controls of the fake web service, served on a second loopback port so that they stay
// reachable while the service itself is stopped: stop and start the service keeping its memory,
// forget every session and workspace as a service that lost its store, stall its answers
// (connections accepted, nothing answered) and end the stall, write a change as another device,
// have a task's next push meet another device's change, seed a workspace of hostile data, end an
// account's sessions, choose the browser page's account, and show what an account's workspace
// holds and received.
import type { Server } from 'node:http';

import { Command, Id, TaskPatch } from '../../../web/src/model/index.ts';
import { assistantControls } from './assistant.ts';
import { contentFileControls } from './content-files.ts';
import { hostileControls } from './hostile-workspace.ts';
import { passwordControlRoutes } from './password.ts';
import { planConflict, type ConflictChange } from './planned-conflicts.ts';
import { answers, route, type Check, type Route } from './router.ts';
import type { FakeService } from './server.ts';
import { schemaCheck } from './workspace.ts';

/** Stops and starts the service's listener on the address it first bound. */
export interface ServiceListener {
  start(): Promise<void>;
  stop(): Promise<void>;
}

export function serviceListener(server: Server, port: number, host = '127.0.0.1'): ServiceListener {
  return {
    start: () =>
      new Promise((resolve, reject) => {
        if (server.listening) return resolve();
        server.once('error', reject);
        server.listen(port, host, () => {
          server.off('error', reject);
          resolve();
        });
      }),
    // Open connections are cut too, so that the app sees a service that is gone, not one that
    // merely stopped answering.
    stop: () =>
      new Promise((resolve) => {
        if (!server.listening) return resolve();
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

interface Change {
  deviceId: string;
  command: Command;
}

const idCheck = schemaCheck<string>(Id);
const commandCheck = schemaCheck<Command>(Command);

const changeBody: Check<Change> = (value) => {
  const body = value as Partial<Record<keyof Change, unknown>> | null;
  if (typeof body !== 'object' || body === null || Object.keys(body).length !== 2)
    return { ok: false };
  const deviceId = idCheck(body.deviceId);
  const command = commandCheck(body.command);
  return deviceId.ok && command.ok
    ? { ok: true, value: { deviceId: deviceId.value, command: command.value } }
    : { ok: false };
};

interface Conflict {
  userId: string;
  taskId: string;
  change: ConflictChange;
  pushes: number;
}

const MAX_PLANNED_PUSHES = 10;

// {userId, taskId, title} or {userId, taskId, deleted: true}, with an optional `pushes` count.
const conflictBody: Check<Conflict> = (value) => {
  if (typeof value !== 'object' || value === null) return { ok: false };
  const { userId, taskId, title, deleted, pushes = 1, ...rest } = value as Record<string, unknown>;
  const user = idCheck(userId);
  const task = idCheck(taskId);
  if (!user.ok || !task.ok || Object.keys(rest).length > 0) return { ok: false };
  const count = typeof pushes === 'number' && Number.isInteger(pushes) ? pushes : 0;
  if (count < 1 || count > MAX_PLANNED_PUSHES) return { ok: false };
  let change: ConflictChange;
  if (deleted === true && title === undefined) change = { deleted: true };
  else if (deleted === undefined && TaskPatch.safeParse({ title }).success)
    change = { title: (title as string).trim() };
  else return { ok: false };
  return {
    ok: true,
    value: { userId: user.value, taskId: task.value, change, pushes: count },
  };
};

// "/workspaces/{userId}" or "/workspaces/{userId}/changes": the account id, when it is one.
function accountOf(path: string, suffix: string): string | null {
  const match = /^\/workspaces\/([^/]+)(\/[a-z]+)?$/.exec(path);
  if (!match || (match[2] ?? '') !== suffix) return null;
  const id = idCheck(match[1]);
  return id.ok ? id.value : null;
}

export function controlRoutes(service: FakeService, listener: ServiceListener): Route<unknown>[] {
  const { workspaces } = service;
  return [
    ...contentFileControls(service.state, workspaces),
    ...passwordControlRoutes(service.state),
    ...assistantControls(service),
    ...hostileControls(service),
    // The next `pushes` pushes that write the task come back rejected with "SYNC_CONFLICT" and the
    // task as another device left it; that device's change is made when the first one arrives.
    route<Conflict>({
      method: 'POST',
      path: '/sync/conflicts',
      body: conflictBody,
      handle: ({ body }) => {
        if (!service.state.accounts.has(body.userId)) return answers.error(404, 'NOT_FOUND');
        const workspace = workspaces.of(body.userId);
        if (!planConflict(workspace, body.taskId, body.change, body.pushes))
          return answers.error(404, 'ENTITY_NOT_FOUND');
        return answers.json(200, { taskId: body.taskId, pushes: body.pushes });
      },
    }),
    // Every session of the account ends at once: its stored token on the PC is refused from now on.
    route({
      method: 'POST',
      path: '/sessions/revoke/',
      prefix: true,
      handle: ({ path }) => {
        const id = idCheck(path.slice('/sessions/revoke/'.length));
        if (!id.ok || !service.state.accounts.has(id.value)) return answers.error(404, 'NOT_FOUND');
        return answers.json(200, { revoked: service.state.revokeAccount(id.value) });
      },
    }),
    // The account the browser page signs in as from now on, as if another person used it.
    route<string>({
      method: 'POST',
      path: '/browser-account',
      body: (value) => {
        const email = (value as { email?: unknown } | null)?.email;
        return typeof email === 'string' && service.state.accountByEmail(email)
          ? { ok: true, value: email }
          : { ok: false };
      },
      handle: ({ body }) => {
        service.state.browserAccountEmail = body;
        return answers.json(200, { email: body });
      },
    }),
    route({
      method: 'POST',
      path: '/service/stop',
      handle: async () => {
        await listener.stop();
        return answers.json(200, { running: false });
      },
    }),
    route({
      method: 'POST',
      path: '/service/start',
      handle: async () => {
        await listener.start();
        return answers.json(200, { running: true });
      },
    }),
    // As a service that came back without its store: the accounts remain, every session and
    // every workspace (feed, settings, tokens) is gone, so the next pull of a PC that synced
    // before asks for a position past the service's head.
    route({
      method: 'POST',
      path: '/service/reset',
      handle: () => {
        service.state.forgetSessions();
        workspaces.forget();
        return answers.json(200, { reset: true });
      },
    }),
    route({
      method: 'POST',
      path: '/service/stall',
      handle: () => {
        service.stall.stall();
        return answers.json(200, { stalled: true });
      },
    }),
    route({
      method: 'GET',
      path: '/service/stall',
      handle: () =>
        answers.json(200, { stalled: service.stall.stalled, waiting: service.stall.waiting }),
    }),
    route({
      method: 'POST',
      path: '/service/unstall',
      handle: () => {
        const held = service.stall.waiting;
        service.stall.resume();
        return answers.json(200, { stalled: false, released: held });
      },
    }),
    route<Change>({
      method: 'POST',
      path: '/workspaces/',
      prefix: true,
      body: changeBody,
      handle: ({ path, body }) => {
        const userId = accountOf(path, '/changes');
        if (userId === null || !service.state.accounts.has(userId))
          return answers.error(404, 'NOT_FOUND');
        const now = workspaces.options.now().toISOString();
        try {
          const event = workspaces.of(userId).apply(body.command, body.deviceId, now);
          return answers.json(200, {
            sequence: String(event.sequence),
            snapshots: event.snapshots,
          });
        } catch (error) {
          return answers.error(400, error instanceof Error ? error.message : 'VALIDATION_FAILED');
        }
      },
    }),
    route({
      method: 'GET',
      path: '/workspaces/',
      prefix: true,
      handle: ({ path }) => {
        const userId = accountOf(path, '');
        if (userId === null || !service.state.accounts.has(userId))
          return answers.error(404, 'NOT_FOUND');
        const workspace = workspaces.of(userId);
        return answers.json(200, {
          head: String(workspace.head),
          projection: workspace.projection,
          // Operation id -> how many push requests carried it, resends included.
          received: Object.fromEntries(workspace.pushCounts),
        });
      },
    }),
  ];
}
