// Assembles the fake web service: its state and every route it answers.
import { createServer, type Server } from 'node:http';

import { adminRoutes } from './admin.ts';
import { apiV1Routes } from './api-v1.ts';
import { assistantRoutes } from './assistant.ts';
import { authRoutes } from './auth.ts';
import { contentFileRoutes } from './content-files.ts';
import { echoRoutes } from './echo.ts';
import { passwordRoutes } from './password.ts';
import { createHandler, type Route } from './router.ts';
import { StallGate } from './stall.ts';
import { ServiceState } from './state.ts';
import { WorkspaceState, workspaceRoutes } from './workspace.ts';

export interface FakeService {
  server: Server;
  state: ServiceState;
  workspaces: WorkspaceState;
  /** Holds every answer of the service while stalled (a test control). */
  stall: StallGate;
}

/**
 * A fake service on a fresh seed. `afterChange` runs after every request that may change the
 * state, before its answer (a state file's save); without it the state lives in memory only.
 * `more` are routes of the service's own, such as what tells it apart on its port.
 */
export function createFakeService(
  state = new ServiceState(),
  workspaces = new WorkspaceState(),
  afterChange?: () => Promise<void>,
  more: Route<unknown>[] = [],
): FakeService {
  const handler = createHandler(
    [
      ...authRoutes(state),
      ...adminRoutes(state),
      ...passwordRoutes(state),
      ...workspaceRoutes(state, workspaces),
      ...apiV1Routes(state, workspaces),
      ...contentFileRoutes(state, workspaces),
      ...assistantRoutes(state, workspaces),
      ...echoRoutes(),
      ...more,
    ],
    afterChange,
  );
  const stall = new StallGate();
  const server = createServer(stall.wrap((req, res) => void handler(req, res)));
  return { server, state, workspaces, stall };
}
