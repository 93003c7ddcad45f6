// @vitest-environment happy-dom
// The page's answer to the program's exit request: every open draft written at once (with what the
// rich editor still held back), then one "exit_ready", also when nothing was to be written or a
// write failed, after a slow write but before the program stops waiting for a hanging one, and no
// sync work started while it waits.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContentProvider } from '../content/content-context';
import { useRecoveryDraft } from '../content/drafts/use-recovery-draft';
import { editPending } from '../kit/pending-edits';
import { FakeDesktop } from '../store/fake-desktop';
import { registerExitWrite } from '../store/exit-writes';
import { draftStore, draftsRead } from '../testing/draft-store';
import { listenExitRequests } from './exit-request';

const EXIT = 'talvor://exit-requested';
const READY = 'plugin:webview|exit_ready';

const cleanups: (() => void)[] = [];
afterEach(() => {
  cleanup();
  for (const undo of cleanups.splice(0).reverse()) undo();
});

async function listening(limitMs?: number) {
  const desktop = new FakeDesktop();
  cleanups.push(desktop.install());
  desktop.handlers.set(READY, () => null);
  const quiet = vi.fn();
  const stop = await listenExitRequests({ quiet, limitMs });
  cleanups.push(stop);
  return { desktop, quiet };
}

const answers = (desktop: FakeDesktop) => desktop.commands(READY).length;

/** An editor whose text the rich editor hands over later, as the real one does. */
function Editor({ onHand }: { onHand(hand: (text: string) => void): void }) {
  const [text, setText] = useState('');
  const value = { title: '', content: text, starred: false, tagIds: [] };
  useRecoveryDraft('new', null, value, text !== '');
  const [owner] = useState(() => ({}));
  onHand((next) => editPending(owner, null, () => setText(next)));
  return <p>{text}</p>;
}

describe('the exit request', () => {
  it('writes an open draft at once, with the text the rich editor held back, then answers', async () => {
    const { desktop, quiet } = await listening();
    const store = draftStore();
    let hand: (text: string) => void = () => undefined;
    render(
      <ContentProvider value={{ drafts: store.drafts }}>
        <Editor onHand={(given) => (hand = given)} />
      </ContentProvider>,
    );
    await draftsRead(store);
    // Handed over, not rendered yet: only the program's end renders it before writing.
    hand('Milk and bread');
    act(() => desktop.emit(EXIT, { reason: 'signal' }));
    expect(quiet).toHaveBeenLastCalledWith(true);
    await waitFor(() => expect(answers(desktop)).toBe(1));
    // Written without the usual delay, and on disk before the answer.
    expect(store.live('new')).toMatchObject({ content: 'Milk and bread' });
    expect(store.drafts.save).toHaveBeenCalledTimes(1);
    expect(quiet).toHaveBeenLastCalledWith(false);
  });

  it.each([
    ['nothing to write', () => undefined],
    [
      'a write that fails',
      () => {
        cleanups.push(registerExitWrite(() => Promise.reject(new Error('STORAGE_UNAVAILABLE'))));
      },
    ],
  ])('answers once with %s, however often the request comes meanwhile', async (_name, setUp) => {
    const { desktop } = await listening();
    setUp();
    let release = () => {};
    cleanups.push(registerExitWrite(() => new Promise<void>((done) => (release = done))));
    desktop.emit(EXIT, { reason: 'quit' });
    desktop.emit(EXIT, { reason: 'quit' });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(answers(desktop)).toBe(0);
    release();
    await waitFor(() => expect(answers(desktop)).toBe(1));
    desktop.emit(EXIT, { reason: 'session' });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(answers(desktop)).toBe(1);
    expect(desktop.commands(READY)[0].args).toEqual({});
  });

  it('answers after its own bound when a write never ends', async () => {
    const { desktop } = await listening(50);
    cleanups.push(registerExitWrite(() => new Promise(() => undefined)));
    desktop.emit(EXIT, { reason: 'signal' });
    await waitFor(() => expect(answers(desktop)).toBe(1));
  });

  // The program waits up to 20 s after a signal or a Quit; a busy machine may take many seconds.
  it('waits by default for a write that takes many seconds, and answers before the program stops waiting', async () => {
    const { desktop } = await listening();
    vi.useFakeTimers();
    cleanups.push(() => vi.useRealTimers());
    let finish = () => {};
    const slow = registerExitWrite(() => new Promise<void>((done) => (finish = done)));
    desktop.emit(EXIT, { reason: 'signal' });
    await vi.advanceTimersByTimeAsync(15_000);
    expect(answers(desktop)).toBe(0);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(answers(desktop)).toBe(1);
    slow();

    cleanups.push(registerExitWrite(() => new Promise(() => undefined)));
    desktop.emit(EXIT, { reason: 'quit' });
    await vi.advanceTimersByTimeAsync(20_000 - 1);
    expect(answers(desktop)).toBe(2);
  });
});
