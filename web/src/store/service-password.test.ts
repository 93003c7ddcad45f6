// The fake web service's password endpoint over loopback HTTP: the status per account, a change
// with its checks and error codes, and the test controls that set a status or the next failure.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

// Node-only modules are loaded by name so that the page's type program stays free of them.
type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const load = (name: string): Promise<Loose> => import(/* @vite-ignore */ name);
const serviceModule = (file: string) =>
  load(new URL(`../../../tools/fake-service/src/${file}`, import.meta.url).href);

const ADA = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01';
const GRACE = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e02';
const ADA_PASSWORD = 'correct horse battery staple';
const NEW_PASSWORD = 'Harbour-Lights-42';

let service: Loose;
let controls: Loose;
let origin = '';
let controlOrigin = '';

const listen = async (server: Loose) => {
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return `http://127.0.0.1:${server.address().port}`;
};
const close = async (server: Loose) => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
};

beforeEach(async () => {
  const { createFakeService } = await serviceModule('server.ts');
  const { controlRoutes, serviceListener } = await serviceModule('controls.ts');
  const { createHandler } = await serviceModule('router.ts');
  const { createServer } = await load('node:http');
  service = createFakeService();
  const handler = createHandler(controlRoutes(service, serviceListener(service.server, 0)));
  controls = createServer((req: unknown, res: unknown) => void handler(req, res));
  origin = await listen(service.server);
  controlOrigin = await listen(controls);
});

afterEach(async () => {
  await close(service.server);
  await close(controls);
});

async function call(userId: string | null, method: string, body?: unknown) {
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  if (userId) {
    headers.authorization = `Bearer ${service.state.issueToken(service.state.accounts.get(userId))}`;
  }
  const response = await fetch(`${origin}/api/account/password`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

async function control(route: string, body: unknown) {
  const response = await fetch(`${controlOrigin}${route}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

const change = (fields: Record<string, string> = {}) => ({
  password: NEW_PASSWORD,
  confirmation: NEW_PASSWORD,
  ...fields,
});

describe('the password status', () => {
  it('follows whether the account has a password, and needs a signed-in caller', async () => {
    expect(await call(ADA, 'GET')).toEqual({
      status: 200,
      body: { hasPassword: true, canSetPassword: true, verificationRequired: false },
    });
    expect((await call(GRACE, 'GET')).body.hasPassword).toBe(false);
    expect(await call(null, 'GET')).toEqual({ status: 401, body: { code: 'AUTH_REQUIRED' } });
  });

  it('is set by the control, which refuses unknown flags and accounts', async () => {
    expect(
      (
        await control('/password/status', {
          userId: ADA,
          hasPassword: false,
          verificationRequired: true,
        })
      ).body,
    ).toEqual({ hasPassword: false, canSetPassword: true, verificationRequired: true });
    expect((await control('/password/status', { userId: ADA, admin: true })).status).toBe(400);
    expect((await control('/password/status', { userId: 'nobody' })).status).toBe(404);
    expect(await call(ADA, 'POST', change())).toEqual({
      status: 403,
      body: { code: 'REAUTHENTICATION_REQUIRED' },
    });
  });
});

describe('a password change', () => {
  it('replaces the password, after which sign-in takes only the new one', async () => {
    expect(await call(ADA, 'POST', change({ currentPassword: ADA_PASSWORD }))).toEqual({
      status: 200,
      body: { success: true },
    });
    const signIn = (password: string) =>
      fetch(`${origin}/api/auth/login`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: 'ada@talvor.example', password }),
      }).then((response) => response.status);
    expect(await signIn(NEW_PASSWORD)).toBe(200);
    expect(await signIn(ADA_PASSWORD)).toBe(401);
    // An account without a password sets one without a current password.
    expect((await call(GRACE, 'POST', change())).status).toBe(200);
    expect((await call(GRACE, 'GET')).body.hasPassword).toBe(true);
  });

  it.each([
    ['a weak password', change({ password: 'abcdefgh1234', confirmation: 'abcdefgh1234' })],
    ['a confirmation that differs', change({ confirmation: `${NEW_PASSWORD}x` })],
    ['no current password where one is set', change()],
    [
      'more than 72 bytes',
      change({ password: `Aa1!${'é'.repeat(35)}`, confirmation: `Aa1!${'é'.repeat(35)}` }),
    ],
  ])('refuses %s with VALIDATION_FAILED', async (_case, body) => {
    expect(await call(ADA, 'POST', body)).toEqual({
      status: 400,
      body: { code: 'VALIDATION_FAILED' },
    });
  });

  it('counts wrong current passwords and then refuses even the right one for a while', async () => {
    const wrong = change({ currentPassword: 'not it' });
    for (let attempt = 0; attempt < 5; attempt += 1) {
      expect((await call(ADA, 'POST', wrong)).body).toEqual({ code: 'CURRENT_PASSWORD_INCORRECT' });
    }
    expect(await call(ADA, 'POST', change({ currentPassword: ADA_PASSWORD }))).toEqual({
      status: 429,
      body: { code: 'TOO_MANY_ATTEMPTS' },
    });
  });

  it('answers a planned failure once, for its method only', async () => {
    expect((await control('/password/next-error', { code: 'NOT_AVAILABLE' })).status).toBe(200);
    expect((await call(ADA, 'GET')).status).toBe(200);
    expect(await call(ADA, 'POST', change({ currentPassword: ADA_PASSWORD }))).toEqual({
      status: 503,
      body: { code: 'NOT_AVAILABLE' },
    });
    await control('/password/next-error', { code: 'NOT_FOUND', status: 404, method: 'GET' });
    expect(await call(ADA, 'GET')).toEqual({ status: 404, body: { code: 'NOT_FOUND' } });
    expect((await call(ADA, 'GET')).status).toBe(200);
    expect((await control('/password/next-error', { code: 'lower case' })).status).toBe(400);
  });
});
