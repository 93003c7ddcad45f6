// @vitest-environment happy-dom
// The sortable card grid: the drag threshold, commit and cancel paths, glides and keyboard moves.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import {
  CardDragHandle,
  SORTABLE_GLIDE_MS,
  stepCardOrder,
  useSortableCards,
  type SortableCardsOptions,
} from './sortable-cards';

const ORDER = ['a', 'b', 'c'];
// Cards are 100 px squares in one row, 10 px apart; the grid spans the three of them.
const CARD = 100;
const GAP = 10;
const centre = (index: number) => ({ x: index * (CARD + GAP) + CARD / 2, y: CARD / 2 });

interface BoardProps {
  onCommit: (keys: string[]) => void;
  onFinish: NonNullable<SortableCardsOptions['onFinish']>;
  enabled?: boolean;
  scope?: string;
}

function Board({ onCommit, onFinish, enabled, scope }: BoardProps) {
  const [keys, setKeys] = useState(ORDER);
  const grid = useRef<HTMLDivElement>(null);
  const commit = (next: string[]) => {
    onCommit(next);
    setKeys(next);
  };
  const sortable = useSortableCards({ grid, keys, onCommit: commit, onFinish, enabled, scope });
  return (
    <>
      <button type="button">Elsewhere</button>
      <button type="button" onClick={() => setKeys((current) => current.slice(0, -1))}>
        Drop last card
      </button>
      <div data-testid="grid" ref={grid}>
        {(sortable.previewKeys ?? keys).map((key) => (
          <section
            key={key}
            data-card-id={key}
            aria-label={`${key} list`}
            className={sortable.draggingKey === key ? 'card sortable-card-placeholder' : 'card'}
            inert={sortable.draggingKey === key}
          >
            <h2 id={`title-${key}`} title={`Title ${key}`}>
              {key}
            </h2>
            <input type="radio" name={`sort-${key}`} defaultChecked aria-label={`Sort ${key}`} />
            <CardDragHandle
              label={`Drag ${key}`}
              onPointerDown={(event) => sortable.start(event, key)}
              onMove={(step) => {
                const next = stepCardOrder(keys, key, step);
                if (next) commit(next);
              }}
            />
          </section>
        ))}
      </div>
    </>
  );
}

function setup(props: Partial<BoardProps> = {}) {
  const onCommit = vi.fn();
  const onFinish = vi.fn();
  const view = render(<Board onCommit={onCommit} onFinish={onFinish} {...props} />);
  const rerender = (next: Partial<BoardProps>) =>
    view.rerender(<Board onCommit={onCommit} onFinish={onFinish} {...props} {...next} />);
  return { onCommit, onFinish, rerender, unmount: view.unmount };
}

const shownOrder = () =>
  [...screen.getByTestId('grid').children].map((card) => card.getAttribute('data-card-id'));
const ghost = () => document.querySelector<HTMLElement>('.sortable-card-ghost');
const handle = (key: string) => screen.getByRole('button', { name: `Drag ${key}` });

function press(key: string, at = centre(ORDER.indexOf(key)), init: PointerEventInit = {}) {
  return fireEvent.pointerDown(handle(key), {
    isPrimary: true,
    button: 0,
    pointerId: 1,
    clientX: at.x,
    clientY: at.y,
    ...init,
  });
}
const moveTo = (x: number, y: number, pointerId = 1) =>
  fireEvent.pointerMove(document, { pointerId, clientX: x, clientY: y });
const release = (pointerId = 1) => fireEvent.pointerUp(document, { pointerId });

let reducedMotion = false;
let animate: MockInstance<Element['animate']>;

