// Note images and original document files of the fake web service. The web view requests these
// itself, from its own origin, so every answer carries CORS headers and preflights are answered.
import { randomBytes } from 'node:crypto';

import { answers, route, type Answer, type Request, type Route } from './router.ts';
import type { ServiceState } from './state.ts';
import type { WorkspaceState } from './workspace.ts';

export interface StoredFile {
  id: string;
  filename: string;
  contentType: string;
  bytes: Buffer;
  extractionStatus: string;
  createdAt: string;
}

interface AccountFiles {
  images: Map<string, StoredFile>;
  documents: Map<string, StoredFile>;
}

export const IMAGE_QUOTA_BYTES = 50 * 1024 * 1024;

// Kept beside the workspaces they belong to, so each service instance has its own files.
const stores = new WeakMap<WorkspaceState, Map<string, AccountFiles>>();

export function contentFilesOf(workspaces: WorkspaceState, userId: string): AccountFiles {
  let accounts = stores.get(workspaces);
  if (!accounts) {
    accounts = new Map();
    stores.set(workspaces, accounts);
  }
  let files = accounts.get(userId);
  if (!files) {
    files = { images: new Map(), documents: new Map() };
    accounts.set(userId, files);
  }
  return files;
}

/** A file as a state file keeps it: its bytes in base64. */
export type StoredContentFile = Omit<StoredFile, 'bytes'> & { bytes: string };

export interface StoredAccountFiles {
  userId: string;
  images: StoredContentFile[];
  documents: StoredContentFile[];
}

const storedFile = (file: StoredFile): StoredContentFile => ({
  ...file,
  bytes: file.bytes.toString('base64'),
});

const restoredFile = (file: StoredContentFile): StoredFile => ({
  ...file,
  bytes: Buffer.from(file.bytes, 'base64'),
});

/** Every account's note images and document files, for a state file. */
export function storedContentFiles(workspaces: WorkspaceState): StoredAccountFiles[] {
  return [...(stores.get(workspaces) ?? new Map<string, AccountFiles>())].map(
    ([userId, files]) => ({
      userId,
      images: [...files.images.values()].map(storedFile),
      documents: [...files.documents.values()].map(storedFile),
    }),
  );
}

/** Replaces every account's files with the stored ones. */
export function restoreContentFiles(
  workspaces: WorkspaceState,
  stored: readonly StoredAccountFiles[],
): void {
  stores.delete(workspaces);
  for (const account of stored) {
    const files = contentFilesOf(workspaces, account.userId);
    for (const image of account.images) files.images.set(image.id, restoredFile(image));
    for (const file of account.documents) files.documents.set(file.id, restoredFile(file));
  }
}

/** A version 7 UUID, the form note image addresses must carry. */
export function uuidV7(now = Date.now()): string {
  const bytes = randomBytes(16);
  bytes.writeUIntBE(now, 0, 6);
  bytes[6] = (bytes[6]! & 0x0f) | 0x70;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = bytes.toString('hex');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Stores a document's original file for an account; answers its id. */
export function registerDocumentFile(
  workspaces: WorkspaceState,
  userId: string,
  file: { filename: string; bytes: Uint8Array; contentType?: string; extractionStatus?: string },
): StoredFile {
  const stored: StoredFile = {
    id: uuidV7(),
    filename: file.filename,
    contentType: file.contentType ?? 'application/octet-stream',
    bytes: Buffer.from(file.bytes),
    extractionStatus: file.extractionStatus ?? 'ready',
    createdAt: workspaces.options.now().toISOString(),
  };
  contentFilesOf(workspaces, userId).documents.set(stored.id, stored);
  return stored;
}

const IMAGE_TYPES: Readonly<Record<string, string>> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
};

function corsHeaders(request: Request): Record<string, string> {
  const origin = request.headers.origin;
  return {
    'access-control-allow-origin': typeof origin === 'string' ? origin : '*',
    'access-control-allow-methods': 'GET, POST, OPTIONS',
    'access-control-allow-headers': 'Authorization, Content-Type, X-Talvor-Account',
    'access-control-max-age': '600',
    vary: 'Origin',
  };
}

const info = (file: StoredFile) => ({
  id: file.id,
  filename: file.filename,
  contentType: file.contentType,
  bytes: file.bytes.length,
  extractionStatus: file.extractionStatus,
  createdAt: file.createdAt,
});

type Handler = (request: Request, files: AccountFiles, userId: string) => Answer;

/** Checks the session and the account header, and adds the CORS headers to every answer. */
function signed(state: ServiceState, workspaces: WorkspaceState, handler: Handler) {
  return (request: Request): Answer => {
    const cors = corsHeaders(request);
    const answer = (() => {
      if (workspaces.options.down) return answers.error(503, 'SERVICE_UNAVAILABLE');
      const account = state.accountOfToken(request.bearer);
      if (!account) return answers.error(401, 'AUTH_REQUIRED');
      if (request.headers['x-talvor-account'] !== account.id)
        return answers.error(403, 'ACCOUNT_MISMATCH');
      return handler(request, contentFilesOf(workspaces, account.id), account.id);
    })();
    return { ...answer, headers: { ...cors, ...answer.headers } };
  };
}

