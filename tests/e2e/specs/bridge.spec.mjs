// The sign-in proxy as the page uses it: the test build signs in through the fake web service
// with auth_request, reads the account back with the token, and is refused a wrong password.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { skip } from '../lib/runner.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceFolder = path.join(here, '..', '..', '..', 'tools', 'fake-service');

// Starts the fake service on the port the test build was configured with.
function startService(port) {
  return new Promise((resolve, reject) => {
    const child = spawn('npm', ['start', '--silent', '--', '--port', String(port)], {
      cwd: serviceFolder,
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    let output = '';
    const timer = setTimeout(
      () => reject(new Error(`fake service did not start: ${output}`)),
      30000,
    );
    const seen = (chunk) => {
      output += chunk;
      if (output.includes('fake-service listening')) {
        clearTimeout(timer);
        resolve(child);
      }
    };
    child.stdout.on('data', seen);
    child.stderr.on('data', seen);
    child.on('exit', (code) => reject(new Error(`fake service exited (${code}): ${output}`)));
  });
}

function stopService(child) {
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  const probe = await context.staysRunning(context.app);

  suite.test('bridge: the page signs in through the web service with auth_request', async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    if (!probe.running)
      skip(`talvor ended by itself (${probe.output.split('\n')[0] || 'no output'})`);
    const service = await startService(port);
    try {
      const session = await context.launch(context.app);
      const login = await session.invoke('auth_request', {
        path: '/api/auth/login',
        method: 'POST',
        token: null,
        body: {
          email: 'ada@talvor.example',
          password: 'correct horse battery staple',
        },
      });
      assert.ok(login.ok, JSON.stringify(login));
      assert.equal(login.ok.status, 200);
      const token = login.ok.body.token;
      assert.equal(typeof token, 'string');

      const me = await session.invoke('auth_request', {
        path: '/api/auth/me',
        method: 'GET',
        token,
        body: null,
      });
      assert.equal(me.ok.status, 200);
      assert.equal(me.ok.body.user.email, 'ada@talvor.example');

      const refused = await session.invoke('auth_request', {
        path: '/api/auth/login',
        method: 'POST',
        token: null,
        body: { email: 'ada@talvor.example', password: 'wrong' },
      });
      assert.equal(refused.ok.status, 401);
    } finally {
      stopService(service);
    }
  });
}
