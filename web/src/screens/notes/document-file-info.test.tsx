// @vitest-environment happy-dom
// A document's original file: its details, the extraction notice, the offline state, and the
// download saved under a safe name.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContentProvider } from '../../content/content-context';
import { idOf } from '../../model/test-fixtures';
import { DocumentFileInfo, type DocumentFilesPort } from './document-file-info';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const FILE = idOf(80);

function setup(
  info: unknown,
  offline = false,
  read: () => Promise<Blob | ArrayBuffer | Uint8Array> = async () => new Uint8Array([1, 2]),
) {
  const files = { info: vi.fn(async () => info), read } satisfies DocumentFilesPort;
  render(
    <ContentProvider value={{ documents: files }}>
      <DocumentFileInfo fileId={FILE} offline={offline} />
    </ContentProvider>,
  );
  return files;
}

const download = () =>
  screen.getByRole('button', { name: 'Download original' }) as HTMLButtonElement;

describe('DocumentFileInfo', () => {
  it('shows the name and size, and the extraction notice unless the text is ready', async () => {
    setup({ filename: 'scan.pdf', bytes: 2560, extractionStatus: 'no_text' });
    expect(await screen.findByText('scan.pdf · 2.5 KB')).toBeTruthy();
    expect(screen.getByText('Original saved. No text was found; OCR is not enabled.')).toBeTruthy();
    expect(download().disabled).toBe(false);
  });

  it('asks for nothing while offline and keeps the download off', () => {
    const files = setup({ filename: 'a.pdf', bytes: 1, extractionStatus: 'ready' }, true);
    expect(
      screen.getByText('Original files require a connection. Saved text is available offline.'),
    ).toBeTruthy();
    expect(files.info).not.toHaveBeenCalled();
    expect(download().disabled).toBe(true);
  });

  it.each([
    ['../../x', 'x'],
    ['CON.txt', '_CON.txt'],
    ['bad\u0000na\u001fme.pdf', 'badname.pdf'],
    [`${'n'.repeat(300)}.pdf`, `${'n'.repeat(196)}.pdf`],
  ])('saves %j as %j', async (filename, saved) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      names.push(this.download);
    });
    const revoke = vi.spyOn(URL, 'revokeObjectURL');
    setup({ filename, bytes: 2, extractionStatus: 'ready' });
    await waitFor(() => expect(download().disabled).toBe(false));
    await act(async () => {
      fireEvent.click(download());
    });
    expect(names).toEqual([saved]);
    expect(revoke).not.toHaveBeenCalled();
    await act(async () => {
      vi.advanceTimersByTime(30_000);
    });
    expect(revoke).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it('shows a failed download as an alert', async () => {
    const read = vi.fn(async (): Promise<Blob> => {
      throw new Error('DOCUMENT_FILE_UNAVAILABLE');
    });
    setup({ filename: 'a.pdf', bytes: 1, extractionStatus: 'ready' }, false, read);
    await waitFor(() => expect(download().disabled).toBe(false));
    await act(async () => {
      fireEvent.click(download());
    });
    expect(screen.getByRole('alert').textContent).not.toBe('');
  });
});
