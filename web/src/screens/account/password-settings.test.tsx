// @vitest-environment happy-dom
// The sign-in security card against a scripted service: the status summary, setting and changing
// a password, the checks made before sending, every failure text and the verification block.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceController } from '../../store/workspace-contract';
import { PasswordSettings } from './password-settings';

afterEach(() => {
  cleanup();
  window.location.hash = '';
});

const WITH_PASSWORD = { hasPassword: true, canSetPassword: true, verificationRequired: false };
const WITHOUT_PASSWORD = { hasPassword: false, canSetPassword: true, verificationRequired: false };
const GOOD = 'Harbour-Lights-42';

type Reply = { status: number; body: unknown } | Error;
const json = (status: number, body: unknown): Reply => ({ status, body });

/** A fetcher answering GET and POST from queues; the last answer of a queue repeats. */
function service(gets: Reply[], posts: Reply[] = []) {
  const calls: { method: string; headers: Record<string, string>; body: unknown }[] = [];
  const next = (queue: Reply[]) => (queue.length > 1 ? queue.shift()! : queue[0]);
  const fetcher = vi.fn(async (path: string, init: RequestInit = {}) => {
    expect(path).toBe('/api/account/password');
    const method = init.method ?? 'GET';
    calls.push({
      method,
      headers: init.headers as Record<string, string>,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
    });
    const reply = next(method === 'GET' ? gets : posts);
    if (reply instanceof Error) throw reply;
    const text = typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
    return new Response(text, { status: reply.status });
  });
  return { fetcher, calls, posts: () => calls.filter((call) => call.method === 'POST') };
}

function controller(fields: Partial<WorkspaceController> = {}): WorkspaceController {
  return {
    signIn: () => {},
    signInLabel: 'Sign in',
    getAuthToken: async () => 'session-token',
    ...fields,
  };
}

async function show(fake: ReturnType<typeof service>, control = controller()) {
  render(
    <PasswordSettings email="ada@talvor.example" controller={control} fetcher={fake.fetcher} />,
  );
  await act(async () => {});
}

const summary = () => document.querySelector('.account-password-state')?.textContent;
const alertText = () => screen.queryByRole('alert')?.textContent ?? null;
const field = (name: string) => document.querySelector<HTMLInputElement>(`input[name=${name}]`);
const type = (name: string, value: string) => fireEvent.change(field(name)!, { target: { value } });

async function submit(fields: Record<string, string>) {
  for (const [name, value] of Object.entries(fields)) type(name, value);
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: 'Save password' }));
  });
}

describe('the status', () => {
  it('offers to set a password, without a current-password field, when none is set', async () => {
    const fake = service([json(200, WITHOUT_PASSWORD)]);
    await show(fake);
    expect(summary()).toBe('No password set');
    fireEvent.click(screen.getByRole('button', { name: 'Set password' }));
    expect(field('currentPassword')).toBeNull();
    expect(field('password')?.getAttribute('autocomplete')).toBe('new-password');
    expect(fake.calls[0].headers.Authorization).toBe('Bearer session-token');
  });

  it.each([
    ['a 404', json(404, 'Not found'), 'Password settings need a server update.'],
    ['a 405', json(405, { code: 'METHOD_NOT_ALLOWED' }), 'Password settings need a server update.'],
    ['a malformed status', json(200, { hasPassword: 'yes' }), 'Password settings need a server'],
    ['a body that is not JSON', json(500, '<html>'), 'Could not reach password settings.'],
    ['a refused session', json(401, { code: 'AUTH_REQUIRED' }), 'Sign in again to manage'],
    ['a lost connection', new Error('offline'), 'Could not reach password settings.'],
  ])('after %s shows its text and a Retry that loads again', async (_case, reply, text) => {
    const fake = service([reply, json(200, WITH_PASSWORD)]);
    await show(fake);
    expect(summary()).toBe('Password settings unavailable');
    expect(alertText()).toContain(text);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    });
    expect(summary()).toBe('Email and password enabled');
    expect(alertText()).toBeNull();
  });
});

