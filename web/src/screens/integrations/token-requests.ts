// The account's personal access tokens as the web service keeps them: list, create and revoke,
// each answering either the result or the text to show in the token list's error area.
import type { DesktopFetch } from '../../store/desktop-fetch';

export const TOKENS_PATH = '/api/account/tokens';
export const TOKEN_LIMIT = 3;
export const EXPIRY_CHOICES = [0, 7, 30, 90] as const;
export type ExpiryChoice = (typeof EXPIRY_CHOICES)[number];

export interface AccessTokenRecord {
  id: string;
  name: string;
  tokenPrefix: string;
  createdAt: string;
  lastUsedAt?: string;
  expiresAt?: string;
}

export interface TokenPorts {
  fetch: DesktopFetch;
  /** The session's token; without it the fetcher adds the account's own. */
  token?: () => Promise<string>;
}

/** A request the service refused or that got no answer, with the text to show. */
export class TokenRequestError extends Error {}

type Loose = Record<string, unknown>;

/** The request headers of the assistant client: JSON and the session's bearer token. */
export async function sessionHeaders(
  token: (() => Promise<string>) | undefined,
): Promise<Record<string, string>> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) {
    try {
      headers.Authorization = `Bearer ${await token()}`;
    } catch {
      // Without a session token the fetcher's own account token is used.
    }
  }
  return headers;
}

async function bodyOf(response: Response): Promise<Loose> {
  try {
    const body: unknown = await response.json();
    return typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Loose) : {};
  } catch {
    return {};
  }
}

export interface FailureTexts {
  refused: string;
  network: string;
}

async function request(ports: TokenPorts, init: RequestInit, texts: FailureTexts): Promise<Loose> {
  let response: Response;
  try {
    response = await ports.fetch(TOKENS_PATH, {
      ...init,
      headers: await sessionHeaders(ports.token),
    });
  } catch {
    throw new TokenRequestError(texts.network);
  }
  const body = await bodyOf(response);
  if (!response.ok) {
    const message = typeof body.message === 'string' && body.message ? body.message : texts.refused;
    throw new TokenRequestError(message);
  }
  return body;
}

function isRecord(value: unknown): value is AccessTokenRecord {
  const record = value as Partial<AccessTokenRecord> | null;
  return (
    typeof record === 'object' &&
    record !== null &&
    typeof record.id === 'string' &&
    typeof record.name === 'string' &&
    typeof record.tokenPrefix === 'string' &&
    typeof record.createdAt === 'string'
  );
}

export async function listTokens(
  ports: TokenPorts,
  texts: FailureTexts,
): Promise<AccessTokenRecord[]> {
  const body = await request(ports, { method: 'GET' }, texts);
  return Array.isArray(body.tokens) ? body.tokens.filter(isRecord) : [];
}

/** Creates a token and answers the whole secret, which the service never shows again. */
export async function createToken(
  ports: TokenPorts,
  name: string,
  expiresInDays: ExpiryChoice,
  texts: FailureTexts,
): Promise<string> {
  const payload: Loose = { action: 'create', name };
  if (expiresInDays !== 0) payload.expiresInDays = expiresInDays;
  const body = await request(ports, { method: 'POST', body: JSON.stringify(payload) }, texts);
  if (typeof body.rawToken !== 'string') throw new TokenRequestError(texts.refused);
  return body.rawToken;
}

export async function revokeToken(ports: TokenPorts, id: string, texts: FailureTexts) {
  await request(ports, { method: 'POST', body: JSON.stringify({ action: 'delete', id }) }, texts);
}
