// @vitest-environment happy-dom
// Changes run one at a time: a second while one runs is refused at once, and a failure leaves its
// user message until the next change starts.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { useBusyRun } from './use-busy-run';

afterEach(cleanup);

it('runs one change at a time and shows the failure of the last', async () => {
  const { result } = renderHook(() => useBusyRun());
  let finish = () => {};
  let first: Promise<boolean> = Promise.resolve(false);
  act(() => {
    first = result.current.run(() => new Promise<void>((resolve) => (finish = resolve)));
  });
  expect([result.current.busy, result.current.busyRef.current]).toEqual([true, true]);
  let second: boolean | null = null;
  await act(async () => {
    second = await result.current.run(() => Promise.resolve());
  });
  expect(second).toBe(false);
  await act(async () => {
    finish();
    expect(await first).toBe(true);
  });
  expect([result.current.busy, result.current.busyRef.current]).toEqual([false, false]);

  let failed: boolean | null = null;
  await act(async () => {
    failed = await result.current.run(() => Promise.reject(new Error('SYNC_CONFLICT')));
  });
  expect(failed).toBe(false);
  expect(result.current.error).toMatch(/changed on another device/);
  expect(result.current.busy).toBe(false);

  // The next change clears it as it starts.
  act(() => {
    void result.current.run(() => new Promise<void>(() => {}));
  });
  expect(result.current.error).toBe('');
});
