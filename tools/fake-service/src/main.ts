// Command line of the fake web service: node --import tsx src/main.ts --port N
// [--browser-account EMAIL] [--control-port M] [--state-file PATH]. Listens on 127.0.0.1 only and
// prints its address once ready; with --control-port it also serves the test controls there;
// with --state-file it starts from the state kept there and keeps every change in it.
// A start that fails says why in one line and ends with 1 (a state file it cannot use, a port in
// use), 2 (its command line) or 3 (another fake service keeps the state file: it was not read).
import { createServer, type Server } from 'node:http';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { controlRoutes, serviceListener } from './controls.ts';
import { createHandler } from './router.ts';
import type { FileLock } from './file-lock.ts';
import { identityRoutes } from './identity.ts';
import { StateFileError, StateFileHeld, StateKeeper, claimStateFile } from './persistence.ts';
import { createFakeService } from './server.ts';
import { ServiceState } from './state.ts';

const usage =
  'usage: fake-service --port N [--browser-account EMAIL] [--control-port M] [--state-file PATH]   (0 picks a free port)';

const { values } = parseArgs({
  options: {
    port: { type: 'string' },
    'browser-account': { type: 'string' },
    'control-port': { type: 'string' },
    'state-file': { type: 'string' },
  },
});

function portOf(text: string | undefined): number | null {
  const port = Number(text ?? '');
  return text !== undefined && Number.isInteger(port) && port >= 0 && port <= 65535 ? port : null;
}

const port = portOf(values.port);
const controlPort =
  values['control-port'] === undefined ? undefined : portOf(values['control-port']);
if (port === null || controlPort === null) {
  console.error(usage);
  process.exit(2);
}

// The state file's lock comes first: a second service on the same file stops before it reads
// or writes anything, and before the seed accounts' digests take their time.
const stateFile = values['state-file'];
function cannotKeep(error: unknown): never {
  // A state file that cannot be used is never replaced: the service does not start.
  const reason = error instanceof Error ? error.message : String(error);
  console.error(
    error instanceof StateFileError
      ? `fake-service: ${reason}`
      : `fake-service: cannot keep its state in ${stateFile}: ${reason}`,
  );
  process.exit(error instanceof StateFileHeld ? 3 : 1);
}
let claim: FileLock | null = null;
try {
  claim = stateFile === undefined ? null : claimStateFile(path.resolve(stateFile));
} catch (error) {
  cannotKeep(error);
}

let keeper: StateKeeper | null = null;
const saved = () => keeper?.save() ?? Promise.resolve();
const service = createFakeService(
  new ServiceState(undefined, values['browser-account']),
  undefined,
  saved,
  identityRoutes(stateFile ?? null),
);
const { server } = service;
const servers = [server];

if (stateFile !== undefined && claim !== null) {
  try {
    keeper = await StateKeeper.open(stateFile, service, claim);
  } catch (error) {
    cannotKeep(error);
  }
  console.log(`fake-service keeps its state in ${keeper.file}`);
}

// A port it cannot listen on ends the start with one line rather than Node's stack trace.
function listen(each: Server, wanted: number, ready: () => void): void {
  const fail = (error: NodeJS.ErrnoException) => {
    console.error(
      error.code === 'EADDRINUSE'
        ? `fake-service: port ${wanted} on 127.0.0.1 is in use by another program`
        : `fake-service: cannot listen on 127.0.0.1:${wanted}: ${error.message}`,
    );
    process.exit(1);
  };
  each.once('error', fail);
  each.listen(wanted, '127.0.0.1', () => {
    each.off('error', fail);
    ready();
  });
}

listen(server, port, () => {
  const address = server.address();
  const bound = typeof address === 'object' && address !== null ? address.port : port;
  if (controlPort !== undefined) {
    const listener = serviceListener(server, bound);
    const handle = createHandler(controlRoutes(service, listener), saved);
    const controls = createServer((req, res) => void handle(req, res));
    servers.push(controls);
    listen(controls, controlPort, () => {
      const controlAddress = controls.address();
      const controlBound =
        typeof controlAddress === 'object' && controlAddress !== null
          ? controlAddress.port
          : controlPort;
      console.log(`fake-service controls on http://127.0.0.1:${controlBound}`);
      console.log(`fake-service listening on http://127.0.0.1:${bound}`);
    });
  } else {
    console.log(`fake-service listening on http://127.0.0.1:${bound}`);
  }
});

// Ends once every server closed and the state, when kept, is on disk.
for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    let open = servers.length;
    for (const each of servers) {
      each.close(() => {
        open -= 1;
        if (open > 0) return;
        saved().then(
          () => process.exit(0),
          (error: unknown) => {
            console.error(
              'fake-service: could not save its state:',
              error instanceof Error ? error.message : error,
            );
            process.exit(1);
          },
        );
      });
      each.closeAllConnections();
    }
  });
}
