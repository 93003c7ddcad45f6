// The writes the page runs when the program is asked to end: all at once, each settled whether it
// succeeds or fails, and none holding the end past the bound.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { registerExitWrite, runExitWrites } from './exit-writes';

const stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  vi.useRealTimers();
});

const register = (write: () => Promise<unknown>) => stops.push(registerExitWrite(write));

describe('runExitWrites', () => {
  it('starts every registered write at once and settles when the last one has', async () => {
    const order: string[] = [];
    let finishSlow = () => {};
    register(
      () =>
        new Promise<void>((resolve) => {
          order.push('slow started');
          finishSlow = () => {
            order.push('slow done');
            resolve();
          };
        }),
    );
    register(async () => {
      order.push('failing started');
      throw new Error('STORAGE_UNAVAILABLE');
    });
    register(() => {
      throw new Error('thrown before any wait');
    });
    let settled = false;
    const run = runExitWrites(60_000).then(() => {
      settled = true;
    });
    await Promise.resolve();
    expect(order).toEqual(['slow started', 'failing started']);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(settled).toBe(false);
    finishSlow();
    await run;
    expect(order.at(-1)).toBe('slow done');
  });

  it('lets the program end after the bound when a write hangs, and runs no write that left', async () => {
    vi.useFakeTimers();
    const gone = vi.fn(async () => undefined);
    const leave = registerExitWrite(gone);
    leave();
    register(() => new Promise(() => undefined));
    let settled = false;
    const run = runExitWrites(2_500).then(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(2_499);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(settled).toBe(true);
    expect(gone).not.toHaveBeenCalled();
  });

  it('settles at once with nothing to write', async () => {
    vi.useFakeTimers();
    await runExitWrites(2_500);
    expect(vi.getTimerCount()).toBe(0);
  });
});
