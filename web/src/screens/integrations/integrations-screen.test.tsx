// @vitest-environment happy-dom
// The API & MCP screen against a scripted service: the tab keys, the token list with its limit
// and one-time display, revoking, and playground requests through the given fetcher.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceController } from '../../store/workspace-contract';
import { ApiKeysView } from './integrations-screen';

afterEach(cleanup);

const RAW = 'tvr_SECRETSECRETSECRET';

interface Call {
  path: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
}

/** An account service holding token records; other paths answer from `answer`. */
function service(
  count = 0,
  answer: (call: Call) => Response | Promise<Response> = () => Response.json({ ok: true }),
) {
  const records = Array.from({ length: count }, (_, index) => ({
    id: `t${index + 1}`,
    name: `Key ${index + 1}`,
    tokenPrefix: `tvr_k${index + 1}`,
    createdAt: '2026-03-01T10:00:00.000Z',
  }));
  const calls: Call[] = [];
  let refusal: { status: number; body: unknown } | Error | null = null;
  const fetcher = vi.fn(async (path: string, init: RequestInit = {}) => {
    const call: Call = {
      path,
      method: init.method ?? 'GET',
      headers: (init.headers ?? {}) as Record<string, string>,
      body: typeof init.body === 'string' ? init.body : undefined,
    };
    calls.push(call);
    if (path !== '/api/account/tokens') return answer(call);
    if (call.method === 'POST' && refusal) {
      const planned = refusal;
      refusal = null;
      if (planned instanceof Error) throw planned;
      return Response.json(planned.body, { status: planned.status });
    }
    if (call.method === 'GET') return Response.json({ tokens: records });
    const body = JSON.parse(call.body!) as Record<string, unknown>;
    if (body.action === 'delete') {
      records.splice(
        records.findIndex((record) => record.id === body.id),
        1,
      );
      return Response.json({ success: true });
    }
    records.push({
      id: `t${records.length + 10}`,
      name: body.name as string,
      tokenPrefix: RAW.slice(0, 8),
      createdAt: '2026-03-02T10:00:00.000Z',
    });
    return Response.json({ rawToken: RAW });
  });
  const posts = () =>
    calls
      .filter((call) => call.path === '/api/account/tokens' && call.method === 'POST')
      .map((call) => JSON.parse(call.body!) as Record<string, unknown>);
  return {
    fetcher,
    calls,
    posts,
    refuseNext(next: { status: number; body: unknown } | Error) {
      refusal = next;
    },
  };
}

function controller(): WorkspaceController {
  return {
    signIn: () => {},
    signInLabel: 'Sign in',
    apiOrigin: 'https://talvor.example',
    getAuthToken: async () => 'session-token',
  };
}

function show(fake: ReturnType<typeof service>, navigate?: () => Promise<boolean>) {
  return render(
    <ApiKeysView controller={controller()} fetcher={fake.fetcher} navigate={navigate} />,
  );
}

const tab = (name: string) => screen.getByRole('tab', { name });
const openTab = (name: string) => fireEvent.click(tab(name));
const nameField = () => screen.getByPlaceholderText(/Token name/);
const expiryField = () => screen.getByLabelText('Expiration') as HTMLSelectElement;
const generate = () => screen.getByRole('button', { name: /Generate Token/ });

describe('tabs', () => {
  it('moves with arrows (wrapping), Home and End, focus following the one tab in the tab order', () => {
    show(service());
    const names = ['API & MCP setup', 'Access tokens', 'API Playground'];
    const selected = () => names.find((name) => tab(name).getAttribute('aria-selected') === 'true');
    expect(selected()).toBe('API & MCP setup');
    expect(names.map((name) => tab(name).tabIndex)).toEqual([0, -1, -1]);
    expect(screen.getByText('Quick Integration Guides').closest('section')!.hidden).toBe(false);

    const steps: [string, string][] = [
      ['ArrowRight', 'Access tokens'],
      ['End', 'API Playground'],
      ['ArrowRight', 'API & MCP setup'],
      ['ArrowLeft', 'API Playground'],
      ['Home', 'API & MCP setup'],
    ];
    tab('API & MCP setup').focus();
    for (const [key, expected] of steps) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect(selected()).toBe(expected);
      expect(document.activeElement).toBe(tab(expected));
      expect(names.map((name) => tab(name).tabIndex)).toEqual(
        names.map((name) => (name === expected ? 0 : -1)),
      );
    }
    // Only the selected panel is shown.
    expect(document.getElementById('integrations-panel-tokens')!.hidden).toBe(true);
    expect(document.getElementById('integrations-panel-guides')!.hidden).toBe(false);
  });

  it('offers the way back to the dashboard only when navigation is given', () => {
    const navigate = vi.fn(async () => true);
    show(service(), navigate);
    fireEvent.click(screen.getByRole('button', { name: /Back to Dashboard/ }));
    expect(navigate).toHaveBeenCalledWith('dashboard');
    cleanup();
    show(service());
    expect(screen.queryByRole('button', { name: /Back to Dashboard/ })).toBeNull();
  });
});

