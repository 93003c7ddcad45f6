// The fake web service's public task and routine API over loopback HTTP: who may call it, and
// that what it creates reaches devices through the sync feed.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SYNC_PROTOCOL_VERSION } from '../model';

// Node-only modules are loaded by name so that the page's type program stays free of them.
type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const load = (name: string): Promise<Loose> => import(/* @vite-ignore */ name);

const ADA = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01';
const GRACE = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e02';
const OPERATION = '019ce600-0000-7000-8000-000000000001';

let service: Loose;
let origin = '';
let session = '';

beforeEach(async () => {
  const { createFakeService } = await load(
    new URL('../../../tools/fake-service/src/server.ts', import.meta.url).href,
  );
  service = createFakeService();
  await new Promise<void>((resolve) => service.server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${service.server.address().port}`;
  session = service.state.issueToken(service.state.accounts.get(ADA));
});

afterEach(async () => {
  service.server.closeAllConnections();
  await new Promise((resolve) => service.server.close(resolve));
});

async function call(
  method: string,
  path: string,
  headers: Record<string, string>,
  body?: unknown,
): Promise<{ status: number; body: Loose }> {
  const response = await fetch(`${origin}${path}`, {
    method,
    headers: { 'content-type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

const sessionHeaders = () => ({ authorization: `Bearer ${session}`, 'x-talvor-account': ADA });

async function newAccessToken(expiresInDays?: number): Promise<string> {
  const created = await call('POST', '/api/account/tokens', sessionHeaders(), {
    action: 'create',
    name: 'CLI',
    ...(expiresInDays === undefined ? {} : { expiresInDays }),
  });
  expect(created.status).toBe(200);
  return created.body.rawToken as string;
}

async function pull(): Promise<Loose[]> {
  const answer = await call('POST', '/api/sync/pull', sessionHeaders(), {
    protocolVersion: SYNC_PROTOCOL_VERSION,
    cursor: '0',
    limit: 100,
  });
  expect(answer.status).toBe(200);
  return (answer.body.events as Loose[]).flatMap((event) => event.snapshots as Loose[]);
}

describe('who may call', () => {
  it('answers a session token with its account header and an access token alone', async () => {
    const raw = await newAccessToken();
    expect(raw).toMatch(/^tvr_/);
    expect((await call('GET', '/api/v1/tasks', sessionHeaders())).status).toBe(200);
    const scripted = await call('GET', '/api/v1/routines', { authorization: `Bearer ${raw}` });
    expect(scripted).toEqual({ status: 200, body: { success: true, data: [] } });
    // Using a token is recorded on its record.
    const listed = await call('GET', '/api/account/tokens', sessionHeaders());
    expect(listed.body.tokens[0].lastUsedAt).toEqual(expect.any(String));
    expect(JSON.stringify(listed.body)).not.toContain(raw);
  });

  it.each([
    ['no token', {}],
    ['an unknown session token', { authorization: 'Bearer nope', 'x-talvor-account': ADA }],
    ['an unknown access token', { authorization: 'Bearer tvr_unknown' }],
    ['a basic credential', { authorization: 'Basic YWRhOnB3' }],
  ])('refuses %s with 401', async (_case, headers) => {
    expect((await call('GET', '/api/v1/tasks', headers as Record<string, string>)).status).toBe(
      401,
    );
    expect(
      (await call('POST', '/api/v1/tasks', headers as Record<string, string>, { title: 'x' }))
        .status,
    ).toBe(401);
  });

  it('refuses a revoked or expired access token and one sent for another account', async () => {
    const revoked = await newAccessToken();
    const id = (await call('GET', '/api/account/tokens', sessionHeaders())).body.tokens[0].id;
    await call('POST', '/api/account/tokens', sessionHeaders(), { action: 'delete', id });
    expect(
      (await call('GET', '/api/v1/tasks', { authorization: `Bearer ${revoked}` })).status,
    ).toBe(401);

    const expiring = await newAccessToken(7);
    const later = Date.now() + 8 * 86_400_000;
    service.workspaces.options.now = () => new Date(later);
    expect(
      (await call('GET', '/api/v1/tasks', { authorization: `Bearer ${expiring}` })).status,
    ).toBe(401);
    service.workspaces.options.now = () => new Date();

    const live = await newAccessToken();
    const other = await call('GET', '/api/v1/tasks', {
      authorization: `Bearer ${live}`,
      'x-talvor-account': GRACE,
    });
    expect(other.status).toBe(403);
  });

  it('keeps the limit of three tokens with a message to show', async () => {
    for (let index = 0; index < 3; index += 1) await newAccessToken();
    const fourth = await call('POST', '/api/account/tokens', sessionHeaders(), {
      action: 'create',
      name: 'Fourth',
    });
    expect(fourth.status).toBe(400);
    expect(fourth.body.message).toEqual(expect.any(String));
  });
});

describe('creating through the API', () => {
  it('creates a task that devices pull, once per operation id', async () => {
    const raw = await newAccessToken();
    const body = { title: 'Review deployment', priority: 'high', operationId: OPERATION };
    const first = await call('POST', '/api/v1/tasks', { authorization: `Bearer ${raw}` }, body);
    expect(first.status).toBe(201);
    expect(first.body.data).toMatchObject({ title: 'Review deployment', priority: 'high' });
    const again = await call('POST', '/api/v1/tasks', sessionHeaders(), body);
    expect(again.body).toEqual(first.body);
    const reused = await call('POST', '/api/v1/tasks', sessionHeaders(), {
      ...body,
      title: 'Other',
    });
    expect(reused.status).toBe(409);

    const pulled = (await pull()).filter((snapshot) => snapshot.entity.id === first.body.data.id);
    expect(pulled.at(-1)?.entity).toMatchObject({ title: 'Review deployment', priority: 'high' });
    const listed = await call('GET', '/api/v1/tasks', sessionHeaders());
    expect(listed.body.data).toHaveLength(1);
  });

  it('creates a routine from its rule, dated in the account zone', async () => {
    service.workspaces.of(ADA).timezone = { timezone: 'Asia/Ho_Chi_Minh', version: 1 };
    service.workspaces.options.now = () => new Date('2026-03-01T20:00:00.000Z');
    const created = await call('POST', '/api/v1/routines', sessionHeaders(), {
      title: 'Morning daily standup review',
      operationId: OPERATION,
      cron: 'FREQ=DAILY;BYHOUR=8;BYMINUTE=30',
      priority: 'medium',
    });
    expect(created.status).toBe(201);
    expect(created.body.data).toMatchObject({
      frequency: 'daily',
      activeFrom: '2026-03-02',
      priority: 'medium',
    });
    const pulled = await pull();
    expect(pulled.map((snapshot) => snapshot.entity.id)).toContain(created.body.data.id);
  });

  it.each([
    ['no title', { priority: 'high' }],
    ['an unknown member', { title: 'x', owner: 'me' }],
    ['a priority outside the list', { title: 'x', priority: 'urgent' }],
    ['an operation id that is not an id', { title: 'x', operationId: 'abc' }],
    ['an empty title', { title: '   ' }],
  ])('refuses a task with %s and changes nothing', async (_case, body) => {
    expect((await call('POST', '/api/v1/tasks', sessionHeaders(), body)).status).toBe(400);
    expect(service.workspaces.of(ADA).feed).toHaveLength(0);
  });

  it('refuses a routine whose rule is not one', async () => {
    const answer = await call('POST', '/api/v1/routines', sessionHeaders(), {
      title: 'x',
      cron: 'FREQ=YEARLY',
    });
    expect(answer.status).toBe(400);
    expect(service.workspaces.of(ADA).feed).toHaveLength(0);
  });
});
