// Masonry rows for a CSS grid with one-pixel rows: each child spans as many rows as it is tall and
// is placed in reading order, row by row: the first children left to right across the columns,
// each later one in the next column under what stands there and never higher than the child
// before it, so the children read left to right, then down, whatever their heights (the grid's
// own auto-placement would drop each child into whichever column happens to end first). Heights
// are measured again whenever the grid or a child changes size.
//
// The hook owns `grid-column-start`, `grid-row-start` and `grid-row-end` of the grid's children;
// a child that spans several columns says so with `grid-column-end: span N`.
import { useLayoutEffect, useRef, type RefObject } from 'react';

/** The row span of a child of the given height in a grid with the given column gap. */
export const masonrySpan = (height: number, gap: number) => Math.ceil(height + gap);

export interface MasonryItem {
  /** Rows the child spans (`masonrySpan` of its height). */
  rows: number;
  /** Columns the child spans, at least 1. */
  columns: number;
}

export interface MasonryPlace {
  /** First grid column line, from 1. */
  column: number;
  /** First grid row line, from 1. */
  row: number;
}

/**
 * Where each item goes, in reading order: a row of columns is filled left to right, and an item
 * starts a new row when the columns left in the current one are too few for it. An item stands
 * under the lowest of the items above the columns it covers, and no higher than the item before
 * it, so a later item never starts above an earlier one.
 */
export function masonryPlaces(items: readonly MasonryItem[], columnCount: number): MasonryPlace[] {
  const count = Math.max(1, Math.floor(columnCount));
  const bottoms = new Array<number>(count).fill(0);
  let cursor = 0;
  let previousTop = 0;
  return items.map(({ rows, columns }) => {
    const span = Math.min(count, Math.max(1, Math.floor(columns)));
    if (cursor + span > count) cursor = 0;
    const covered = bottoms.slice(cursor, cursor + span);
    const top = Math.max(previousTop, ...covered);
    previousTop = top;
    const place = { column: cursor + 1, row: top + 1 };
    bottoms.fill(top + rows, cursor, cursor + span);
    cursor = (cursor + span) % count;
    return place;
  });
}

/** How many columns the grid lays out: its resolved track list, one length per column. */
function columnCountOf(style: CSSStyleDeclaration): number {
  const tracks = style.gridTemplateColumns
    .replace(/\[[^\]]*\]/g, ' ')
    .split(/\s+/)
    .filter((token) => /^\d+(\.\d+)?px$/.test(token));
  return tracks.length;
}

/** The columns a child covers, from its `grid-column-end: span N` (the hook sets the start). */
function columnSpanOf(child: HTMLElement): number {
  const match = /span\s+(\d+)/.exec(getComputedStyle(child).gridColumnEnd);
  return match ? Number(match[1]) : 1;
}

const PLACED = ['grid-column-start', 'grid-row-start', 'grid-row-end'] as const;

function clear(node: HTMLElement) {
  node.removeAttribute('data-masonry');
  for (const child of Array.from(node.children) as HTMLElement[]) {
    for (const property of PLACED) child.style.removeProperty(property);
  }
}

/** Places the grid's children; answers them all, in the order placed. */
function place(node: HTMLElement): readonly Element[] {
  const all = Array.from(node.children) as HTMLElement[];
  // Children placed past the columns the grid now has (it narrowed) would add implicit columns,
  // which the resolved track list counts too: they go back to the grid's own placement first.
  // From then on every read comes before any write.
  for (const child of all) {
    child.style.removeProperty('grid-column-start');
    child.style.removeProperty('grid-row-start');
  }
  const style = getComputedStyle(node);
  const gap = parseFloat(style.columnGap) || 0;
  const columns = columnCountOf(style);
  // Hidden children are no grid items and take no place.
  const children = all.filter((child) => getComputedStyle(child).display !== 'none');
  const items = children.map((child) => ({
    // Children are aligned to their start, so the height is the content's, whatever the span.
    rows: masonrySpan(child.getBoundingClientRect().height, gap),
    columns: columnSpanOf(child),
  }));
  // Without a resolved track list (a grid not laid out) only the spans can be given.
  const places = columns > 0 ? masonryPlaces(items, columns) : null;
  children.forEach((child, index) => {
    child.style.gridRowEnd = `span ${items[index].rows}`;
    if (places) {
      child.style.gridColumnStart = String(places[index].column);
      child.style.gridRowStart = String(places[index].row);
    }
  });
  return all;
}

const sameChildren = (node: HTMLElement, placed: readonly Element[]) =>
  node.children.length === placed.length &&
  placed.every((child, index) => node.children[index] === child);

export function useMasonryRows(grid: RefObject<HTMLElement | null>, key: string): void {
  const placed = useRef<readonly Element[] | null>(null);

  useLayoutEffect(() => {
    const node = grid.current;
    if (!node) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      placed.current = place(node);
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    node.setAttribute('data-masonry', 'true');
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
    const watch = () => {
      observer?.disconnect();
      observer?.observe(node);
      for (const child of Array.from(node.children)) observer?.observe(child);
    };
    watch();
    // Children come and go as the data changes; new ones are watched too.
    const mutations =
      typeof MutationObserver === 'function'
        ? new MutationObserver(() => {
            watch();
            schedule();
          })
        : null;
    mutations?.observe(node, { childList: true });
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      observer?.disconnect();
      mutations?.disconnect();
      placed.current = null;
      clear(node);
    };
  }, [grid, key]);

  // Placed children keep their places when they are reordered: a new order is placed before the
  // page paints or anything after this hook reads where the children are (a drag's preview).
  useLayoutEffect(() => {
    const node = grid.current;
    if (!node || placed.current === null || sameChildren(node, placed.current)) return;
    placed.current = place(node);
  });
}
