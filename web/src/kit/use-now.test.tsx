// @vitest-environment happy-dom
// The shown time: renewed every 30 seconds, never while the window is hidden, and at once when it
// is shown or focused again.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useNow } from './use-now';

let visibility: DocumentVisibilityState = 'visible';

beforeEach(() => {
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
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

it('renews every 30 seconds while shown', () => {
  const { result } = renderHook(() => useNow());
  expect(result.current).toBe('2026-03-02T09:00:40.000Z');
  act(() => vi.advanceTimersByTime(29_999));
  expect(result.current).toBe('2026-03-02T09:00:40.000Z');
  act(() => vi.advanceTimersByTime(1));
  expect(result.current).toBe('2026-03-02T09:01:10.000Z');
});

it('stands still while hidden and renews when shown or focused', () => {
  const { result } = renderHook(() => useNow());
  setVisibility('hidden');
  act(() => vi.advanceTimersByTime(5 * 60_000));
  expect(result.current).toBe('2026-03-02T09:00:40.000Z');
  expect(vi.getTimerCount()).toBe(0);
  setVisibility('visible');
  expect(result.current).toBe('2026-03-02T09:05:40.000Z');
  act(() => vi.advanceTimersByTime(30_000));
  expect(result.current).toBe('2026-03-02T09:06:10.000Z');
  act(() => vi.advanceTimersByTime(1_000));
  act(() => {
    window.dispatchEvent(new Event('focus'));
  });
  expect(result.current).toBe('2026-03-02T09:06:11.000Z');
});