// "/api/note-images/{id}" and "/api/document-files/{id}": the id, when the path has exactly one.
function idAfter(prefix: string, path: string): string | null {
  const rest = path.slice(prefix.length);
  if (rest === '' || rest.includes('/')) return null;
  try {
    return decodeURIComponent(rest);
  } catch {
    return null;
  }
}

const bytesOf = (file: StoredFile): Answer => ({
  status: 200,
  bytes: file.bytes,
  headers: { 'content-type': file.contentType },
});

export function contentFileRoutes(
  state: ServiceState,
  workspaces: WorkspaceState,
): Route<unknown>[] {
  const preflight = (request: Request): Answer => ({ status: 204, headers: corsHeaders(request) });
  return [
    route({ method: 'OPTIONS', path: '/api/note-images', handle: preflight }),
    route({ method: 'OPTIONS', path: '/api/note-images/', prefix: true, handle: preflight }),
    route({ method: 'OPTIONS', path: '/api/document-files', handle: preflight }),
    route({ method: 'OPTIONS', path: '/api/document-files/', prefix: true, handle: preflight }),
    route({
      method: 'GET',
      path: '/api/note-images',
      handle: signed(state, workspaces, (_request, files) => {
        let used = 0;
        for (const image of files.images.values()) used += image.bytes.length;
        return answers.json(200, {
          configured: true,
          usedBytes: used,
          quotaBytes: IMAGE_QUOTA_BYTES,
        });
      }),
    }),
    route({
      method: 'POST',
      path: '/api/note-images',
      handle: signed(state, workspaces, (request, files) => {
        const filename = request.query.get('filename') ?? '';
        const extension = /\.([a-z0-9]+)$/i.exec(filename)?.[1]?.toLowerCase() ?? '';
        const contentType = IMAGE_TYPES[extension];
        if (!contentType) return answers.error(415, 'UNSUPPORTED_IMAGE_TYPE');
        if (request.bytes.length === 0) return answers.error(400, 'VALIDATION_FAILED');
        const id = uuidV7();
        files.images.set(id, {
          id,
          filename,
          contentType,
          bytes: request.bytes,
          extractionStatus: 'ready',
          createdAt: workspaces.options.now().toISOString(),
        });
        return answers.json(201, { id, src: `/api/note-images/${id}` });
      }),
    }),
    route({
      method: 'GET',
      path: '/api/note-images/',
      prefix: true,
      handle: signed(state, workspaces, (request, files) => {
        const id = idAfter('/api/note-images/', request.path);
        const image = id === null ? undefined : files.images.get(id);
        return image ? bytesOf(image) : answers.error(404, 'IMAGE_NOT_FOUND');
      }),
    }),
    route({
      method: 'GET',
      path: '/api/document-files/',
      prefix: true,
      handle: signed(state, workspaces, (request, files) => {
        const id = idAfter('/api/document-files/', request.path);
        const file = id === null ? undefined : files.documents.get(id);
        if (!file) return answers.error(404, 'DOCUMENT_FILE_NOT_FOUND');
        return request.query.get('info') === '1' ? answers.json(200, info(file)) : bytesOf(file);
      }),
    }),
  ];
}

interface FileControl {
  userId: string;
  filename: string;
  text: string;
  contentType?: string;
  extractionStatus?: string;
}

const fileControlBody = (value: unknown): { ok: true; value: FileControl } | { ok: false } => {
  const body = (value ?? {}) as Record<string, unknown>;
  const text = (key: string) => typeof body[key] === 'string';
  const optional = (key: string) => body[key] === undefined || text(key);
  return text('userId') &&
    text('filename') &&
    text('text') &&
    optional('contentType') &&
    optional('extractionStatus')
    ? { ok: true, value: body as unknown as FileControl }
    : { ok: false };
};

/** Test control: registers an original document file for an account, answering its info. */
export function contentFileControls(
  state: ServiceState,
  workspaces: WorkspaceState,
): Route<unknown>[] {
  return [
    route<FileControl>({
      method: 'POST',
      path: '/content/document-files',
      body: fileControlBody,
      handle: ({ body }) => {
        if (!state.accounts.has(body.userId)) return answers.error(404, 'NOT_FOUND');
        const file = registerDocumentFile(workspaces, body.userId, {
          filename: body.filename,
          bytes: Buffer.from(body.text, 'utf8'),
          contentType: body.contentType,
          extractionStatus: body.extractionStatus,
        });
        return answers.json(200, info(file));
      },
    }),
  ];
}
