// The fake web service as the specs use it: started on the port the test build talks to, with
// its test controls on a free port, so that a spec can stop and start it keeping its memory,
// make it forget every session and workspace, stall its answers, write a change as another
// device, make a task's next push meet a conflict and read what an account's workspace received.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceFolder = path.join(here, '..', '..', '..', 'tools', 'fake-service');

// The seeded accounts of the fake service.
export const ADA = {
  id: '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01',
  email: 'ada@talvor.example',
  password: 'correct horse battery staple',
};
export const GRACE = {
  id: '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e02',
  email: 'grace@talvor.example',
};

export class FakeService {
  constructor(child, origin, controls) {
    this.child = child;
    this.origin = origin;
    this.controls = controls;
  }

  // Starts the service on `port`; `browserAccount` is the email its browser page signs in as.
  static start(port, { browserAccount } = {}) {
    const args = ['start', '--silent', '--', '--port', String(port), '--control-port', '0'];
    if (browserAccount) args.push('--browser-account', browserAccount);
    return new Promise((resolve, reject) => {
      const child = spawn('npm', args, {
        cwd: serviceFolder,
        stdio: ['ignore', 'pipe', 'pipe'],
        detached: true,
      });
      // Whatever ends the suite, the service does not outlive it.
      const orphaned = () => stop(child);
      process.once('exit', orphaned);
      child.once('exit', () => process.off('exit', orphaned));
      let output = '';
      const timer = setTimeout(() => {
        stop(child);
        reject(new Error(`fake service did not start: ${output}`));
      }, 30000);
      const seen = (chunk) => {
        output += chunk;
        const listening = /fake-service listening on (http:\S+)/.exec(output);
        const controls = /fake-service controls on (http:\S+)/.exec(output);
        if (listening && controls) {
          clearTimeout(timer);
          resolve(new FakeService(child, listening[1], controls[1]));
        }
      };
      child.stdout.on('data', seen);
      child.stderr.on('data', seen);
      child.on('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`fake service exited (${code}): ${output}`));
      });
    });
  }

  async control(method, route, body) {
    const response = await fetch(`${this.controls}${route}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${answer.code}`);
    return answer;
  }

  // Closes the service's port and cuts its connections; its memory stays.
  pause() {
    return this.control('POST', '/service/stop');
  }

  resume() {
    return this.control('POST', '/service/start');
  }

  // Forgets every session and workspace, as a service that came back without its store: the
  // accounts remain, so signing in works, but the feed starts again from nothing.
  reset() {
    return this.control('POST', '/service/reset');
  }

  // Keeps accepting connections but answers nothing, as a hung server or proxy does, until
  // `unstall`; requests whose clients are still waiting then get their answers.
  stall() {
    return this.control('POST', '/service/stall');
  }

  unstall() {
    return this.control('POST', '/service/unstall');
  }

  // How many requests wait for the stall to end.
  async stalledRequests() {
    return (await this.control('GET', '/service/stall')).waiting;
  }

  // Applies a workspace command for the account as made on the device `deviceId`.
  change(userId, deviceId, command) {
    return this.control('POST', `/workspaces/${userId}/changes`, {
      deviceId,
      command,
    });
  }

  // Makes the next push that writes the task come back rejected with "SYNC_CONFLICT" and the task
  // as another device left it: `synced` is {title} (renamed) or {deleted: true}. That change is
  // made when the push arrives. With the service's task conflict policy the app re-queues a
  // rejected change once by itself; `pushes: 2` rejects that resend too, so the review shows.
  rejectNextPush(userId, taskId, synced, { pushes = 1 } = {}) {
    return this.control('POST', '/sync/conflicts', { userId, taskId, ...synced, pushes });
  }

  // Fills the account's workspace with hostile data (markup, unsafe links, texts at their limits,
  // tricky Unicode) and answers the ids of what it wrote, by kind, and of the stored conversation.
  seedHostile(userId) {
    return this.control('POST', `/hostile/${userId}`);
  }

  // The account the service's browser page signs in as from now on.
  browserAccount(email) {
    return this.control('POST', '/browser-account', { email });
  }

  // Ends every session of the account, as an expiry would: the app's stored token is refused.
  revokeSessions(userId) {
    return this.control('POST', `/sessions/revoke/${userId}`);
  }

  // {head, projection, received: operation id -> push requests that carried it}.
  workspace(userId) {
    return this.control('GET', `/workspaces/${userId}`);
  }

  close() {
    stop(this.child);
  }
}

// npm runs the service in a child of its own; the whole process group goes.
function stop(child) {
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}