describe('changing the password', () => {
  it('sends the current password with the new one and shows the saved text', async () => {
    const fake = service([json(200, WITH_PASSWORD)], [json(200, { success: true })]);
    await show(fake);
    fireEvent.click(screen.getByRole('button', { name: 'Change password' }));
    fireEvent.click(screen.getByRole('button', { name: 'Show passwords' }));
    expect(field('currentPassword')?.type).toBe('text');
    await submit({ currentPassword: 'old one', password: GOOD, confirmation: GOOD });
    expect(fake.posts()).toEqual([
      {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer session-token' },
        body: { password: GOOD, confirmation: GOOD, currentPassword: 'old one' },
      },
    ]);
    expect(document.querySelector('.account-password-success')?.textContent).toBe(
      'Password saved. You can now sign in with your email and password.',
    );
    expect(field('password')).toBeNull();
    // Opening the form again starts empty and hidden.
    fireEvent.click(screen.getByRole('button', { name: 'Change password' }));
    expect(field('password')?.value).toBe('');
    expect(field('password')?.type).toBe('password');
    expect(document.querySelector('.account-password-success')).toBeNull();
  });

  it.each([
    ['differ by one character', GOOD, `${GOOD.slice(0, -1)}3`, 'The new passwords do not match.'],
    [
      'are twelve letters and digits only',
      'abcdefgh1234',
      'abcdefgh1234',
      'Use at least 12 characters with uppercase, lowercase, a number and a symbol (up to 72 bytes).',
    ],
    ['are over 72 bytes', `Aa1!${'é'.repeat(35)}`, `Aa1!${'é'.repeat(35)}`, 'Use at least 12'],
  ])('sends nothing when the passwords %s', async (_case, password, confirmation, text) => {
    const fake = service([json(200, WITHOUT_PASSWORD)], [json(200, {})]);
    await show(fake);
    fireEvent.click(screen.getByRole('button', { name: 'Set password' }));
    await submit({ password, confirmation });
    expect(alertText()).toContain(text);
    expect(fake.posts()).toEqual([]);
  });

  it.each([
    ['CURRENT_PASSWORD_INCORRECT', 400, 'Your current password is incorrect. Try again.'],
    ['TOO_MANY_ATTEMPTS', 429, 'Too many attempts. Try again in 15 minutes.'],
    ['AUTH_REQUIRED', 401, 'Sign in again to manage your password.'],
    [
      'VALIDATION_FAILED',
      400,
      'Use at least 12 characters with uppercase, lowercase, a number and a symbol (up to 72 bytes).',
    ],
    [
      'NOT_AVAILABLE',
      503,
      'Password settings need a server update. You can continue signing in with Google.',
    ],
    ['REAUTHENTICATION_REQUIRED', 400, 'Verify your Google account, then return here and refresh.'],
    [
      'SOMETHING_ELSE',
      500,
      'Could not reach password settings. Check your connection and try again.',
    ],
  ])('shows the text of %s and keeps the form', async (code, status, text) => {
    const fake = service([json(200, WITH_PASSWORD)], [json(status, { code })]);
    await show(fake);
    fireEvent.click(screen.getByRole('button', { name: 'Change password' }));
    await submit({ currentPassword: 'old one', password: GOOD, confirmation: GOOD });
    expect(alertText()).toBe(text);
    expect(field('password')?.value).toBe(GOOD);
    expect(screen.getByRole('button', { name: 'Save password' })).toBeTruthy();
  });

  it('turns into the verification block on a 403 asking for verification', async () => {
    const reauthenticate = vi.fn(async () => {
      throw new Error('BROWSER_CLOSED');
    });
    const fake = service(
      [json(200, WITHOUT_PASSWORD), json(200, WITHOUT_PASSWORD)],
      [json(403, { code: 'REAUTHENTICATION_REQUIRED' })],
    );
    await show(fake, controller({ reauthenticate }));
    fireEvent.click(screen.getByRole('button', { name: 'Set password' }));
    await submit({ password: GOOD, confirmation: GOOD });
    expect(field('password')).toBeNull();
    expect(document.querySelector('.account-password-verify')?.textContent).toContain(
      'Verify your Google account, then return here and refresh.',
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Verify with Google' }));
    });
    expect(reauthenticate).toHaveBeenCalledOnce();
    expect(alertText()).toBe(
      'Could not reach password settings. Check your connection and try again.',
    );
    // Once verified, refreshing brings the form back.
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Refresh verification' }));
    });
    expect(fake.calls.filter((call) => call.method === 'GET')).toHaveLength(2);
    expect(field('password')).not.toBeNull();
  });

  it('offers no Google verification without the controller to do it', async () => {
    const fake = service([json(200, { ...WITH_PASSWORD, verificationRequired: true })]);
    window.location.hash = '#password';
    await show(fake);
    expect(screen.getByRole('button', { name: 'Refresh verification' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Verify with Google' })).toBeNull();
  });
});
