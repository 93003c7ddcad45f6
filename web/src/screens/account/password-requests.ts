// The password card's requests to the web service, and the text of each failure code.
import type { DesktopFetch } from '../../store/desktop-fetch';

export interface PasswordStatus {
  hasPassword: boolean;
  canSetPassword: boolean;
  verificationRequired: boolean;
}

export interface PasswordBody {
  password: string;
  confirmation: string;
  currentPassword?: string;
}

export const PASSWORD_PATH = '/api/account/password';

/** Error codes with their dictionary key and English text; any other code reads as the last. */
export const PASSWORD_ERRORS: Readonly<Record<string, readonly [string, string]>> = {
  CURRENT_PASSWORD_INCORRECT: [
    'account.wrongPassword',
    'Your current password is incorrect. Try again.',
  ],
  REAUTHENTICATION_REQUIRED: [
    'account.verifyAgain',
    'Verify your Google account, then return here and refresh.',
  ],
  TOO_MANY_ATTEMPTS: ['account.passwordRateLimit', 'Too many attempts. Try again in 15 minutes.'],
  AUTH_REQUIRED: ['account.passwordSignIn', 'Sign in again to manage your password.'],
  VALIDATION_FAILED: [
    'account.passwordRules',
    'Use at least 12 characters with uppercase, lowercase, a number and a symbol (up to 72 bytes).',
  ],
  NOT_AVAILABLE: [
    'account.passwordUpgrade',
    'Password settings need a server update. You can continue signing in with Google.',
  ],
};
export const UNKNOWN_PASSWORD_ERROR = [
  'account.passwordUnavailable',
  'Could not reach password settings. Check your connection and try again.',
] as const;

export function passwordErrorText(code: string): readonly [string, string] {
  return Object.hasOwn(PASSWORD_ERRORS, code) ? PASSWORD_ERRORS[code] : UNKNOWN_PASSWORD_ERROR;
}

/** A failed password request; `status` is the HTTP status when the service answered. */
export class PasswordError extends Error {
  constructor(
    readonly code: string,
    readonly status?: number,
  ) {
    super(code);
  }
}

export function errorCodeOf(error: unknown): string {
  return error instanceof PasswordError ? error.code : 'UNAVAILABLE';
}

export interface PasswordPorts {
  fetch: DesktopFetch;
  /** The session's token; without it the fetcher adds the account's own. */
  token?: () => Promise<string>;
}

async function send(ports: PasswordPorts, init: RequestInit): Promise<Response> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (ports.token) headers.Authorization = `Bearer ${await ports.token()}`;
  return ports.fetch(PASSWORD_PATH, { ...init, headers });
}

// A body that is not JSON counts as empty.
async function bodyOf(response: Response): Promise<Record<string, unknown>> {
  try {
    const body: unknown = await response.json();
    return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function failure(response: Response, body: Record<string, unknown>): PasswordError {
  const code = typeof body.code === 'string' ? body.code : 'UNAVAILABLE';
  return new PasswordError(code, response.status);
}

export async function loadPasswordStatus(ports: PasswordPorts): Promise<PasswordStatus> {
  const response = await send(ports, { method: 'GET' });
  const body = await bodyOf(response);
  if (!response.ok) {
    // A service without the endpoint is one that needs an update, not one that is down.
    if (response.status === 404 || response.status === 405) {
      throw new PasswordError('NOT_AVAILABLE', response.status);
    }
    throw failure(response, body);
  }
  const { hasPassword, canSetPassword, verificationRequired } = body;
  if (
    typeof hasPassword !== 'boolean' ||
    typeof canSetPassword !== 'boolean' ||
    typeof verificationRequired !== 'boolean'
  ) {
    throw new PasswordError('NOT_AVAILABLE', response.status);
  }
  return { hasPassword, canSetPassword, verificationRequired };
}

export async function changePassword(ports: PasswordPorts, change: PasswordBody): Promise<void> {
  const response = await send(ports, { method: 'POST', body: JSON.stringify(change) });
  const body = await bodyOf(response);
  if (!response.ok) throw failure(response, body);
}
