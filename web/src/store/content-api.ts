// The content API for note images and document files: the only requests that the web view
// sends to the web service itself, through a fetcher that the session provides.

export type ContentFetcher = (path: string, init?: RequestInit) => Promise<Response>;

export const CONTENT_TIMEOUT_MS = 45_000;

async function json(fetcher: ContentFetcher, path: string, init?: RequestInit): Promise<unknown> {
  const response = await fetcher(path, init);
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  if (!response.ok) {
    const code = (body as { code?: unknown } | null)?.code;
    throw new Error(typeof code === 'string' && code !== '' ? code : 'CONTENT_UNAVAILABLE');
  }
  return body;
}

async function bytes(fetcher: ContentFetcher, path: string, code: string): Promise<ArrayBuffer> {
  const response = await fetcher(path);
  if (!response.ok) throw new Error(code);
  return response.arrayBuffer();
}

const upload = (file: Blob): RequestInit => ({
  method: 'POST',
  headers: { 'Content-Type': 'application/octet-stream' },
  body: file,
});

const fileName = (file: Blob) => encodeURIComponent((file as File).name ?? 'file');

export function createContentApi(fetcher: ContentFetcher) {
  return {
    images: {
      usage: () => json(fetcher, '/api/note-images'),
      upload: (file: Blob) =>
        json(fetcher, `/api/note-images?filename=${fileName(file)}`, upload(file)),
      read: (id: string) =>
        bytes(fetcher, `/api/note-images/${encodeURIComponent(id)}`, 'IMAGE_UNAVAILABLE'),
    },
    documents: {
      upload: (file: Blob) =>
        json(fetcher, `/api/document-files?filename=${fileName(file)}`, upload(file)),
      info: (id: string) => json(fetcher, `/api/document-files/${encodeURIComponent(id)}?info=1`),
      read: (id: string) =>
        bytes(
          fetcher,
          `/api/document-files/${encodeURIComponent(id)}`,
          'DOCUMENT_FILE_UNAVAILABLE',
        ),
    },
  };
}
export type ContentApi = ReturnType<typeof createContentApi>;

export interface ContentSession {
  origin: string;
  userId: string;
  isCurrent(): boolean | Promise<boolean>;
  token(): Promise<string>;
  fetch?: typeof fetch;
}

/** The session's fetcher: the web view's own fetch, signed for the account, with a time-out. */
export function sessionContentFetcher(session: ContentSession): ContentFetcher {
  return async (path, init = {}) => {
    if (!(await session.isCurrent())) throw new Error('AUTH_REQUIRED');
    const token = await session.token();
    const headers = new Headers(init.headers);
    headers.set('X-Talvor-Account', session.userId);
    headers.set('Authorization', `Bearer ${token}`);
    const response = await (session.fetch ?? fetch)(new URL(path, session.origin), {
      ...init,
      headers,
      signal: AbortSignal.timeout(CONTENT_TIMEOUT_MS),
    });
    if (!(await session.isCurrent())) throw new Error('AUTH_REQUIRED');
    return response;
  };
}
