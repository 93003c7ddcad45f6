// @vitest-environment happy-dom
// The shown time: renewed as each minute begins, never while the window is hidden, and at once
// when it is shown or focused again.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { untilNextMinute, useNow } from './use-now';

let visibility: DocumentVisibilityState = 'visible';

beforeEach(() => {
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(new Date('2026-03-02T09:00:40.000Z'));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const setVisibility = (state: DocumentVisibilityState) => {
  visibility = state;
  act(() => {
    document.dispatchEvent(new Event('visibilitychange'));
  });
};

it.each([
  [Date.parse('2026-03-02T09:00:40.000Z'), 20_005],
  [Date.parse('2026-03-02T09:00:00.000Z'), 60_005],
  [Date.parse('2026-03-02T09:00:59.999Z'), 6],
])('waits from %i to just past the next minute (%i ms)', (now, wait) => {
  expect(untilNextMinute(now)).toBe(wait);
});

it('renews as each minute begins, not between', () => {
  const { result } = renderHook(() => useNow());
  expect(result.current).toBe('2026-03-02T09:00:40.000Z');
  act(() => vi.advanceTimersByTime(19_000));
  expect(result.current).toBe('2026-03-02T09:00:40.000Z');
  act(() => vi.advanceTimersByTime(1_005));
  expect(result.current).toBe('2026-03-02T09:01:00.005Z');
  act(() => vi.advanceTimersByTime(60_000));
  expect(result.current).toBe('2026-03-02T09:02:00.005Z');
});

it('stands still while hidden and renews when shown or focused', () => {
  const { result } = renderHook(() => useNow());
  setVisibility('hidden');
  act(() => vi.advanceTimersByTime(5 * 60_000));
  expect(result.current).toBe('2026-03-02T09:00:40.000Z');
  expect(vi.getTimerCount()).toBe(0);
  setVisibility('visible');
  expect(result.current).toBe('2026-03-02T09:05:40.000Z');
  act(() => vi.advanceTimersByTime(20_005));
  expect(result.current).toBe('2026-03-02T09:06:00.005Z');
  act(() => vi.advanceTimersByTime(1_000));
  act(() => {
    window.dispatchEvent(new Event('focus'));
  });
  expect(result.current).toBe('2026-03-02T09:06:01.005Z');
});