beforeEach(() => {
  reducedMotion = false;
  vi.spyOn(window, 'matchMedia').mockImplementation(
    (query: string) =>
      ({
        matches: query.includes('reduce') && reducedMotion,
        media: query,
        addEventListener: () => {},
        removeEventListener: () => {},
      }) as unknown as MediaQueryList,
  );
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    if (this.getAttribute('data-testid') === 'grid') {
      return new DOMRect(0, 0, 3 * CARD + 2 * GAP, CARD);
    }
    const parent = this.parentElement;
    if (this.hasAttribute('data-card-id') && parent?.getAttribute('data-testid') === 'grid') {
      return new DOMRect([...parent.children].indexOf(this) * (CARD + GAP), 0, CARD, CARD);
    }
    return new DOMRect(0, 0, 0, 0);
  });
  animate = vi.spyOn(Element.prototype, 'animate');
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('useSortableCards', () => {
  it.each([
    ['a 3 px move', {}, { x: 53, y: 50 }],
    ['the secondary button', { button: 2 }, { x: 200, y: 50 }],
    ['a pointer that is not the primary one', { isPrimary: false }, { x: 200, y: 50 }],
  ])('starts no drag for %s', (_case, init, to) => {
    const { onCommit, onFinish } = setup();
    const elsewhere = screen.getByRole('button', { name: 'Elsewhere' });
    elsewhere.focus();
    press('a', centre(0), init);
    moveTo(to.x, to.y);
    release();
    expect(ghost()).toBeNull();
    expect(document.querySelector('.sortable-card-placeholder')).toBeNull();
    expect(shownOrder()).toEqual(ORDER);
    expect(onCommit).not.toHaveBeenCalled();
    expect(onFinish).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(elsewhere);
  });

  it('previews the order under the pointer with a bare ghost, commits it and glides it home', () => {
    vi.useFakeTimers();
    const { onCommit, onFinish } = setup();
    const pressed = press('a');
    expect(pressed).toBe(false);
    moveTo(54, 50);
    const clone = ghost();
    expect(clone).not.toBeNull();
    expect(clone?.parentElement).toBe(document.body);
    expect(clone?.getAttribute('aria-hidden')).toBe('true');
    expect(clone?.inert).toBe(true);
    expect(clone?.style.position).toBe('fixed');
    expect(clone?.style.width).toBe(`${CARD}px`);
    for (const attribute of ['data-card-id', 'aria-label', 'id', 'title', 'name']) {
      expect(clone?.querySelector(`[${attribute}]`) ?? clone?.getAttribute(attribute)).toBeNull();
    }
    // The clone's checked radio joins no group, so the real card's stays checked.
    expect(screen.getByRole('radio', { name: 'Sort a' })).toHaveProperty('checked', true);

    moveTo(centre(2).x, 60);
    expect(shownOrder()).toEqual(['b', 'c', 'a']);
    expect(document.querySelector('.sortable-card-placeholder')?.getAttribute('data-card-id')).toBe(
      'a',
    );
    // The pointer keeps its offset inside the card: pressed at the centre, it is 50 px in.
    expect(clone?.style.transform).toBe(`translate(${centre(2).x - 50}px, 10px)`);
    const glided = animate.mock.contexts.map((element) =>
      (element as Element).getAttribute('data-card-id'),
    );
    expect(glided).toEqual(expect.arrayContaining(['b', 'c']));
    expect(glided).not.toContain('a');

    // Over the gap between two cards the nearer one wins.
    moveTo(centre(1).x, 50);
    expect(shownOrder()).toEqual(['b', 'a', 'c']);
    moveTo(217, 50);
    expect(shownOrder()).toEqual(['b', 'c', 'a']);
    moveTo(213, 50);
    expect(shownOrder()).toEqual(['b', 'a', 'c']);
    moveTo(centre(2).x, 50);

    release();
    expect(onCommit).toHaveBeenCalledTimes(1);
    expect(onCommit).toHaveBeenCalledWith(['b', 'c', 'a']);
    expect(onFinish).toHaveBeenCalledWith('a', ['b', 'c', 'a'], false);
    expect(shownOrder()).toEqual(['b', 'c', 'a']);
    expect(animate.mock.contexts).toContain(clone);
    expect(ghost()).not.toBeNull();

    act(() => vi.advanceTimersByTime(SORTABLE_GLIDE_MS));
    expect(ghost()).toBeNull();
    expect(document.querySelector('.sortable-card-placeholder')).toBeNull();
    expect(document.activeElement).toBe(handle('a'));
  });

  it('ends with the original order when released outside the grid', () => {
    reducedMotion = true;
    const { onCommit, onFinish } = setup();
    press('a');
    moveTo(centre(2).x, 50);
    expect(shownOrder()).toEqual(['b', 'c', 'a']);
    moveTo(centre(2).x, 400);
    // Outside the grid the preview stays as it was until the release.
    expect(shownOrder()).toEqual(['b', 'c', 'a']);
    release();
    expect(onCommit).not.toHaveBeenCalled();
    expect(onFinish).toHaveBeenCalledWith('a', ORDER, false);
    expect(shownOrder()).toEqual(ORDER);
    expect(ghost()).toBeNull();
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
    ['a scroll', () => fireEvent.scroll(screen.getByTestId('grid'))],
    ['a window blur', () => fireEvent(window, new Event('blur'))],
    ['a window resize', () => fireEvent(window, new Event('resize'))],
    ['a pointer cancel', () => fireEvent.pointerCancel(document, { pointerId: 1 })],
  ])('%s cancels the drag', (_case, cancel) => {
    reducedMotion = true;
    const { onCommit, onFinish } = setup();
    press('b', centre(1));
    moveTo(centre(0).x, 50);
    expect(shownOrder()).toEqual(['b', 'a', 'c']);
    cancel();
    release();
    expect(onCommit).not.toHaveBeenCalled();
    expect(onFinish).toHaveBeenCalledTimes(1);
    expect(onFinish).toHaveBeenCalledWith('b', ORDER, true);
    expect(shownOrder()).toEqual(ORDER);
    expect(ghost()).toBeNull();
    expect(document.activeElement).toBe(handle('b'));
  });

  it('ignores the moves and release of another pointer', () => {
    reducedMotion = true;
    const { onCommit, onFinish } = setup();
    press('a');
    moveTo(centre(2).x, 50, 2);
    release(2);
    expect(ghost()).toBeNull();
    moveTo(centre(2).x, 50);
    release();
    expect(onCommit).toHaveBeenCalledWith(['b', 'c', 'a']);
    expect(onFinish).toHaveBeenCalledTimes(1);
  });

  it('jumps without gliding when reduced motion is preferred', () => {
    reducedMotion = true;
    const { onCommit } = setup();
    press('c', centre(2));
    moveTo(centre(0).x, 50);
    expect(shownOrder()).toEqual(['c', 'a', 'b']);
    release();
    expect(onCommit).toHaveBeenCalledWith(['c', 'a', 'b']);
    expect(animate).not.toHaveBeenCalled();
    expect(ghost()).toBeNull();
    expect(document.querySelector('.sortable-card-placeholder')).toBeNull();
    expect(document.activeElement).toBe(handle('c'));
  });

  it('keeps the order when the cards changed under the drag', () => {
    reducedMotion = true;
    const { onCommit, onFinish } = setup();
    press('a');
    moveTo(centre(2).x, 50);
    fireEvent.click(screen.getByRole('button', { name: 'Drop last card' }));
    release();
    expect(onCommit).not.toHaveBeenCalled();
    expect(onFinish).toHaveBeenCalledWith('a', ORDER, false);
  });

  it.each([
    ['disabling the grid', { enabled: false }],
    ['changing the scope', { scope: 'other' }],
  ])('%s cancels the drag under way', (_case, change: Partial<BoardProps>) => {
    const { onCommit, onFinish, rerender } = setup();
    press('a');
    moveTo(centre(1).x, 50);
    rerender(change);
    expect(ghost()).toBeNull();
    expect(shownOrder()).toEqual(ORDER);
    expect(onFinish).toHaveBeenCalledWith('a', ORDER, true);
    release();
    expect(onCommit).not.toHaveBeenCalled();
    expect(onFinish).toHaveBeenCalledTimes(1);
    // A disabled grid starts nothing; another scope starts afresh.
    press('a');
    moveTo(centre(2).x, 50);
    expect(ghost() !== null).toBe(change.enabled !== false);
  });

  it('leaves nothing behind when unmounted during a drag', () => {
    const { onCommit, onFinish, unmount } = setup();
    press('a');
    moveTo(centre(2).x, 50);
    unmount();
    expect(ghost()).toBeNull();
    release();
    expect(onCommit).not.toHaveBeenCalled();
    expect(onFinish).not.toHaveBeenCalled();
  });
});

