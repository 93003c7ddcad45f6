// The stored generation asked once for a round of questions, and asked again as soon as a write
// of the document starts, time passes or another desktop is asked.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopDocumentPort, newDocument } from './account-document';
import { FakeDesktop } from './fake-desktop';
import { GENERATION_REUSE_MS } from './generation-answers';
import { DEVICE, USER } from './test-support';

let cleanup: () => void = () => undefined;
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function desktopWithDocument() {
  const desktop = new FakeDesktop();
  cleanup = desktop.install();
  desktop.documents.set(USER, { generation: 3, body: '{}' });
  return desktop;
}

const asked = (desktop: FakeDesktop) => desktop.commands('local_generation').length;

describe('stored generation answers', () => {
  it('asks once for the questions of one round', async () => {
    const desktop = desktopWithDocument();
    const [view, delivery] = [desktopDocumentPort(USER), desktopDocumentPort(USER)];
    const answers = await Promise.all([
      view.storedGeneration!(),
      delivery.storedGeneration!(),
      view.storedGeneration!(),
    ]);
    expect(await delivery.storedGeneration!()).toBe(3);
    expect(answers).toEqual([3, 3, 3]);
    expect(asked(desktop)).toBe(1);
  });

  it('asks again once a write by any repository of the account has started', async () => {
    const desktop = desktopWithDocument();
    desktop.documents.delete(USER);
    const [reader, writer] = [desktopDocumentPort(USER), desktopDocumentPort(USER)];
    expect(await reader.storedGeneration!()).toBeNull();

    // A question asked while the write is out is not answered from before it began.
    let finish: () => void = () => undefined;
    const stored = new Promise<void>((resolve) => (finish = resolve));
    const write = desktop.handlers.get('local_write');
    desktop.handlers.set('local_write', async () => {
      await stored;
      desktop.documents.set(USER, { generation: 1, body: '{}' });
      return null;
    });
    const writing = writer.write(newDocument(USER, DEVICE), 0);
    const during = reader.storedGeneration!();
    finish();
    await writing;
    if (write) desktop.handlers.set('local_write', write);
    else desktop.handlers.delete('local_write');
    expect(await during).toBeNull();
    expect(await reader.storedGeneration!()).toBe(1);
    expect(asked(desktop)).toBe(3);

    await writer.erase();
    expect(await reader.storedGeneration!()).toBeNull();
    expect(asked(desktop)).toBe(4);
  });

  it('asks again once the answer is older than the reuse time', async () => {
    const desktop = desktopWithDocument();
    let now = 1_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    const port = desktopDocumentPort(USER);
    await port.storedGeneration!();
    now += GENERATION_REUSE_MS - 1;
    await port.storedGeneration!();
    expect(asked(desktop)).toBe(1);
    desktop.documents.set(USER, { generation: 4, body: '{}' });
    now += 1;
    expect(await port.storedGeneration!()).toBe(4);
    expect(asked(desktop)).toBe(2);
  });

  it('shares nothing between two desktops, and keeps no failed answer', async () => {
    const first = desktopWithDocument();
    await desktopDocumentPort(USER).storedGeneration!();
    cleanup();
    const second = new FakeDesktop();
    cleanup = second.install();
    second.refuseNext.set('local_generation', 'STORAGE_UNAVAILABLE');
    await expect(desktopDocumentPort(USER).storedGeneration!()).rejects.toBe('STORAGE_UNAVAILABLE');
    expect(await desktopDocumentPort(USER).storedGeneration!()).toBeNull();
    expect([asked(first), asked(second)]).toEqual([1, 2]);
  });
});
