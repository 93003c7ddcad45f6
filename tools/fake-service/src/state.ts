// The fake web service's memory: accounts, issued tokens and browser sign-ins waiting for
// their code exchange. Passwords and session tokens are held as digests only, as a real service
// would, since a service started with a state file writes them to disk.
import { createHash, randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';

export type Access = 'approved' | 'pending' | 'suspended';

export interface Account {
  id: string;
  email: string;
  displayName: string;
  /** The password's digest (`digestPassword`); null: signs in only through the browser. */
  passwordDigest: string | null;
  access: Access;
}

/** An account as seeded, with its password in the clear. */
export type SeedAccount = Omit<Account, 'passwordDigest'> & { password: string | null };

export interface BrowserGrant {
  userId: string;
  challenge: string;
  expires: number;
}

export const SEED_ACCOUNTS: readonly SeedAccount[] = [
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

/** How a bearer token is kept: its SHA-256, so that what is stored cannot be presented. */
export const sessionDigest = (token: string) => createHash('sha256').update(token).digest('hex');

// A low scrypt cost: the digests keep a chosen password out of the state file's plain text,
// while the tests sign in hundreds of times.
const SCRYPT_COST = { N: 1024, r: 8, p: 1 };
const DIGEST_FORM = /^scrypt\$([A-Za-z0-9_-]{22})\$([A-Za-z0-9_-]{43})$/;

export function digestPassword(password: string): string {
  const salt = randomBytes(16);
  const hash = scryptSync(password, salt, 32, SCRYPT_COST);
  return `scrypt$${salt.toString('base64url')}$${hash.toString('base64url')}`;
}

export const isPasswordDigest = (value: string) => DIGEST_FORM.test(value);

/** Whether `password` is the account's; false for an account without one. */
export function passwordMatches(account: Account, password: string): boolean {
  const form = account.passwordDigest === null ? null : DIGEST_FORM.exec(account.passwordDigest);
  if (!form) return false;
  const expected = Buffer.from(form[2], 'base64url');
  const given = scryptSync(password, Buffer.from(form[1], 'base64url'), 32, SCRYPT_COST);
  return timingSafeEqual(given, expected);
}

/** The accounts and live sessions, as a state file keeps them. */
export interface StoredServiceState {
  accounts: Account[];
  /** [token digest, account id] */
  sessions: [string, string][];
}

export class ServiceState {
  readonly accounts = new Map<string, Account>();
  private readonly sessions = new Map<string, string>(); // token digest -> account id
  private readonly grants = new Map<string, BrowserGrant>(); // code -> grant

  constructor(
    accounts: readonly SeedAccount[] = SEED_ACCOUNTS,
    // The account the fake browser page signs in as; a test control may change it.
    public browserAccountEmail: string = 'ada@talvor.example',
  ) {
    for (const { password, ...account } of accounts) {
      const passwordDigest = password === null ? null : digestPassword(password);
      this.accounts.set(account.id, { ...account, passwordDigest });
    }
  }

  stored(): StoredServiceState {
    return {
      accounts: [...this.accounts.values()].map((account) => ({ ...account })),
      sessions: [...this.sessions],
    };
  }

  /** Replaces the accounts and sessions with stored ones; browser sign-ins in progress end. */
  restore(stored: StoredServiceState): void {
    this.accounts.clear();
    for (const account of stored.accounts) this.accounts.set(account.id, { ...account });
    this.sessions.clear();
    for (const [digest, id] of stored.sessions) this.sessions.set(digest, id);
    this.grants.clear();
  }

  accountByEmail(email: string): Account | undefined {
    const wanted = email.trim().toLowerCase();
    return [...this.accounts.values()].find((a) => a.email === wanted);
  }

  issueToken(account: Account): string {
    const token = randomToken();
    this.sessions.set(sessionDigest(token), account.id);
    return token;
  }

  accountOfToken(token: string | null): Account | undefined {
    if (token === null) return undefined;
    const id = this.sessions.get(sessionDigest(token));
    return id === undefined ? undefined : this.accounts.get(id);
  }

  revoke(token: string): boolean {
    return this.sessions.delete(sessionDigest(token));
  }

  /** Ends every session of the account, as an expiry or a sign-out everywhere would; a count. */
  revokeAccount(accountId: string): number {
    let ended = 0;
    for (const [digest, id] of this.sessions) {
      if (id !== accountId) continue;
      this.sessions.delete(digest);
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
