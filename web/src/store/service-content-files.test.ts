// The fake web service's note images and original document files over loopback HTTP: binary
// bodies kept byte for byte, the shapes the content API reads, CORS answers and preflights.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { noteImageId } from '../content/markdown';
import { createContentApi } from './content-api';

// Node-only modules are loaded by name so that the page's type program stays free of them.
type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const load = (name: string): Promise<Loose> => import(/* @vite-ignore */ name);
const source = (file: string) =>
  new URL(`../../../tools/fake-service/src/${file}`, import.meta.url).href;

const ADA = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01';
const PAGE = 'talvor://app';

let service: Loose;
let origin = '';
let token = '';

beforeEach(async () => {
  const { createFakeService } = await load(source('server.ts'));
  service = createFakeService();
  await new Promise<void>((resolve) => service.server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${service.server.address().port}`;
  token = service.state.issueToken(service.state.accounts.get(ADA));
});

afterEach(async () => {
  service.server.closeAllConnections();
  await new Promise((resolve) => service.server.close(resolve));
});

const api = (account = ADA) =>
  createContentApi((path, init = {}) => {
    const headers = new Headers(init.headers);
    headers.set('authorization', `Bearer ${token}`);
    headers.set('x-talvor-account', account);
    headers.set('origin', PAGE);
    return fetch(new URL(path, origin), { ...init, headers });
  });

describe('note images', () => {
  it('keeps an uploaded image byte for byte and counts it in the usage', async () => {
    const bytes = new Uint8Array([
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0xff, 0x00, 0xc3,
    ]);
    const file = new File([bytes], 'photo.png', { type: 'image/png' });
    const uploaded = (await api().images.upload(file)) as { src: string };
    const id = noteImageId(uploaded.src);
    expect(id).not.toBeNull();
    expect(new Uint8Array(await api().images.read(id!))).toEqual(bytes);
    expect(await api().images.usage()).toMatchObject({
      configured: true,
      usedBytes: bytes.length,
    });
  });

  it('refuses other file types, strangers and another account', async () => {
    await expect(api().images.upload(new File(['x'], 'note.txt'))).rejects.toThrow(
      'UNSUPPORTED_IMAGE_TYPE',
    );
    await expect(api('0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e99').images.usage()).rejects.toThrow(
      'ACCOUNT_MISMATCH',
    );
    const anonymous = await fetch(`${origin}/api/note-images`, { headers: { origin: PAGE } });
    expect(anonymous.status).toBe(401);
    expect(anonymous.headers.get('access-control-allow-origin')).toBe(PAGE);
  });
});

describe('document files', () => {
  it("answers a registered file's info and bytes", async () => {
    const control = (await load(source('content-files.ts'))) as Loose;
    const stored = control.registerDocumentFile(service.workspaces, ADA, {
      filename: 'lease.txt',
      bytes: new TextEncoder().encode('Rent is due monthly.'),
      contentType: 'text/plain',
      extractionStatus: 'too_large',
    });
    expect(await api().documents.info(stored.id)).toMatchObject({
      filename: 'lease.txt',
      bytes: 20,
      extractionStatus: 'too_large',
    });
    const text = new TextDecoder().decode(await api().documents.read(stored.id));
    expect(text).toBe('Rent is due monthly.');
    await expect(api().documents.read('0190f5a4-0000-7000-8000-000000000000')).rejects.toThrow(
      'DOCUMENT_FILE_UNAVAILABLE',
    );
  });
});

it('answers preflights for the content routes with the headers the page sends', async () => {
  for (const path of ['/api/note-images', '/api/note-images/x', '/api/document-files/x']) {
    const answer = await fetch(`${origin}${path}`, {
      method: 'OPTIONS',
      headers: {
        origin: PAGE,
        'access-control-request-method': 'POST',
        'access-control-request-headers': 'authorization,x-talvor-account,content-type',
      },
    });
    expect(answer.status).toBe(204);
    expect(answer.headers.get('access-control-allow-origin')).toBe(PAGE);
    expect(answer.headers.get('access-control-allow-headers')?.toLowerCase()).toContain(
      'x-talvor-account',
    );
  }
});
