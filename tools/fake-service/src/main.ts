// Command line of the fake web service: node --import tsx src/main.ts --port N
// [--browser-account EMAIL] [--control-port M]. Listens on 127.0.0.1 only and prints its address
// once ready; with --control-port it also serves the test controls there.
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';

import { controlRoutes, serviceListener } from './controls.ts';
import { createHandler } from './router.ts';
import { createFakeService } from './server.ts';
import { ServiceState } from './state.ts';

const usage =
  'usage: fake-service --port N [--browser-account EMAIL] [--control-port M]   (0 picks a free port)';

const { values } = parseArgs({
  options: {
    port: { type: 'string' },
    'browser-account': { type: 'string' },
    'control-port': { type: 'string' },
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

const service = createFakeService(new ServiceState(undefined, values['browser-account']));
const { server } = service;
const servers = [server];

server.listen(port, '127.0.0.1', () => {
  const address = server.address();
  const bound = typeof address === 'object' && address !== null ? address.port : port;
  if (controlPort !== undefined) {
    const listener = serviceListener(server, bound);
    const handle = createHandler(controlRoutes(service, listener));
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

for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    let open = servers.length;
    for (const each of servers) {
      each.close(() => {
        open -= 1;
        if (open === 0) process.exit(0);
      });
      each.closeAllConnections();
    }
  });
}
