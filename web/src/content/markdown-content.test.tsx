// @vitest-environment happy-dom
// Note images in shown Markdown: one read per image, released with the last view, failures shown.
import { cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContentProvider, type NoteImagePort } from './content-context';
import { MarkdownContent } from './markdown-content';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

const ID = '0190a5b2-7c3d-7e4f-8a9b-0123456789ab';
const NOTE = `![chart](/api/note-images/${ID})`;

let created: string[];
let revoked: string[];
beforeEach(() => {
  created = [];
  revoked = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    const url = `blob:image-${created.length}`;
    created.push(url);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function port(read: NoteImagePort['read']): NoteImagePort {
  return { read: vi.fn(read), upload: vi.fn(), usage: vi.fn() };
}

describe('MarkdownContent', () => {
  it('reads an image once for two views and revokes it when both are gone', async () => {
    const images = port(async () => new Uint8Array([1, 2, 3]));
    const { container, unmount } = render(
      <ContentProvider value={{ images }}>
        <MarkdownContent value={NOTE} />
        <MarkdownContent value={NOTE} />
      </ContentProvider>,
    );
    const shown = () =>
      [...container.querySelectorAll('img')].map((img) => img.getAttribute('src'));
    await waitFor(() => expect(shown()).toEqual(['blob:image-0', 'blob:image-0']));
    expect(images.read).toHaveBeenCalledTimes(1);
    expect(images.read).toHaveBeenCalledWith(ID);
    unmount();
    expect(revoked).toEqual(['blob:image-0']);
  });

  it('never lets the web view request a note image itself', () => {
    const images = port(() => new Promise(() => {}));
    const { container } = render(
      <ContentProvider value={{ images }}>
        <MarkdownContent value={NOTE} className="extra" />
      </ContentProvider>,
    );
    const img = container.querySelector('img')!;
    expect(img.hasAttribute('src')).toBe(false);
    expect(img.dataset.noteImage).toBe(ID);
    expect(container.firstElementChild?.className).toBe('markdown-content extra');
  });

  it('shows the unavailable text when the image cannot be read, and reads again later', async () => {
    const images = port(async () => Promise.reject(new Error('API_UNAVAILABLE')));
    const { container, unmount } = render(
      <ContentProvider value={{ images }}>
        <MarkdownContent value={NOTE} />
      </ContentProvider>,
    );
    await waitFor(() =>
      expect(container.querySelector('.note-image-unavailable')?.textContent).toBe(
        'Image unavailable. Connect to load it.',
      ),
    );
    unmount();
    render(
      <ContentProvider value={{ images }}>
        <MarkdownContent value={NOTE} />
      </ContentProvider>,
    );
    await waitFor(() => expect(images.read).toHaveBeenCalledTimes(2));
  });

  it('drops an image whose read ends after its last view went away', async () => {
    let finish!: (bytes: Uint8Array) => void;
    const images = port(() => new Promise((resolve) => (finish = resolve)));
    const { unmount } = render(
      <ContentProvider value={{ images }}>
        <MarkdownContent value={NOTE} />
      </ContentProvider>,
    );
    await waitFor(() => expect(images.read).toHaveBeenCalled());
    unmount();
    finish(new Uint8Array([1]));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(created).toEqual([]);
  });
});
