// Sign-in endpoints: password sign-in, the signed-in user, access approval, sign-out, and the
// browser sign-in (probe, start page that sends the browser back to the app, code exchange).
import { answers, route, type Answer, type Check, type Route } from './router.ts';
import {
  TOKEN_FORM,
  digestIsWeak,
  digestPassword,
  passwordMatches,
  type Account,
  type ServiceState,
} from './state.ts';

interface LoginBody {
  email: string;
  password: string;
}
interface ExchangeBody {
  code: string;
  verifier: string;
}

const loginBody: Check<LoginBody> = (v) => {
  const o = v as Partial<LoginBody> | null;
  return typeof o === 'object' &&
    o !== null &&
    typeof o.email === 'string' &&
    typeof o.password === 'string'
    ? { ok: true, value: { email: o.email, password: o.password } }
    : { ok: false };
};

const exchangeBody: Check<ExchangeBody> = (v) => {
  const o = v as Partial<ExchangeBody> | null;
  return typeof o === 'object' &&
    o !== null &&
    typeof o.code === 'string' &&
    typeof o.verifier === 'string' &&
    TOKEN_FORM.test(o.code) &&
    TOKEN_FORM.test(o.verifier)
    ? { ok: true, value: { code: o.code, verifier: o.verifier } }
    : { ok: false };
};

function refusal(account: Account): Answer | null {
  if (account.access === 'pending') return answers.error(403, 'APPROVAL_REQUIRED');
  if (account.access === 'suspended') return answers.error(403, 'ACCOUNT_SUSPENDED');
  return null;
}

function signedIn(state: ServiceState, account: Account): Answer {
  return answers.json(200, {
    token: state.issueToken(account),
    user: { id: account.id, email: account.email },
  });
}

// The browser may only be sent back to the app's own loopback listener.
function isLoopbackCallback(address: string): boolean {
  try {
    const url = new URL(address);
    return (
      url.protocol === 'http:' &&
      url.hostname === '127.0.0.1' &&
      url.port !== '' &&
      url.pathname === '/auth/callback' &&
      url.search === '' &&
      url.hash === '' &&
      url.username === '' &&
      url.password === ''
    );
  } catch {
    return false;
  }
}

export function authRoutes(state: ServiceState): Route<unknown>[] {
  return [
    route<LoginBody>({
      method: 'POST',
      path: '/api/auth/login',
      body: loginBody,
      handle: async ({ body }) => {
        const account = state.accountByEmail(body.email);
        if (!account) return answers.error(401, 'INVALID_CREDENTIALS');
        const digest = account.passwordDigest;
        if (digest === null) return answers.error(400, 'PASSWORD_NOT_SET');
        if (!(await passwordMatches(account, body.password)))
          return answers.error(401, 'INVALID_CREDENTIALS');
        // A digest kept at an older, lower cost is brought up to today's while the password is
        // at hand; unless the password changed meanwhile.
        if (digestIsWeak(digest)) {
          const stronger = await digestPassword(body.password);
          if (account.passwordDigest === digest) account.passwordDigest = stronger;
        }
        return refusal(account) ?? signedIn(state, account);
      },
    }),
    route({
      method: 'GET',
      path: '/api/auth/me',
      handle: ({ bearer }) => {
        const account = state.accountOfToken(bearer);
        if (!account) return answers.error(401, 'AUTH_REQUIRED');
        return answers.json(200, {
          user: {
            id: account.id,
            email: account.email,
            displayName: account.displayName,
            avatarUrl: null,
          },
        });
      },
    }),
    route({
      method: 'GET',
      path: '/api/auth/access',
      handle: ({ bearer }) => {
        const account = state.accountOfToken(bearer);
        if (!account) return answers.error(401, 'AUTH_REQUIRED');
        return (
          refusal(account) ??
          answers.json(200, {
            code: 'ACCESS_APPROVED',
            user: { userId: account.id, email: account.email },
          })
        );
      },
    }),
    route({
      method: 'POST',
      path: '/api/auth/logout',
      handle: ({ bearer }) => {
        if (bearer === null || !state.revoke(bearer)) return answers.error(401, 'AUTH_REQUIRED');
        return answers.json(200, { ok: true });
      },
    }),
    route({
      method: 'HEAD',
      path: '/api/auth/desktop/start',
      handle: () => ({ status: 204, headers: { 'x-talvor-desktop-loopback': '1' } }),
    }),
    // What the system browser opens. The real service signs the user in here first; this
    // double signs in its browser account at once and sends the browser back with a code.
    route({
      method: 'GET',
      path: '/api/auth/desktop/start',
      handle: ({ query }) => {
        const stateParam = query.get('state') ?? '';
        const challenge = query.get('code_challenge') ?? '';
        const redirect = query.get('redirect_uri') ?? 'talvor://auth/callback';
        if (!TOKEN_FORM.test(stateParam) || !TOKEN_FORM.test(challenge)) {
          return answers.error(400, 'VALIDATION_FAILED');
        }
        if (redirect !== 'talvor://auth/callback' && !isLoopbackCallback(redirect)) {
          return answers.error(400, 'VALIDATION_FAILED');
        }
        const account = state.accountByEmail(state.browserAccountEmail);
        if (!account) return answers.error(500, 'NO_BROWSER_ACCOUNT');
        const code = state.startGrant(account, challenge);
        const target = `${redirect}?${new URLSearchParams({ code, state: stateParam })}`;
        return { status: 302, headers: { location: target }, text: '' };
      },
    }),
    route<ExchangeBody>({
      method: 'POST',
      path: '/api/auth/desktop/exchange',
      body: exchangeBody,
      handle: ({ body }) => {
        const account = state.redeemGrant(body.code, body.verifier);
        if (!account) return answers.error(400, 'INVALID_GRANT');
        return refusal(account) ?? signedIn(state, account);
      },
    }),
  ];
}
