// DesktopAuth: password and browser sign-in to the web service, with the session kept in the
// chunked vault. Every attempt is numbered; only the newest one may store a session.

import { auth as authCommands, type AuthResponse } from './bridge';
import { PromiseChain, type TextStorage } from './vault';

export const SESSION_KEY = 'talvor-desktop-native-auth-v1';
export const PKCE_KEY = 'talvor-desktop-native-pkce-v1';
export const CALLBACK_LIFETIME_MS = 600_000;

export interface SignedInUser {
  userId: string;
  email: string;
}

export type AuthRequest = (
  path: string,
  method: string,
  token: string | null,
  body: unknown,
) => Promise<AuthResponse>;

export interface AuthHandoff {
  begin(state: string): Promise<string>;
  cancel(): Promise<unknown>;
}

export interface AuthOptions {
  now?: () => number;
  randomBytes?: (count: number) => Uint8Array;
}

const USER_ID = /^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$/i;
export const TOKEN_FORM = /^[A-Za-z0-9_-]{43}$/;
const LOGIN_CODES = [
  'APPROVAL_REQUIRED',
  'ACCOUNT_SUSPENDED',
  'PASSWORD_NOT_SET',
  'INVALID_CREDENTIALS',
];
const EXCHANGE_CODES = ['APPROVAL_REQUIRED', 'ACCOUNT_SUSPENDED'];

const fail = (code: string): never => {
  throw new Error(code);
};

export function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** The PKCE S256 challenge of a verifier. */
export async function pkceChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

function memberOf(body: unknown, name: string): unknown {
  return body !== null && typeof body === 'object' && !Array.isArray(body)
    ? (body as Record<string, unknown>)[name]
    : undefined;
}