describe('CardDragHandle', () => {
  it('moves its card one place per arrow key and nothing past the ends', () => {
    const { onCommit } = setup();
    expect(fireEvent.keyDown(handle('a'), { key: 'ArrowLeft' })).toBe(false);
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.keyDown(handle('a'), { key: 'ArrowRight' });
    expect(shownOrder()).toEqual(['b', 'a', 'c']);
    fireEvent.keyDown(handle('a'), { key: 'ArrowDown' });
    expect(shownOrder()).toEqual(['b', 'c', 'a']);
    fireEvent.keyDown(handle('a'), { key: 'ArrowDown' });
    fireEvent.keyDown(handle('c'), { key: 'ArrowUp' });
    expect(shownOrder()).toEqual(['c', 'b', 'a']);
    expect(onCommit.mock.calls).toEqual([[['b', 'a', 'c']], [['b', 'c', 'a']], [['c', 'b', 'a']]]);
    // Other keys keep their default action.
    expect(fireEvent.keyDown(handle('a'), { key: 'Enter' })).toBe(true);
  });
});

describe('stepCardOrder', () => {
  it.each([
    ['one place earlier', 'b', -1, ['b', 'a', 'c']],
    ['one place later', 'b', 1, ['a', 'c', 'b']],
    ['past the start', 'a', -1, null],
    ['past the end', 'c', 1, null],
    ['a card not shown', 'x', 1, null],
    ['no step', 'b', 0, null],
  ])('answers %s', (_case, key, step, expected) => {
    expect(stepCardOrder(ORDER, key, step)).toEqual(expected);
  });
});
