// Sign-in: password and browser sign-in against a scripted service, the attempt numbers that
// let only the newest attempt store a session, the callback checks and sign-out.

import { describe, expect, it } from 'vitest';
import { DesktopAuth, PKCE_KEY, SESSION_KEY, pkceChallenge, type AuthRequest } from './auth';
import type { AuthResponse } from './bridge';
import type { TextStorage } from './vault';

const USER_ID = '0190a000-0000-7000-8000-ffffffffffff';
const OPEN_ID = '0190a000-0000-7000-8000-000000000001';
const TOKEN = 'T'.repeat(43);
const CODE = 'C'.repeat(43);

class MemoryStorage implements TextStorage {
  items = new Map<string, string>();
  async getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  async setItem(key: string, value: string) {
    this.items.set(key, value);
  }
  async removeItem(key: string) {
    this.items.delete(key);
  }
}

interface Script {
  login?: AuthResponse;
  me?: AuthResponse;
  access?: AuthResponse;
  start?: AuthResponse;
  exchange?: AuthResponse;
  afterLogout?: AuthResponse;
}

function scripted(script: Script = {}) {
  const calls: { path: string; method: string; token: string | null; body: unknown }[] = [];
  let loggedOut = false;
  const request: AuthRequest = async (path, method, token, body) => {
    calls.push({ path, method, token, body });
    switch (`${method} ${path}`) {
      case 'POST /api/auth/login':
        return script.login ?? { status: 200, body: { token: TOKEN }, loopback: false };
      case 'GET /api/auth/me':
        if (loggedOut) return script.afterLogout ?? { status: 401, body: null, loopback: false };
        return (
          script.me ?? {
            status: 200,
            body: { user: { id: USER_ID, email: 'ada@talvor.example' } },
            loopback: false,
          }
        );
      case 'GET /api/auth/access':
        return (
          script.access ?? {
            status: 200,
            body: { code: 'ACCESS_APPROVED', user: { userId: USER_ID } },
            loopback: false,
          }
        );
      case 'POST /api/auth/logout':
        loggedOut = true;
        return { status: 200, body: { ok: true }, loopback: false };
      case 'HEAD /api/auth/desktop/start':
        return script.start ?? { status: 204, body: null, loopback: true };
      case 'POST /api/auth/desktop/exchange':
        return script.exchange ?? { status: 200, body: { token: TOKEN }, loopback: false };
      default:
        return { status: 404, body: null, loopback: false };
    }
  };
  return { request, calls };
}

function makeAuth(script: Script = {}, clock = { now: 1_000_000 }) {
  const storage = new MemoryStorage();
  const service = scripted(script);
  const handoff = {
    begun: [] as string[],
    cancelled: 0,
    async begin(state: string) {
      this.begun.push(state);
      return 'http://127.0.0.1:4567/auth/callback';
    },
    async cancel() {
      this.cancelled += 1;
    },
  };
  let seed = 0;
  const auth = new DesktopAuth(storage, service.request, handoff, {
    now: () => clock.now,
    randomBytes: (count) => new Uint8Array(count).fill(++seed),
  });
  return { auth, storage, service, handoff, clock };
}

const failure = async (promise: Promise<unknown>) =>
  promise.then(
    () => 'OK',
    (error: Error) => error.message,
  );

