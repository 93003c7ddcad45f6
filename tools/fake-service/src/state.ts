// The fake web service's memory: accounts, issued tokens and browser sign-ins waiting for
// their code exchange. Nothing is persisted; every start begins from the same seed.
import { createHash, randomBytes } from 'node:crypto';

export type Access = 'approved' | 'pending' | 'suspended';

export interface Account {
  id: string;
  email: string;
  displayName: string;
  password: string | null; // null: signs in only through the browser
  access: Access;
}

export interface BrowserGrant {
  userId: string;
  challenge: string;
  expires: number;
}

export const SEED_ACCOUNTS: readonly Account[] = [
  {
    id: '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01',
    email: 'ada@talvor.example',
    displayName: 'Ada',
    password: 'correct horse battery staple',
    access: 'approved',
  },
  {
    id: '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e02',
    email: 'grace@talvor.example',
    displayName: 'Grace',
    password: null,
    access: 'approved',
  },
  {
    id: '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e03',
    email: 'pending@talvor.example',
    displayName: 'Pending',
    password: 'pending password',
    access: 'pending',
  },
  {
    id: '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e04',
    email: 'suspended@talvor.example',
    displayName: 'Suspended',
    password: 'suspended password',
    access: 'suspended',
  },
];

const GRANT_LIFETIME_MS = 10 * 60 * 1000;

export const TOKEN_FORM = /^[A-Za-z0-9_-]{43}$/;

export function randomToken(): string {
  return randomBytes(32).toString('base64url');
}

export function pkceChallenge(verifier: string): string {
  return createHash('sha256').update(verifier, 'utf8').digest('base64url');
}

export class ServiceState {
  readonly accounts = new Map<string, Account>();
  private readonly sessions = new Map<string, string>(); // token -> account id
  private readonly grants = new Map<string, BrowserGrant>(); // code -> grant

  constructor(
    accounts: readonly Account[] = SEED_ACCOUNTS,
    // The account the fake browser page signs in as; a test control may change it.
    public browserAccountEmail: string = 'ada@talvor.example',
  ) {
    for (const account of accounts) this.accounts.set(account.id, { ...account });
  }

  accountByEmail(email: string): Account | undefined {
    const wanted = email.trim().toLowerCase();
    return [...this.accounts.values()].find((a) => a.email === wanted);
  }

  issueToken(account: Account): string {
    const token = randomToken();
    this.sessions.set(token, account.id);
    return token;
  }

  accountOfToken(token: string | null): Account | undefined {
    if (token === null) return undefined;
    const id = this.sessions.get(token);
    return id === undefined ? undefined : this.accounts.get(id);
  }

  revoke(token: string): boolean {
    return this.sessions.delete(token);
  }

  /** Ends every session of the account, as an expiry or a sign-out everywhere would; a count. */
  revokeAccount(accountId: string): number {
    let ended = 0;
    for (const [token, id] of this.sessions) {
      if (id !== accountId) continue;
      this.sessions.delete(token);
      ended += 1;
    }
    return ended;
  }

  /** Ends every session and pending browser sign-in; the accounts stay. */
  forgetSessions(): void {
    this.sessions.clear();
    this.grants.clear();
  }

  startGrant(account: Account, challenge: string, now = Date.now()): string {
    const code = randomToken();
    this.grants.set(code, { userId: account.id, challenge, expires: now + GRANT_LIFETIME_MS });
    return code;
  }

  // A code can be exchanged once, within its lifetime, by whoever holds the verifier.
  redeemGrant(code: string, verifier: string, now = Date.now()): Account | undefined {
    const grant = this.grants.get(code);
    if (!grant) return undefined;
    this.grants.delete(code);
    if (grant.expires < now || pkceChallenge(verifier) !== grant.challenge) return undefined;
    return this.accounts.get(grant.userId);
  }
}
