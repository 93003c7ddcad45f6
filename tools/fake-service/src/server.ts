// Assembles the fake web service: its state and every route it answers.
import { createServer, type Server } from 'node:http';

import { authRoutes } from './auth.ts';
import { echoRoutes } from './echo.ts';
import { createHandler } from './router.ts';
import { ServiceState } from './state.ts';

export interface FakeService {
  server: Server;
  state: ServiceState;
}

export function createFakeService(state = new ServiceState()): FakeService {
  const handler = createHandler([...authRoutes(state), ...echoRoutes()]);
  const server = createServer((req, res) => void handler(req, res));
  return { server, state };
}
