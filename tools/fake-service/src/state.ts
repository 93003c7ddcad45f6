// The fake web service's memory: accounts, issued tokens and browser sign-ins waiting for
// their code exchange. Passwords and session tokens are held as digests only, as a real service
// would, since a service started with a state file writes them to disk.
import { createHash, randomBytes, scrypt, scryptSync, timingSafeEqual } from 'node:crypto';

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

// Passwords are kept as scrypt digests at Node's default cost, with the cost written beside
// each digest ("scrypt$N$r$p$salt$hash"). Digests from before the cost was kept have the form
// "scrypt$salt$hash" and were made at N = 1024; they still verify, and a sign-in that matches one
// replaces it by a digest at today's cost.
const PASSWORD_COST = { N: 16384, r: 8, p: 1 } as const;
const FIRST_COST = { N: 1024, r: 8, p: 1 } as const;
const SALT = '([A-Za-z0-9_-]{22})';
const HASH = '([A-Za-z0-9_-]{43})';
const COSTED_FORM = new RegExp(
  `^scrypt\\$([1-9][0-9]{0,7})\\$([1-9][0-9]?)\\$([1-9])\\$${SALT}\\$${HASH}$`,
);
const FIRST_FORM = new RegExp(`^scrypt\\$${SALT}\\$${HASH}$`);

interface ScryptCost {
  N: number;
  r: number;
  p: number;
}

interface ParsedDigest {
  cost: ScryptCost;
  salt: Buffer;
  hash: Buffer;
}

// The bounds keep a damaged or hostile file from asking a sign-in for more than 64 MiB or a few
// rounds; N must be a power of two for scrypt.
const isKnownCost = ({ N, r, p }: ScryptCost) =>
  N >= FIRST_COST.N && (N & (N - 1)) === 0 && 128 * N * r <= 64 * 1024 * 1024 && p <= 4;

function parseDigest(digest: string): ParsedDigest | null {
  const costed = COSTED_FORM.exec(digest);
  if (costed) {
    const cost = { N: Number(costed[1]), r: Number(costed[2]), p: Number(costed[3]) };
    if (!isKnownCost(cost)) return null;
    return {
      cost,
      salt: Buffer.from(costed[4], 'base64url'),
      hash: Buffer.from(costed[5], 'base64url'),
    };
  }
  const first = FIRST_FORM.exec(digest);
  if (!first) return null;
  return {
    cost: FIRST_COST,
    salt: Buffer.from(first[1], 'base64url'),
    hash: Buffer.from(first[2], 'base64url'),
  };
}

// scrypt needs 128 * N * r bytes; Node refuses more than 32 MiB unless told.
const maxmemOf = ({ N, r }: ScryptCost) => 128 * N * r + 1024 * 1024;

const formatDigest = ({ N, r, p }: ScryptCost, salt: Buffer, hash: Buffer) =>
  `scrypt$${N}$${r}$${p}$${salt.toString('base64url')}$${hash.toString('base64url')}`;

function scryptAsync(password: string, salt: Buffer, cost: ScryptCost): Promise<Buffer> {
  return new Promise((resolve, reject) =>
    scrypt(password, salt, 32, { ...cost, maxmem: maxmemOf(cost) }, (error, hash) =>
      error ? reject(error) : resolve(hash),
    ),
  );
}

/** A digest of the password at today's cost; computed off the event loop. */
export async function digestPassword(password: string): Promise<string> {
  const salt = randomBytes(16);
  return formatDigest(PASSWORD_COST, salt, await scryptAsync(password, salt, PASSWORD_COST));
}

// The seeded accounts' digests, made once per process: every fresh state of a test run would
// otherwise spend a tenth of a second on them.
const seedDigests = new Map<string, string>();
function seedDigest(id: string, password: string): string {
  const key = `${id}\n${password}`;
  let digest = seedDigests.get(key);
  if (digest === undefined) {
    const salt = randomBytes(16);
    const cost = { ...PASSWORD_COST, maxmem: maxmemOf(PASSWORD_COST) };
    digest = formatDigest(PASSWORD_COST, salt, scryptSync(password, salt, 32, cost));
    seedDigests.set(key, digest);
  }
  return digest;
}

export const isPasswordDigest = (value: string) => parseDigest(value) !== null;

/** Whether a stored digest was made below today's cost. */
export function digestIsWeak(digest: string): boolean {
  const parsed = parseDigest(digest);
  return parsed !== null && parsed.cost.N < PASSWORD_COST.N;
}

/** Whether `password` is the account's; false for an account without one. */
export async function passwordMatches(account: Account, password: string): Promise<boolean> {
  const parsed = account.passwordDigest === null ? null : parseDigest(account.passwordDigest);
  if (!parsed) return false;
  const given = await scryptAsync(password, parsed.salt, parsed.cost);
  return timingSafeEqual(given, parsed.hash);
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
      const passwordDigest = password === null ? null : seedDigest(account.id, password);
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