function parseRecord(text: string | null): Record<string, unknown> {
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed !== null && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export const desktopHandoff: AuthHandoff = {
  begin: (state) => authCommands.callbackBegin(state),
  cancel: () => authCommands.callbackCancel(),
};

export class DesktopAuth {
  generation = 0;
  readonly vaultChain = new PromiseChain();
  /** The last session read queued, until it settles. */
  private sharedRead: { userId: string; ticket: number; answer: Promise<string> } | null = null;
  private readonly now: () => number;
  private readonly randomBytes: (count: number) => Uint8Array;

  constructor(
    readonly storage: TextStorage,
    readonly request: AuthRequest = authCommands.request,
    readonly handoff: AuthHandoff | null = desktopHandoff,
    options: AuthOptions = {},
  ) {
    this.now = options.now ?? Date.now;
    this.randomBytes =
      options.randomBytes ?? ((count) => crypto.getRandomValues(new Uint8Array(count)));
  }

  private begin(): number {
    this.generation += 1;
    return this.generation;
  }

  private check(attempt: number): void {
    if (this.generation !== attempt) fail('AUTH_CANCELLED');
  }

  /** Writes a record for an attempt, and takes it back if a newer attempt began meanwhile. */
  private async store(key: string, value: unknown, attempt: number): Promise<void> {
    this.check(attempt);
    await this.storage.setItem(key, JSON.stringify(value));
    if (this.generation !== attempt) {
      await this.storage.removeItem(key);
      fail('AUTH_CANCELLED');
    }
  }

  async ok(path: string, token: string): Promise<Record<string, unknown>> {
    const answer = await this.request(path, 'GET', token, null);
    if (answer.status === 403) fail('APPROVAL_REQUIRED');
    if (answer.status !== 200) fail('AUTH_REQUIRED');
    const body = answer.body;
    return body !== null && typeof body === 'object' && !Array.isArray(body)
      ? (body as Record<string, unknown>)
      : {};
  }

  async accept(token: string, expected: string | null, attempt: number): Promise<SignedInUser> {
    const user = memberOf(await this.ok('/api/auth/me', token), 'user');
    const id = memberOf(user, 'id');
    const email = memberOf(user, 'email');
    if (typeof id !== 'string' || !USER_ID.test(id) || typeof email !== 'string') {
      fail('AUTH_REQUIRED');
    }
    if (!(email as string).includes('@')) fail('AUTH_REQUIRED');
    const signedIn = { userId: id as string, email: email as string };
    if (expected !== null && expected !== signedIn.userId) fail('ACCOUNT_MISMATCH');
    const access = await this.ok('/api/auth/access', token);
    if (access.code !== 'ACCESS_APPROVED' || memberOf(access.user, 'userId') !== signedIn.userId) {
      fail('AUTH_REQUIRED');
    }
    await this.vaultChain.run(() => this.store(SESSION_KEY, { ...signedIn, token }, attempt));
    return signedIn;
  }

  /** Accepts an issued token, or logs it out again so that no unheld session stays open. */
  private async acceptOrRevoke(
    token: string,
    expected: string | null,
    attempt: number,
  ): Promise<SignedInUser> {
    try {
      return await this.accept(token, expected, attempt);
    } catch (error) {
      await this.request('/api/auth/logout', 'POST', token, null).catch(() => undefined);
      throw error;
    }
  }

  async password(email: string, password: string, expected: string | null): Promise<SignedInUser> {
    const attempt = this.begin();
    const answer = await this.request('/api/auth/login', 'POST', null, { email, password });
    const token = memberOf(answer.body, 'token');
    if (answer.status !== 200 || typeof token !== 'string') {
      const code = memberOf(answer.body, 'code');
      fail(typeof code === 'string' && LOGIN_CODES.includes(code) ? code : 'AUTH_UNAVAILABLE');
    }
    return this.acceptOrRevoke(token as string, expected, attempt);
  }

  async browser(origin: string): Promise<string> {
    const attempt = this.begin();
    const probe = await this.request('/api/auth/desktop/start', 'HEAD', null, null);
    if (probe.status !== 204 || (this.handoff !== null && probe.loopback !== true)) {
      fail('SERVER_UPGRADE_REQUIRED');
    }
    const verifier = base64Url(this.randomBytes(32));
    const state = base64Url(this.randomBytes(32));
    const challenge = await pkceChallenge(verifier);
    const redirect = await this.vaultChain.run(async () => {
      try {
        this.check(attempt);
        const address = this.handoff ? await this.handoff.begin(state) : null;
        this.check(attempt);
        await this.store(PKCE_KEY, { verifier, state, started: this.now() }, attempt);
        return address;
      } catch (error) {
        await this.handoff?.cancel().catch(() => undefined);
        throw error;
      }
    });
    const start = new URL('/api/auth/desktop/start', origin);
    start.searchParams.set('state', state);
    start.searchParams.set('code_challenge', challenge);
    if (redirect) start.searchParams.set('redirect_uri', redirect);
    return start.toString();
  }

  async callback(address: string, expected: string | null): Promise<SignedInUser> {
    const attempt = this.begin();
    let url: URL | null = null;
    try {
      url = new URL(address);
    } catch {
      url = null;
    }
    const code = url?.searchParams.get('code') ?? '';
    const verifier = await this.vaultChain.run(async () => {
      this.check(attempt);
      const record = parseRecord(await this.storage.getItem(PKCE_KEY));
      const params = url ? [...url.searchParams.keys()] : [];
      const count = (name: string) => params.filter((param) => param === name).length;
      const age = typeof record.started === 'number' ? this.now() - record.started : -1;
      const valid =
        url !== null &&
        url.protocol === 'talvor:' &&
        url.host === 'auth' &&
        url.pathname === '/callback' &&
        url.port === '' &&
        url.username === '' &&
        url.password === '' &&
        !address.includes('#') &&
        params.length === 2 &&
        count('code') === 1 &&
        count('state') === 1 &&
        TOKEN_FORM.test(code) &&
        typeof record.state === 'string' &&
        url.searchParams.get('state') === record.state &&
        typeof record.verifier === 'string' &&
        TOKEN_FORM.test(record.verifier) &&
        age >= 0 &&
        age <= CALLBACK_LIFETIME_MS;
      if (!valid) fail('AUTH_CALLBACK_INVALID');
      await this.storage.removeItem(PKCE_KEY);
      this.check(attempt);
      return record.verifier as string;
    });
    const answer = await this.request('/api/auth/desktop/exchange', 'POST', null, {
      code,
      verifier,
    });
    const token = memberOf(answer.body, 'token');
    if (answer.status !== 200 || typeof token !== 'string') {
      const refused = memberOf(answer.body, 'code');
      fail(
        typeof refused === 'string' && EXCHANGE_CODES.includes(refused)
          ? refused
          : 'AUTH_CALLBACK_INVALID',
      );
    }
    return this.acceptOrRevoke(token as string, expected, attempt);
  }

  cancelBrowser(): Promise<void> {
    this.begin();
    return this.vaultChain.run(async () => {
      try {
        await this.storage.removeItem(PKCE_KEY);
      } finally {
        await this.handoff?.cancel().catch(() => undefined);
      }
    });
  }

  /**
   * Reads the session's token. A read asked for while another read of the same account is
   * still under way, with nothing queued on the chain since, takes that read's answer: the
   * requests of a sync round and the settings ask together, and each read is two trips to the
   * keyring. Whatever would change the session (sign-in, sign-out) is queued on the chain, so a
   * read asked for after it reads on its own.
   */
  token(userId: string): Promise<string> {
    const shared = this.sharedRead;
    if (shared?.userId === userId && shared.ticket === this.vaultChain.queued) {
      return shared.answer;
    }
    const answer = this.vaultChain.run(async () => {
      const record = parseRecord(await this.storage.getItem(SESSION_KEY));
      if (record.userId !== userId || typeof record.token !== 'string') fail('AUTH_REQUIRED');
      return record.token as string;
    });
    const read = { userId, ticket: this.vaultChain.queued, answer };
    this.sharedRead = read;
    const settled = () => {
      if (this.sharedRead === read) this.sharedRead = null;
    };
    answer.then(settled, settled);
    return answer;
  }

  cancel(): void {
    this.begin();
  }

  async clear(userId: string): Promise<boolean> {
    this.begin();
    const token = await this.vaultChain.run(async () => {
      await this.handoff?.cancel().catch(() => undefined);
      const record = parseRecord(await this.storage.getItem(SESSION_KEY).catch(() => null));
      await this.storage.removeItem(SESSION_KEY);
      await this.storage.removeItem(PKCE_KEY);
      return record.userId === userId && typeof record.token === 'string' ? record.token : null;
    });
    if (token === null) return false;
    try {
      const logout = await this.request('/api/auth/logout', 'POST', token, null);
      const me = await this.request('/api/auth/me', 'GET', token, null);
      return logout.status === 200 && me.status === 401;
    } catch {
      return false;
    }
  }
}
