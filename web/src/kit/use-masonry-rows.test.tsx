// @vitest-environment happy-dom
// The masonry places its children in reading order whatever their heights, keeps a new order of
// the same children placed before anything reads their places, and gives the grid back as it was.
import { cleanup, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { masonryPlaces, useMasonryRows } from './use-masonry-rows';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const ones = (...rows: number[]) => rows.map((height) => ({ rows: height, columns: 1 }));

describe('masonryPlaces', () => {
  it.each([
    {
      // The week that read Mon, Tue, Wed with Sun under it, Thu with Sat under it: Thursday's
      // column ends first, yet Friday goes under Monday and Sunday to the right of Saturday.
      name: 'seven days in four columns, day order left to right, then down',
      items: ones(300, 400, 500, 100, 50, 60, 70),
      columns: 4,
      places: [
        [1, 1],
        [2, 1],
        [3, 1],
        [4, 1],
        [1, 301],
        [2, 401],
        [3, 501],
      ],
    },
    {
      // A short column does not let a later day rise beside an earlier one: Thursday starts
      // level with Wednesday, Friday and Saturday together under the taller of the two.
      name: 'a later child never starts above the one before it',
      items: ones(100, 10, 50, 10, 10, 10),
      columns: 2,
      places: [
        [1, 1],
        [2, 1],
        [1, 101],
        [2, 101],
        [1, 151],
        [2, 151],
      ],
    },
    {
      name: 'one column stacks every child under the one before',
      items: ones(10, 20, 30),
      columns: 1,
      places: [
        [1, 1],
        [1, 11],
        [1, 31],
      ],
    },
    {
      // A wide card that does not fit beside the last one starts the next row, under the lower
      // of the columns it covers; the card after it goes on in reading order under it.
      name: 'a card two columns wide after one narrow card',
      items: [
        { rows: 100, columns: 1 },
        { rows: 50, columns: 2 },
        { rows: 10, columns: 1 },
        { rows: 10, columns: 1 },
      ],
      columns: 2,
      places: [
        [1, 1],
        [1, 101],
        [1, 151],
        [2, 151],
      ],
    },
    {
      name: 'a card wider than the grid covers every column',
      items: [
        { rows: 10, columns: 1 },
        { rows: 20, columns: 3 },
      ],
      columns: 2,
      places: [
        [1, 1],
        [1, 11],
      ],
    },
  ])('$name', ({ items, columns, places }) => {
    expect(masonryPlaces(items, columns).map(({ column, row }) => [column, row])).toEqual(places);
  });
});

const HEIGHTS: Record<string, number> = { a: 100, b: 40, c: 60, d: 20, e: 10 };

function Grid({ order, masonryKey = 'k' }: { order: string[]; masonryKey?: string }) {
  const grid = useRef<HTMLDivElement>(null);
  useMasonryRows(grid, masonryKey);
  return (
    <div ref={grid} style={{ gridTemplateColumns: '100px 100px', columnGap: '10px' }}>
      {order.map((id) => (
        <div key={id} data-id={id} />
      ))}
    </div>
  );
}

function renderGrid(order: string[]) {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
    this: HTMLElement,
  ) {
    return { height: HEIGHTS[this.dataset.id ?? ''] ?? 0 } as DOMRect;
  });
  const view = render(<Grid order={order} />);
  const placeOf = (id: string) => {
    const child = view.container.querySelector<HTMLElement>(`[data-id="${id}"]`)!;
    return [child.style.gridColumnStart, child.style.gridRowStart, child.style.gridRowEnd];
  };
  return { ...view, grid: view.container.firstElementChild as HTMLElement, placeOf };
}

describe('useMasonryRows', () => {
  it('places the children in reading order, each spanning its height and the gap', () => {
    const { grid, placeOf } = renderGrid(['a', 'b', 'c', 'd']);
    expect(grid.getAttribute('data-masonry')).toBe('true');
    expect(['a', 'b', 'c', 'd'].map(placeOf)).toEqual([
      ['1', '1', 'span 110'],
      ['2', '1', 'span 50'],
      ['1', '111', 'span 70'],
      ['2', '111', 'span 30'],
    ]);
  });

  it('places a new order of the same children in the render that made it', () => {
    const { rerender, placeOf } = renderGrid(['a', 'b', 'c', 'd']);
    rerender(<Grid order={['d', 'c', 'b', 'a']} />);
    expect(['d', 'c', 'b', 'a'].map(placeOf)).toEqual([
      ['1', '1', 'span 30'],
      ['2', '1', 'span 70'],
      ['1', '31', 'span 50'],
      ['2', '71', 'span 110'],
    ]);
  });

  it('leaves the grid and its children as they were when unmounted', () => {
    const { grid, unmount } = renderGrid(['a', 'e']);
    const children = [...grid.children] as HTMLElement[];
    unmount();
    expect(grid.hasAttribute('data-masonry')).toBe(false);
    for (const child of children) {
      expect([
        child.style.gridColumnStart,
        child.style.gridRowStart,
        child.style.gridRowEnd,
      ]).toEqual(['', '', '']);
    }
  });
});
