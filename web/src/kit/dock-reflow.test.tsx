// @vitest-environment happy-dom
// When the card grid animates as the docked panel moves, and that it always puts every style back.
// Where the cards go is measured in the real web engine (the end-to-end kit fixtures).
import { act, cleanup, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DOCK_REFLOW_EASING, DOCK_REFLOW_MS, useDockReflow } from './dock-reflow';

interface Options {
  cards?: number;
  sidebar?: boolean;
  dockWidth?: string | null;
  enabled?: boolean;
}

function Grid({ cards, enabled }: { cards: number; enabled: boolean }) {
  const grid = useRef<HTMLDivElement>(null);
  useDockReflow(grid, [cards], enabled);
  return (
    <div ref={grid} className="card-grid">
      {Array.from({ length: cards }, (_, index) => (
        <article key={index} style={index === 0 ? { width: '10px' } : undefined}>
          card {index}
        </article>
      ))}
    </div>
  );
}

function Shell({ cards = 3, sidebar = true, dockWidth = '300px', enabled = true }: Options) {
  const style = dockWidth === null ? {} : { '--desktop-dock-width': dockWidth };
  return (
    <div className="desktop-panel-shell" style={style as React.CSSProperties}>
      {sidebar ? <aside className="sidebar" /> : null}
      <main>
        <Grid cards={cards} enabled={enabled} />
      </main>
    </div>
  );
}

let reducedMotion = false;
const motionListeners = new Set<() => void>();
let animations: { cancel: ReturnType<typeof vi.fn> }[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  reducedMotion = false;
  motionListeners.clear();
  animations = [];
  vi.spyOn(window, 'matchMedia').mockImplementation(
    (query: string) =>
      ({
        get matches() {
          return query.includes('reduced-motion') && reducedMotion;
        },
        addEventListener: (_: string, listener: () => void) => motionListeners.add(listener),
        removeEventListener: (_: string, listener: () => void) => motionListeners.delete(listener),
      }) as unknown as MediaQueryList,
  );
  Element.prototype.animate = vi.fn(function () {
    const animation = { cancel: vi.fn() };
    animations.push(animation);
    return animation as unknown as Animation;
  });
});

afterEach(() => {
  cleanup();
  for (const mark of document.querySelectorAll('[data-resizing]')) mark.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const shell = () => document.querySelector<HTMLElement>('.desktop-panel-shell')!;
const grid = () => document.querySelector<HTMLElement>('.card-grid')!;
const cards = () => [...grid().children] as HTMLElement[];

function startTransition(property = 'grid-template-columns', target: Element = shell()) {
  const event = new Event('transitionstart', { bubbles: true });
  Object.defineProperty(event, 'propertyName', { value: property });
  act(() => void target.dispatchEvent(event));
}

const animating = () => cards().some((card) => card.style.position === 'absolute');

describe('useDockReflow', () => {
  it('animates every card and the grid over 320 ms, then puts every style back', () => {
    render(<Shell />);
    startTransition();
    expect(cards().map((card) => card.style.position)).toEqual([
      'absolute',
      'absolute',
      'absolute',
    ]);
    expect(grid().style.height).not.toBe('');
    expect(Element.prototype.animate).toHaveBeenCalledTimes(4);
    expect(vi.mocked(Element.prototype.animate).mock.calls[0][1]).toEqual({
      duration: DOCK_REFLOW_MS,
      easing: DOCK_REFLOW_EASING,
    });
    act(() => void vi.advanceTimersByTime(DOCK_REFLOW_MS));
    expect(animations.every((animation) => animation.cancel.mock.calls.length === 1)).toBe(true);
    expect(cards()[0].getAttribute('style')).toBe('width: 10px;');
    expect(cards()[1].getAttribute('style') ?? '').toBe('');
    expect(grid().getAttribute('style') ?? '').toBe('');
  });

  it.each([
    ['a disabled hook', { enabled: false }, () => {}],
    ['reduced motion', {}, () => void (reducedMotion = true)],
    ['an empty grid', { cards: 0 }, () => {}],
    ['more than 200 cards', { cards: 201 }, () => {}],
    ['a shell without a sidebar', { sidebar: false }, () => {}],
    ['a shell without a dock width', { dockWidth: null }, () => {}],
    [
      'a panel being resized',
      {},
      () =>
        document.body
          .appendChild(document.createElement('div'))
          .setAttribute('data-resizing', 'true'),
    ],
  ] as [string, Options, () => void][])('does not animate with %s', (_case, options, arrange) => {
    render(<Shell {...options} />);
    arrange();
    startTransition();
    expect(Element.prototype.animate).not.toHaveBeenCalled();
    expect(animating()).toBe(false);
  });

  it('answers only its shell starting a column transition', () => {
    render(<Shell />);
    startTransition('opacity');
    startTransition('grid-template-columns', grid());
    expect(Element.prototype.animate).not.toHaveBeenCalled();
    startTransition('grid-template-columns', cards()[0]);
    expect(animating()).toBe(false);
    startTransition();
    expect(animating()).toBe(true);
  });

  it.each([
    ['a window resize', () => window.dispatchEvent(new Event('resize'))],
    ['a change of the reduced-motion setting', () => motionListeners.forEach((notify) => notify())],
    ['a change inside the grid', () => cards()[1].setAttribute('data-selected', 'true')],
    ['a new card', () => grid().appendChild(document.createElement('article'))],
    [
      'the start of a panel resize',
      () =>
        document.body
          .appendChild(document.createElement('div'))
          .setAttribute('data-resizing', 'true'),
    ],
  ])('is cancelled by %s', async (_case, trigger) => {
    render(<Shell />);
    startTransition();
    expect(animating()).toBe(true);
    await act(async () => {
      trigger();
      await Promise.resolve();
    });
    expect(animating()).toBe(false);
    expect(animations.every((animation) => animation.cancel.mock.calls.length === 1)).toBe(true);
    expect(cards()[0].getAttribute('style')).toBe('width: 10px;');
  });

  it('puts the styles back when the grid goes away mid-animation', () => {
    const view = render(<Shell />);
    startTransition();
    const first = cards()[0];
    view.unmount();
    expect(first.getAttribute('style')).toBe('width: 10px;');
  });
});