describe('tokens', () => {
  it('locks the form at three tokens and opens it again after a revoke', async () => {
    const fake = service(3);
    show(fake);
    openTab('Access tokens');
    await screen.findByText('Key 3');
    expect(screen.getByText(/maximum limit of 3 keys/)).toBeTruthy();
    expect(nameField()).toHaveProperty('disabled', true);
    expect(expiryField()).toHaveProperty('disabled', true);
    expect(generate()).toHaveProperty('disabled', true);
    fireEvent.submit(nameField().closest('form')!);
    expect(fake.posts()).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Revoke key: Key 2' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain(
      'Are you sure you want to revoke API key "Key 2"? Any integration using this key will immediately stop working.',
    );
    fireEvent.click(within(dialog).getByRole('button', { name: /Revoke/ }));
    await screen.findByText('API key revoked successfully.');
    expect(fake.posts()).toEqual([{ action: 'delete', id: 't2' }]);
    await waitFor(() => expect(screen.queryByText('Key 2')).toBeNull());
    expect(screen.queryByText(/maximum limit/)).toBeNull();
    expect(nameField()).toHaveProperty('disabled', false);
    fireEvent.change(nameField(), { target: { value: 'CLI' } });
    expect(generate()).toHaveProperty('disabled', false);
  });

  it('shows a new token once, sends the expiry only when chosen, and hands it to the playground', async () => {
    const fake = service();
    const view = show(fake);
    openTab('Access tokens');
    await screen.findByText(/No personal API keys created yet/);
    expect(generate()).toHaveProperty('disabled', true);
    fireEvent.change(nameField(), { target: { value: '   ' } });
    expect(generate()).toHaveProperty('disabled', true);

    fireEvent.change(nameField(), { target: { value: '  CLI Laptop  ' } });
    fireEvent.change(expiryField(), { target: { value: '30' } });
    fireEvent.click(generate());
    await screen.findByText('Save your Secret Token');
    expect(screen.getByTestId('created-token').textContent).toContain(RAW);
    expect(screen.getByText('One-time display')).toBeTruthy();
    expect(screen.getByText(/API key created successfully!/)).toBeTruthy();
    expect(nameField()).toHaveProperty('value', '');
    expect(fake.posts()).toEqual([{ action: 'create', name: 'CLI Laptop', expiresInDays: 30 }]);
    // The record shows only the token's start.
    const record = (await screen.findByText('CLI Laptop')).closest('li')!;
    expect(record.textContent).toContain('tvr_SECR••••');
    expect(record.textContent).not.toContain(RAW);
    expect(fake.calls.every((call) => call.headers.Authorization === 'Bearer session-token')).toBe(
      true,
    );

    fireEvent.change(nameField(), { target: { value: 'Permanent' } });
    fireEvent.change(expiryField(), { target: { value: '0' } });
    fireEvent.click(generate());
    await waitFor(() => expect(fake.posts()).toHaveLength(2));
    expect(fake.posts()[1]).toEqual({ action: 'create', name: 'Permanent' });

    // The playground's token field holds the new token and requests use it.
    openTab('API Playground');
    expect(screen.getByLabelText(/Authorization Token/)).toHaveProperty('value', RAW);
    fireEvent.click(screen.getByRole('button', { name: /Send Request/ }));
    await screen.findByText('HTTP 200');
    expect(fake.calls.find((call) => call.path === '/api/v1/tasks')).toMatchObject({
      path: '/api/v1/tasks',
      headers: { Authorization: `Bearer ${RAW}` },
    });

    // Leaving the screen forgets the secret.
    view.unmount();
    show(fake);
    openTab('Access tokens');
    await screen.findByText('Permanent');
    expect(screen.queryByText('Save your Secret Token')).toBeNull();
    expect(document.body.textContent).not.toContain(RAW);
  });

  it.each([
    [
      'the refusal message',
      { status: 400, body: { code: 'TOKEN_LIMIT', message: 'At most 3 keys.' } },
      'At most 3 keys.',
    ],
    [
      'the fixed text for a refusal without one',
      { status: 500, body: {} },
      'Failed to create API key',
    ],
    [
      'the network text when nothing answers',
      new Error('AUTH_REQUIRED'),
      'Network error while creating API key',
    ],
  ])('shows %s when creating fails', async (_case, refusal, text) => {
    const fake = service();
    show(fake);
    openTab('Access tokens');
    await screen.findByText(/No personal API keys/);
    fake.refuseNext(refusal);
    fireEvent.change(nameField(), { target: { value: 'Bot' } });
    fireEvent.click(generate());
    expect((await screen.findByRole('alert')).textContent).toContain(text);
    expect(screen.queryByText('Save your Secret Token')).toBeNull();
  });
});

