// @vitest-environment happy-dom
// When an editor's recovery draft is written while the person types without a pause: the first
// keys of each run of typing DRAFT_SAVE_DELAY_MS after the first of them, then at least every
// DRAFT_MAX_WAIT_MS, never two writes of one editor at once, and the whole text once the typing
// stops; and at the program's end, text typed before the stored draft was read once it has been.
import { act, cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { runExitWrites } from '../../store/exit-writes';
import { draftStore } from '../../testing/draft-store';
import { ContentProvider } from '../content-context';
import { DRAFT_MAX_WAIT_MS, DRAFT_SAVE_DELAY_MS, useRecoveryDraft } from './use-recovery-draft';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const KEY_INTERVAL_MS = 25;
const BURST = 'The quick brown fox jumps over the lazy dog. '.repeat(7).slice(0, 300);

const noteOf = (content: string) => ({ content, title: '', starred: false, tagIds: [] });

/** An editor of a new note, its draft store, and what each save was asked to write, and when. */
async function openEditor(store = draftStore()) {
  const writes: { at: number; content: string }[] = [];
  const save = store.drafts.save.getMockImplementation()!;
  store.drafts.save.mockImplementation((key, value, ...rest) => {
    writes.push({ at: Date.now(), content: (value as { content: string }).content });
    return save(key, value, ...rest);
  });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ContentProvider value={{ drafts: store.drafts }}>{children}</ContentProvider>
  );
  const view = renderHook(
    ({ content }: { content: string }) =>
      useRecoveryDraft('new', null, noteOf(content), content !== ''),
    { initialProps: { content: '' }, wrapper },
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
  return { ...view, store, writes };
}

/** Types `burst` after what `before` holds, one key every KEY_INTERVAL_MS. */
async function typeBurst(
  rerender: (props: { content: string }) => void,
  burst = BURST,
  before = '',
) {
  const started = Date.now();
  for (let typed = 1; typed <= burst.length; typed += 1) {
    rerender({ content: before + burst.slice(0, typed) });
    await act(() => vi.advanceTimersByTimeAsync(KEY_INTERVAL_MS));
  }
  return started;
}

it('writes a burst of typing soon after its first key, at least every 2 s while it goes on, and all of it when it stops', async () => {
  const { rerender, store, writes } = await openEditor();
  const started = await typeBurst(rerender);
  const ended = Date.now();

  const during = writes.filter((write) => write.at < ended);
  // A program killed a moment after typing started still keeps the first keys.
  expect(during[0].at - started).toBeLessThanOrEqual(DRAFT_SAVE_DELAY_MS);
  expect(during[0].content).not.toBe('');
  expect(during.length).toBeGreaterThanOrEqual(4);
  // No unsaved change waits longer than the longest wait (give or take one key).
  const gaps = [started, ...during.map((write) => write.at)].map(
    (at, index, all) => (all[index + 1] ?? ended) - at,
  );
  expect(Math.max(...gaps)).toBeLessThanOrEqual(DRAFT_MAX_WAIT_MS + KEY_INTERVAL_MS);
  for (const write of during) expect(BURST.startsWith(write.content)).toBe(true);

  await act(() => vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS));
  expect(store.live('new')).toMatchObject({ content: BURST });

  // After the pause, the next run of typing starts again with the short wait.
  const more = ' More, typed after a pause of its own.';
  const again = await typeBurst(rerender, more, BURST);
  await act(() => vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS));
  const next = writes.find((write) => write.at > again);
  expect(next!.at - again).toBeLessThanOrEqual(DRAFT_SAVE_DELAY_MS);
  expect(store.live('new')).toMatchObject({ content: BURST + more });
});

it('never runs two writes at once, and a slow one is followed by one write of the latest text', async () => {
  const store = draftStore();
  const save = store.drafts.save.getMockImplementation()!;
  let running = 0;
  let most = 0;
  // Each write takes longer than the longest wait.
  store.drafts.save.mockImplementation(async (...args) => {
    running += 1;
    most = Math.max(most, running);
    await new Promise((resolve) => setTimeout(resolve, 3 * DRAFT_MAX_WAIT_MS));
    running -= 1;
    return save(...args);
  });
  const { rerender, writes } = await openEditor(store);
  await typeBurst(rerender);
  await act(() => vi.advanceTimersByTimeAsync(10 * DRAFT_MAX_WAIT_MS));

  expect(most).toBe(1);
  // 7.5 s of typing: the first write at 0.7 s ends at 6.7 s, the one that waited for it takes the
  // text typed by then, and one more the rest.
  expect(writes).toHaveLength(3);
  expect(store.live('new')).toMatchObject({ content: BURST });
});

it('writes at the end what was typed before the stored draft was read, once it answers, keeping that draft', async () => {
  const store = draftStore({ new: { value: noteOf('Stored before') } });
  const load = store.drafts.load.getMockImplementation()!;
  let answer = () => {};
  store.drafts.load.mockImplementationOnce(
    (key) => new Promise((resolve) => (answer = () => resolve(load(key)))),
  );
  const { rerender } = await openEditor(store);
  rerender({ content: 'Typed at once' });

  let ended = false;
  const end = runExitWrites().then(() => (ended = true));
  await act(() => vi.advanceTimersByTimeAsync(1_000));
  expect(ended).toBe(false);
  expect(store.drafts.save).not.toHaveBeenCalled();
  await act(async () => answer());
  await act(() => end);
  expect(store.live('new')).toMatchObject({
    content: 'Typed at once',
    earlier: [{ value: noteOf('Stored before') }],
  });
});
