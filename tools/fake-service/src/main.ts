// Command line of the fake web service: node --import tsx src/main.ts --port N
// [--browser-account EMAIL]. Listens on 127.0.0.1 only and prints its address once ready.
import { parseArgs } from 'node:util';

import { createFakeService } from './server.ts';
import { ServiceState } from './state.ts';

const { values } = parseArgs({
  options: {
    port: { type: 'string' },
    'browser-account': { type: 'string' },
  },
});

const port = Number(values.port ?? '');
if (values.port === undefined || !Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(
    'usage: fake-service --port N [--browser-account EMAIL]   (N = 0 picks a free port)',
  );
  process.exit(2);
}

const { server } = createFakeService(new ServiceState(undefined, values['browser-account']));
server.listen(port, '127.0.0.1', () => {
  const address = server.address();
  const bound = typeof address === 'object' && address !== null ? address.port : port;
  console.log(`fake-service listening on http://127.0.0.1:${bound}`);
});

for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  });
}