describe('playground', () => {
  it('draws a new operation id for each choice and runs the action through the fetcher', async () => {
    const fake = service(0, (call) =>
      Response.json({ success: true, saved: true, echo: JSON.parse(call.body ?? '{}') }),
    );
    show(fake);
    openTab('API Playground');
    const payload = () =>
      JSON.parse((screen.getByLabelText(/Request Payload/) as HTMLTextAreaElement).value);
    fireEvent.click(screen.getByRole('button', { name: 'POST AI Action' }));
    const first = payload();
    fireEvent.click(screen.getByRole('button', { name: 'POST AI Action' }));
    const second = payload();
    expect(first).toMatchObject({ action: 'add', type: 'task', data: { priority: 'high' } });
    expect(second.operationId).not.toBe(first.operationId);
    expect(
      screen.getByRole('button', { name: 'POST AI Action' }).getAttribute('aria-pressed'),
    ).toBe('true');

    fireEvent.click(screen.getByRole('button', { name: /Send Request/ }));
    await screen.findByText('HTTP 200');
    const sent = fake.calls.find((call) => call.path === '/api/v1/actions')!;
    expect(sent).toMatchObject({
      path: '/api/v1/actions',
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer session-token' },
    });
    expect(JSON.parse(sent.body!)).toEqual(second);
    expect(screen.getByText(/"saved": true/)).toBeTruthy();
    expect(screen.getByText('HTTP 200').classList.contains('is-success')).toBe(true);
  });

  it('shows an answer that is not JSON unchanged, and a failure as an error object', async () => {
    let fail = false;
    const fake = service(0, () => {
      if (fail) throw new Error('AUTH_REQUIRED');
      return new Response('<html>bad gateway</html>', { status: 502 });
    });
    show(fake);
    openTab('API Playground');
    fireEvent.click(screen.getByRole('button', { name: 'GET Routines' }));
    expect(screen.queryByLabelText(/Request Payload/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Send Request/ }));
    expect((await screen.findByText('HTTP 502')).classList.contains('is-failure')).toBe(true);
    expect(screen.getByText('<html>bad gateway</html>')).toBeTruthy();
    expect(fake.calls.find((call) => call.path === '/api/v1/routines')).toMatchObject({
      path: '/api/v1/routines',
      method: 'GET',
      body: undefined,
    });

    fail = true;
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: /Send Request/ }));
    });
    await waitFor(() =>
      expect(document.querySelector('.api-playground-output')?.textContent).toBe(
        JSON.stringify({ error: true, message: 'AUTH_REQUIRED' }, null, 2),
      ),
    );
    expect(screen.queryByText(/^HTTP /)).toBeNull();
  });
});

it('writes the guides for the service this desktop talks to', () => {
  show(service());
  const code = [...document.querySelectorAll('.integration-code')].map((node) => node.textContent);
  expect(code[0]).toBe(
    [
      'curl -X POST https://talvor.example/api/v1/tasks \\',
      '  -H "Authorization: Bearer tvr_your_token_here" \\',
      '  -H "Content-Type: application/json" \\',
      `  -d '{"title": "Review deployment", "priority": "high", "operationId": "019ce600-0000-7000-8000-000000000001"}'`,
    ].join('\n'),
  );
  expect(code[1]).toContain('"https://talvor.example/api/v1/tasks"');
  expect(JSON.parse(code[2]!).mcpServers.talvor.env).toEqual({
    TALVOR_API_URL: 'https://talvor.example',
    TALVOR_API_TOKEN: 'tvr_your_token_here',
  });
});
