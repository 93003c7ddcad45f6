// "/api/account/password": an account's email-and-password sign-in, its status and its change,
// plus the test controls that set an account's status and the endpoint's next failure.
import { PasswordChange } from '../../../web/src/model/index.ts';
import { answers, route, type Answer, type Check, type Route } from './router.ts';
import { digestPassword, passwordMatches, type Account, type ServiceState } from './state.ts';

export interface PasswordStatus {
  hasPassword: boolean;
  canSetPassword: boolean;
  verificationRequired: boolean;
}

interface PlannedFailure {
  method: 'GET' | 'POST';
  status: number;
  code: string;
}

// Wrong current passwords in a row before the service refuses further tries.
export const MAX_WRONG_PASSWORDS = 5;

const STATUS_OF_CODE: Record<string, number> = {
  AUTH_REQUIRED: 401,
  CURRENT_PASSWORD_INCORRECT: 400,
  VALIDATION_FAILED: 400,
  REAUTHENTICATION_REQUIRED: 403,
  TOO_MANY_ATTEMPTS: 429,
  NOT_AVAILABLE: 503,
};

/** What the password endpoint keeps per service: status overrides, wrong tries, the next failure. */
class PasswordDesk {
  readonly flags = new Map<string, Omit<PasswordStatus, 'hasPassword'>>();
  readonly wrongTries = new Map<string, number>();
  nextFailure: PlannedFailure | null = null;

  status(account: Account): PasswordStatus {
    const flags = this.flags.get(account.id) ?? {
      canSetPassword: true,
      verificationRequired: false,
    };
    return { hasPassword: account.passwordDigest !== null, ...flags };
  }

  takeFailure(method: string): Answer | null {
    const planned = this.nextFailure;
    if (!planned || planned.method !== method) return null;
    this.nextFailure = null;
    return answers.error(planned.status, planned.code);
  }
}

// One desk per service state, so that each fake service a test starts begins clean.
const desks = new WeakMap<ServiceState, PasswordDesk>();
function deskOf(state: ServiceState): PasswordDesk {
  let desk = desks.get(state);
  if (!desk) {
    desk = new PasswordDesk();
    desks.set(state, desk);
  }
  return desk;
}

function parsed(raw: string): unknown {
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}

export function passwordRoutes(state: ServiceState): Route<unknown>[] {
  const desk = deskOf(state);
  return [
    route({
      method: 'GET',
      path: '/api/account/password',
      handle: ({ bearer }) => {
        const account = state.accountOfToken(bearer);
        if (!account) return answers.error(401, 'AUTH_REQUIRED');
        return desk.takeFailure('GET') ?? answers.json(200, desk.status(account));
      },
    }),
    route({
      method: 'POST',
      path: '/api/account/password',
      handle: async ({ bearer, rawBody }) => {
        const account = state.accountOfToken(bearer);
        if (!account) return answers.error(401, 'AUTH_REQUIRED');
        const planned = desk.takeFailure('POST');
        if (planned) return planned;
        const status = desk.status(account);
        if (status.verificationRequired || (!status.hasPassword && !status.canSetPassword)) {
          return answers.error(403, 'REAUTHENTICATION_REQUIRED');
        }
        const change = PasswordChange.safeParse(parsed(rawBody));
        if (!change.success) return answers.error(400, 'VALIDATION_FAILED');
        const { password, currentPassword } = change.data;
        if (status.hasPassword) {
          const tries = desk.wrongTries.get(account.id) ?? 0;
          if (tries >= MAX_WRONG_PASSWORDS) return answers.error(429, 'TOO_MANY_ATTEMPTS');
          if (currentPassword === undefined) return answers.error(400, 'VALIDATION_FAILED');
          if (!(await passwordMatches(account, currentPassword))) {
            // Read again: other tries may have been counted while this one was checked.
            desk.wrongTries.set(account.id, (desk.wrongTries.get(account.id) ?? 0) + 1);
            return answers.error(400, 'CURRENT_PASSWORD_INCORRECT');
          }
        }
        desk.wrongTries.delete(account.id);
        account.passwordDigest = await digestPassword(password);
        return answers.json(200, { success: true });
      },
    }),
  ];
}

interface StatusControl {
  userId: string;
  hasPassword?: boolean;
  canSetPassword?: boolean;
  verificationRequired?: boolean;
}

const statusControl: Check<StatusControl> = (value) => {
  if (typeof value !== 'object' || value === null) return { ok: false };
  const { userId, ...flags } = value as Record<string, unknown>;
  const names = ['hasPassword', 'canSetPassword', 'verificationRequired'];
  if (typeof userId !== 'string') return { ok: false };
  for (const [name, flag] of Object.entries(flags)) {
    if (!names.includes(name) || typeof flag !== 'boolean') return { ok: false };
  }
  return { ok: true, value: { userId, ...flags } };
};

const failureControl: Check<PlannedFailure | null> = (value) => {
  if (value === null) return { ok: true, value: null };
  if (typeof value !== 'object') return { ok: false };
  const { code, method = 'POST', status, ...rest } = value as Record<string, unknown>;
  if (typeof code !== 'string' || !/^[A-Z_]{1,64}$/.test(code) || Object.keys(rest).length > 0)
    return { ok: false };
  if (method !== 'GET' && method !== 'POST') return { ok: false };
  const answer = status ?? STATUS_OF_CODE[code] ?? 400;
  if (typeof answer !== 'number' || !Number.isInteger(answer) || answer < 400 || answer > 599)
    return { ok: false };
  return { ok: true, value: { code, method, status: answer } };
};

/**
 * Test controls: "/password/status" sets an account's flags (`hasPassword` false removes its
 * password, true gives it a placeholder one); "/password/next-error" makes the endpoint's next
 * request of that method answer the given code (status from the code unless given), null clears.
 */
export function passwordControlRoutes(state: ServiceState): Route<unknown>[] {
  const desk = deskOf(state);
  return [
    route<StatusControl>({
      method: 'POST',
      path: '/password/status',
      body: statusControl,
      handle: async ({ body }) => {
        const account = state.accounts.get(body.userId);
        if (!account) return answers.error(404, 'NOT_FOUND');
        if (body.hasPassword === false) account.passwordDigest = null;
        if (body.hasPassword === true && account.passwordDigest === null) {
          account.passwordDigest = await digestPassword('Placeholder password 1!');
        }
        const current = desk.status(account);
        desk.flags.set(account.id, {
          canSetPassword: body.canSetPassword ?? current.canSetPassword,
          verificationRequired: body.verificationRequired ?? current.verificationRequired,
        });
        desk.wrongTries.delete(account.id);
        return answers.json(200, desk.status(account));
      },
    }),
    route<PlannedFailure | null>({
      method: 'POST',
      path: '/password/next-error',
      body: failureControl,
      handle: ({ body }) => {
        desk.nextFailure = body;
        return answers.json(200, { next: body });
      },
    }),
  ];
}