describe('password sign-in', () => {
  it('stores the session of an approved user', async () => {
    const { auth, storage } = makeAuth();
    expect(await auth.password('ada@talvor.example', 'pw', null)).toEqual({
      userId: USER_ID,
      email: 'ada@talvor.example',
    });
    expect(JSON.parse(storage.items.get(SESSION_KEY)!)).toEqual({
      userId: USER_ID,
      email: 'ada@talvor.example',
      token: TOKEN,
    });
    expect(await auth.token(USER_ID)).toBe(TOKEN);
    expect(await failure(auth.token('0190a000-0000-7000-8000-000000000001'))).toBe('AUTH_REQUIRED');
  });

  it('passes on a keyring that refuses the session, and logs the unheld token out', async () => {
    const { auth, storage, service } = makeAuth();
    // Locked, its unlock prompt cancelled, or none set up: the desktop side answers the code.
    storage.setItem = () => Promise.reject('VAULT_UNAVAILABLE');
    await expect(auth.password('ada@talvor.example', 'pw', null)).rejects.toBe('VAULT_UNAVAILABLE');
    expect(service.calls.map((call) => `${call.method} ${call.path}`)).toContain(
      'POST /api/auth/logout',
    );
  });

  it.each([
    [
      { status: 401, body: { code: 'INVALID_CREDENTIALS' }, loopback: false },
      'INVALID_CREDENTIALS',
    ],
    [{ status: 400, body: { code: 'PASSWORD_NOT_SET' }, loopback: false }, 'PASSWORD_NOT_SET'],
    [{ status: 403, body: { code: 'ACCOUNT_SUSPENDED' }, loopback: false }, 'ACCOUNT_SUSPENDED'],
    [{ status: 500, body: { code: 'SOMETHING' }, loopback: false }, 'AUTH_UNAVAILABLE'],
    [{ status: 200, body: {}, loopback: false }, 'AUTH_UNAVAILABLE'],
  ])('maps a refused login to its code (%#)', async (login, code) => {
    const { auth, storage } = makeAuth({ login });
    expect(await failure(auth.password('a@b', 'x', null))).toBe(code);
    expect(storage.items.size).toBe(0);
  });

  it.each([
    [
      'access not approved',
      { access: { status: 200, body: { code: 'PENDING' }, loopback: false } },
      'AUTH_REQUIRED',
    ],
    [
      'a 403 access check',
      { access: { status: 403, body: null, loopback: false } },
      'APPROVAL_REQUIRED',
    ],
    [
      'an invalid user',
      { me: { status: 200, body: { user: { id: 'x', email: 'a@b' } }, loopback: false } },
      'AUTH_REQUIRED',
    ],
    [
      'an email without at sign',
      { me: { status: 200, body: { user: { id: USER_ID, email: 'ab' } }, loopback: false } },
      'AUTH_REQUIRED',
    ],
  ])('logs the token out again after %s', async (_name, script, code) => {
    const { auth, storage, service } = makeAuth(script as Script);
    expect(await failure(auth.password('a@b', 'x', null))).toBe(code);
    expect(storage.items.has(SESSION_KEY)).toBe(false);
    expect(service.calls.at(-1)).toMatchObject({ path: '/api/auth/logout', token: TOKEN });
  });

  it('refuses another user than the open account', async () => {
    const { auth, storage } = makeAuth();
    expect(await failure(auth.password('a@b', 'x', '0190a000-0000-7000-8000-000000000001'))).toBe(
      'ACCOUNT_MISMATCH',
    );
    expect(storage.items.has(SESSION_KEY)).toBe(false);
  });

  it("keeps the open account's refused session when another account signs in", async () => {
    const { auth, storage, service } = makeAuth();
    const own = JSON.stringify({ userId: OPEN_ID, email: 'ann@b', token: 'refused' });
    storage.items.set(SESSION_KEY, own);
    expect(await failure(auth.password('a@b', 'x', OPEN_ID))).toBe('ACCOUNT_MISMATCH');
    expect(storage.items.get(SESSION_KEY)).toBe(own);
    expect(service.calls.at(-1)).toMatchObject({ path: '/api/auth/logout', token: TOKEN });
  });

  it('lets a newer attempt or a cancel overtake an attempt in flight', async () => {
    const { auth, storage } = makeAuth();
    const first = auth.password('a@b', 'x', null);
    auth.cancel();
    expect(await failure(first)).toBe('AUTH_CANCELLED');
    expect(storage.items.has(SESSION_KEY)).toBe(false);
  });
});

