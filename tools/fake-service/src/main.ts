// Command line of the fake web service: node --import tsx src/main.ts --port N
// [--browser-account EMAIL] [--control-port M] [--state-file PATH]. Listens on 127.0.0.1 only and
// prints its address once ready; with --control-port it also serves the test controls there;
// with --state-file it starts from the state kept there and keeps every change in it.
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';

import { controlRoutes, serviceListener } from './controls.ts';
import { createHandler } from './router.ts';
import { StateFileError, StateKeeper } from './persistence.ts';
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

let keeper: StateKeeper | null = null;
const saved = () => keeper?.save() ?? Promise.resolve();
const service = createFakeService(
  new ServiceState(undefined, values['browser-account']),
  undefined,
  saved,
);
const { server } = service;
const servers = [server];

if (values['state-file'] !== undefined) {
  try {
    keeper = await StateKeeper.open(values['state-file'], service);
  } catch (error) {
    // A state file that cannot be used is never replaced: the service does not start.
    const reason = error instanceof Error ? error.message : String(error);
    console.error(
      error instanceof StateFileError
        ? `fake-service: ${reason}`
        : `fake-service: cannot keep its state in ${values['state-file']}: ${reason}`,
    );
    process.exit(1);
  }
  console.log(`fake-service keeps its state in ${keeper.file}`);
}

server.listen(port, '127.0.0.1', () => {
  const address = server.address();
  const bound = typeof address === 'object' && address !== null ? address.port : port;
  if (controlPort !== undefined) {
    const listener = serviceListener(server, bound);
    const handle = createHandler(controlRoutes(service, listener), saved);
    const controls = createServer((req, res) => void handle(req, res));
    servers.push(controls);
    controls.listen(controlPort, '127.0.0.1', () => {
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
