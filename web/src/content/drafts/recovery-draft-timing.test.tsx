// @vitest-environment happy-dom
// When an editor's recovery draft is written while the person types without a pause: at least
// every DRAFT_MAX_WAIT_MS, never two writes of one editor at once, and the whole text once the
// typing stops.
import { act, cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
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

async function typeBurst(rerender: (props: { content: string }) => void) {
  const started = Date.now();
  for (let typed = 1; typed <= BURST.length; typed += 1) {
    rerender({ content: BURST.slice(0, typed) });
    await act(() => vi.advanceTimersByTimeAsync(KEY_INTERVAL_MS));
  }
  return started;
}

it('writes a burst of typing at least every 2 s while it goes on, and all of it when it stops', async () => {
  const { rerender, store, writes } = await openEditor();
  const started = await typeBurst(rerender);
  const ended = Date.now();

  const during = writes.filter((write) => write.at < ended);
  expect(during.length).toBeGreaterThanOrEqual(3);
  // No unsaved change waits longer than the longest wait (give or take one key).
  const gaps = [started, ...during.map((write) => write.at)].map(
    (at, index, all) => (all[index + 1] ?? ended) - at,
  );
  expect(Math.max(...gaps)).toBeLessThanOrEqual(DRAFT_MAX_WAIT_MS + KEY_INTERVAL_MS);
  for (const write of during) expect(BURST.startsWith(write.content)).toBe(true);

  await act(() => vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS));
  expect(store.live('new')).toMatchObject({ content: BURST });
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
  // 7.5 s of typing: the first write at 2 s ends at 8 s; one more then takes the rest.
  expect(writes).toHaveLength(2);
  expect(store.live('new')).toMatchObject({ content: BURST });
});