describe('browser sign-in', () => {
  async function started(script: Script = {}) {
    const context = makeAuth(script);
    const address = new URL(await context.auth.browser('https://talvor.example'));
    const record = JSON.parse(context.storage.items.get(PKCE_KEY)!) as {
      verifier: string;
      state: string;
      started: number;
    };
    const callback = (params: Record<string, string>) =>
      `talvor://auth/callback?${new URLSearchParams(params)}`;
    return { ...context, address, record, callback };
  }

  it('opens the start page with a PKCE challenge and the loopback address', async () => {
    const { address, record, handoff } = await started();
    expect(address.origin + address.pathname).toBe('https://talvor.example/api/auth/desktop/start');
    expect(address.searchParams.get('state')).toBe(record.state);
    expect(address.searchParams.get('code_challenge')).toBe(await pkceChallenge(record.verifier));
    expect(address.searchParams.get('redirect_uri')).toBe('http://127.0.0.1:4567/auth/callback');
    expect(handoff.begun).toEqual([record.state]);
    expect(record.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });

  it('accepts a valid callback once and removes the PKCE record', async () => {
    const { auth, storage, record, callback, service } = await started();
    const user = await auth.callback(callback({ code: CODE, state: record.state }), null);
    expect(user.userId).toBe(USER_ID);
    expect(storage.items.has(PKCE_KEY)).toBe(false);
    expect(service.calls.find((call) => call.path === '/api/auth/desktop/exchange')?.body).toEqual({
      code: CODE,
      verifier: record.verifier,
    });
    expect(await failure(auth.callback(callback({ code: CODE, state: record.state }), null))).toBe(
      'AUTH_CALLBACK_INVALID',
    );
  });

  it.each([
    [
      'another state',
      (_state: string) => `talvor://auth/callback?code=${CODE}&state=${'x'.repeat(43)}`,
      0,
    ],
    [
      'an extra parameter',
      (state: string) => `talvor://auth/callback?code=${CODE}&state=${state}&x=1`,
      0,
    ],
    [
      'a doubled code',
      (state: string) => `talvor://auth/callback?code=${CODE}&code=${CODE}&state=${state}`,
      0,
    ],
    ['another host', (state: string) => `talvor://evil/callback?code=${CODE}&state=${state}`, 0],
    ['a fragment', (state: string) => `talvor://auth/callback?code=${CODE}&state=${state}#x`, 0],
    ['a short code', (state: string) => `talvor://auth/callback?code=abc&state=${state}`, 0],
    [
      'a late arrival',
      (state: string) => `talvor://auth/callback?code=${CODE}&state=${state}`,
      600_001,
    ],
  ])('refuses a callback with %s and keeps the record', async (_name, build, delay) => {
    const { auth, storage, record, clock } = await started();
    clock.now += delay;
    expect(await failure(auth.callback(build(record.state), null))).toBe('AUTH_CALLBACK_INVALID');
    expect(storage.items.has(PKCE_KEY)).toBe(true);
  });

  it('makes the first attempt’s callback fail once a second one started', async () => {
    const { auth, record, callback } = await started();
    await auth.browser('https://talvor.example');
    expect(await failure(auth.callback(callback({ code: CODE, state: record.state }), null))).toBe(
      'AUTH_CALLBACK_INVALID',
    );
  });

  it('needs a service that offers the loopback sign-in', async () => {
    const { auth } = makeAuth({ start: { status: 204, body: null, loopback: false } });
    expect(await failure(auth.browser('https://talvor.example'))).toBe('SERVER_UPGRADE_REQUIRED');
  });

  it('passes an exchange refusal on and cancels the hand-off with the record', async () => {
    const refused = await started({
      exchange: { status: 403, body: { code: 'APPROVAL_REQUIRED' }, loopback: false },
    });
    expect(
      await failure(
        refused.auth.callback(refused.callback({ code: CODE, state: refused.record.state }), null),
      ),
    ).toBe('APPROVAL_REQUIRED');
    const { auth, storage, handoff } = await started();
    await auth.cancelBrowser();
    expect(storage.items.has(PKCE_KEY)).toBe(false);
    expect(handoff.cancelled).toBe(1);
  });
});

describe('sign-out', () => {
  it('answers true only when the service confirms the end of the session', async () => {
    const confirmed = makeAuth();
    await confirmed.auth.password('a@b', 'x', null);
    expect(await confirmed.auth.clear(USER_ID)).toBe(true);
    expect(confirmed.storage.items.size).toBe(0);

    const stillValid = makeAuth({
      afterLogout: {
        status: 200,
        body: { user: { id: USER_ID, email: 'a@b' } },
        loopback: false,
      },
    });
    await stillValid.auth.password('a@b', 'x', null);
    expect(await stillValid.auth.clear(USER_ID)).toBe(false);

    const none = makeAuth();
    expect(await none.auth.clear(USER_ID)).toBe(false);
  });
});

describe('session token reads', () => {
  // A keyring whose reads wait until the test lets them through, counting them.
  async function heldKeyring() {
    const made = makeAuth();
    await made.auth.password('a@b', 'x', null);
    const { storage } = made;
    const read = storage.getItem.bind(storage);
    const held: (() => void)[] = [];
    let reads = 0;
    storage.getItem = (key) => {
      reads += 1;
      return new Promise((resolve) => held.push(() => resolve(read(key))));
    };
    const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
    const release = async () => {
      await tick();
      while (held.length > 0) {
        held.shift()!();
        await tick();
      }
    };
    return { ...made, reads: () => reads, release };
  }

  it('shares a read under way, and only with nothing queued behind it', async () => {
    const { auth, reads, release } = await heldKeyring();
    const running = auth.token(USER_ID);
    await Promise.resolve();
    // Reads asked for while the first one runs take its answer.
    expect(auth.token(USER_ID)).toBe(running);
    expect(auth.token(USER_ID)).toBe(running);
    // Another account's read, and any read queued after a sign-out, read on their own.
    const other = failure(auth.token(OPEN_ID));
    const afterOther = auth.token(USER_ID);
    const cleared = auth.clear(USER_ID);
    const afterClear = failure(auth.token(USER_ID));
    await release();
    expect(await running).toBe(TOKEN);
    expect(await other).toBe('AUTH_REQUIRED');
    expect(await afterOther).toBe(TOKEN);
    expect(await cleared).toBe(true);
    expect(await afterClear).toBe('AUTH_REQUIRED');
    // running, other, afterOther, the sign-out's own read, afterClear
    expect(reads()).toBe(5);
  });

  it('reads again once the shared read has settled, and shares its failure only while under way', async () => {
    const { auth, storage, reads, release } = await heldKeyring();
    const first = auth.token(USER_ID);
    await release();
    expect(await first).toBe(TOKEN);
    const second = auth.token(USER_ID);
    expect(second).not.toBe(first);
    await release();
    expect(await second).toBe(TOKEN);
    expect(reads()).toBe(2);

    storage.getItem = () => Promise.reject(new Error('VAULT_UNAVAILABLE'));
    const refused = auth.token(USER_ID);
    const alongside = auth.token(USER_ID);
    expect(alongside).toBe(refused);
    expect(await failure(refused)).toBe('VAULT_UNAVAILABLE');
    storage.getItem = async () => JSON.stringify({ userId: USER_ID, token: TOKEN });
    expect(await auth.token(USER_ID)).toBe(TOKEN);
  });
});
