// Routing for the fake web service: a table of (method, path) routes, JSON answers, and a body
// check per route, so that a route can later validate with the interface's own schemas.
import type { IncomingMessage, ServerResponse } from 'node:http';

export type Check<T> = (value: unknown) => { ok: true; value: T } | { ok: false };

export interface Request<B = unknown> {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingMessage['headers'];
  rawBody: string;
  /** The body's bytes as sent, for binary uploads. */
  bytes: Buffer;
  body: B;
  bearer: string | null;
}

export interface Answer {
  status: number;
  headers?: Record<string, string>;
  json?: unknown;
  text?: string;
  /** Binary content, sent as it stands. */
  bytes?: Uint8Array;
}

export interface Route<B = unknown> {
  method: string;
  // An exact path, or a prefix ending in "/" matched by `prefix: true`.
  path: string;
  prefix?: boolean;
  // Parses and checks the JSON body; a route without one receives the raw text only.
  body?: Check<B>;
  handle: (request: Request<B>) => Answer | Promise<Answer>;
}

// Keeps each route's body type tied to its handler inside a mixed table.
export function route<B>(r: Route<B>): Route<unknown> {
  return r as Route<unknown>;
}

const BODY_LIMIT = 2 * 1024 * 1024;

export const answers = {
  json: (status: number, json: unknown, headers: Record<string, string> = {}): Answer => ({
    status,
    json,
    headers,
  }),
  error: (status: number, code: string): Answer => ({ status, json: { code } }),
};

function readBody(req: IncomingMessage): Promise<Buffer | null> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > BODY_LIMIT) {
        resolve(null);
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function bearerOf(req: IncomingMessage): string | null {
  const header = req.headers.authorization;
  if (typeof header !== 'string' || !header.startsWith('Bearer ')) return null;
  return header.slice('Bearer '.length);
}

function send(res: ServerResponse, answer: Answer): void {
  const headers: Record<string, string> = { 'cache-control': 'no-store', ...answer.headers };
  let payload: string | Uint8Array = '';
  if (answer.bytes !== undefined) {
    payload = answer.bytes;
    headers['content-type'] ??= 'application/octet-stream';
  } else if (answer.json !== undefined) {
    payload = JSON.stringify(answer.json);
    headers['content-type'] ??= 'application/json';
  } else if (answer.text !== undefined) {
    payload = answer.text;
    headers['content-type'] ??= 'text/plain; charset=utf-8';
  }
  headers['content-length'] = String(Buffer.byteLength(payload));
  res.writeHead(answer.status, headers);
  res.end(payload);
}

// Requests that only read: every other one may change the state, which `afterChange` keeps.
const READS = new Set(['GET', 'HEAD', 'OPTIONS']);

/**
 * The request handler of a route table. `afterChange`, when given, runs after each request that
 * may have changed something and before its answer goes out, so that what a device was told is
 * kept; when it fails the answer is "SERVICE_UNAVAILABLE" and the device asks again later.
 */
export function createHandler(routes: Route<unknown>[], afterChange?: () => Promise<void>) {
  return async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    try {
      const url = new URL(req.url ?? '/', 'http://127.0.0.1');
      const method = req.method ?? 'GET';
      const matches = routes.filter((r) =>
        r.prefix
          ? url.pathname === r.path.slice(0, -1) || url.pathname.startsWith(r.path)
          : url.pathname === r.path,
      );
      const found = matches.find((r) => r.method === method || r.method === '*');
      if (!found) {
        send(
          res,
          matches.length
            ? answers.error(405, 'METHOD_NOT_ALLOWED')
            : answers.error(404, 'NOT_FOUND'),
        );
        return;
      }
      const bytes = await readBody(req);
      if (bytes === null) {
        send(res, answers.error(413, 'PAYLOAD_TOO_LARGE'));
        return;
      }
      const rawBody = bytes.toString('utf8');
      let body: unknown = undefined;
      if (found.body) {
        let parsed: unknown;
        try {
          parsed = JSON.parse(rawBody);
        } catch {
          send(res, answers.error(400, 'VALIDATION_FAILED'));
          return;
        }
        const checked = found.body(parsed);
        if (!checked.ok) {
          send(res, answers.error(400, 'VALIDATION_FAILED'));
          return;
        }
        body = checked.value;
      }
      const answer = await found.handle({
        method,
        path: url.pathname,
        query: url.searchParams,
        headers: req.headers,
        rawBody,
        bytes,
        body,
        bearer: bearerOf(req),
      });
      if (afterChange && !READS.has(method)) {
        try {
          await afterChange();
        } catch (error) {
          console.error(
            'fake-service: could not save its state:',
            error instanceof Error ? error.message : error,
          );
          send(res, answers.error(503, 'SERVICE_UNAVAILABLE'));
          return;
        }
      }
      send(res, answer);
    } catch (error) {
      console.error(
        'fake-service: request failed:',
        error instanceof Error ? error.message : error,
      );
      if (!res.headersSent) send(res, answers.error(500, 'INTERNAL'));
      else res.destroy();
    }
  };
}
