// @vitest-environment happy-dom
// The guided tour on the real overlay, by keyboard: each step starts with the focus on Next (Done
// on the last), so Return walks the tour to its end instead of skipping it.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { ProductTourState } from '../../model/preferences';
import { ProductTour } from './product-tour';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  // happy-dom lays nothing out: the shell's parts get a size, so the overlay finds them.
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return this.hasAttribute('data-box') ? new DOMRect(10, 10, 200, 40) : new DOMRect();
  });
  vi.stubGlobal('matchMedia', () => ({ matches: true }));
});

afterEach(() => {
  cleanup();
  document.querySelectorAll('.driver-popover, .driver-overlay').forEach((node) => node.remove());
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

// Captured before the fake timers: the overlay's chunk loads in real time.
const realTimeout = globalThis.setTimeout;
const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
/** Lets the overlay's chunk load (real time) and its steps settle (fake time) until `done`. */
async function until(done: () => boolean) {
  const end = Date.now() + 10_000;
  while (!done() && Date.now() < end) {
    await settle(50);
    await act(() => new Promise((resolve) => realTimeout(resolve, 0)));
  }
  expect(done()).toBe(true);
}
const popover = () => document.querySelector<HTMLElement>('.driver-popover.talvor-tour');
const step = () => popover()?.querySelector('.driver-popover-progress-text')?.textContent;

it('starts each step on Next, and Return on it walks the overview to Done', async () => {
  const write = vi.fn<(value: ProductTourState) => Promise<unknown>>(async () => undefined);
  const storage = { read: async () => ({}) as never, write };
  const view = render(
    <ProductTour
      storage={storage}
      request={{ serial: 0, guide: 'overview' }}
      dark={false}
      navigate={async () => true}
    />,
  );
  document.body.insertAdjacentHTML(
    'afterbegin',
    `<div class="talvor-shell">
      <nav data-tour="feature-navigation" data-box><button>Tasks</button></nav>
      <main id="content" data-guide-module="dashboard" data-box></main>
      <button data-tour="notifications" data-box>Notifications</button>
      <details data-tour="account" data-box><summary>Me</summary></details>
      <button data-tour="assistant" data-box>Assistant</button>
    </div>`,
  );
  view.rerender(
    <ProductTour
      storage={storage}
      request={{ serial: 1, guide: 'overview' }}
      dark={false}
      navigate={async () => true}
    />,
  );
  await until(() => step() === '1/5');
  const seen: string[] = [];
  for (let at = 1; at <= 5; at++) {
    expect(step()).toBe(`${at}/5`);
    const focused = document.activeElement as HTMLElement;
    expect(focused.classList.contains('driver-popover-next-btn')).toBe(true);
    seen.push(focused.textContent ?? '');
    // Return on a button is its click.
    fireEvent.keyDown(focused, { key: 'Enter' });
    fireEvent.click(focused);
    await until(() => (at === 5 ? popover() === null : step() === `${at + 1}/5`));
  }
  expect(seen).toEqual(['Next', 'Next', 'Next', 'Next', 'Done']);
  expect(popover()).toBeNull();
  await settle();
  expect(write.mock.calls.map(([value]) => value.status)).toEqual(['completed']);
});
