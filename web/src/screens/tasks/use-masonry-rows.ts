// Masonry rows for a CSS grid with one-pixel rows: each child spans as many rows as it is tall,
// measured again whenever the grid or a child changes size.
import { useLayoutEffect, type RefObject } from 'react';

/** The row span of a child of the given height in a grid with the given column gap. */
export const masonrySpan = (height: number, gap: number) => Math.ceil(height + gap);

export function useMasonryRows(grid: RefObject<HTMLElement | null>, key: string): void {
  useLayoutEffect(() => {
    const node = grid.current;
    if (!node) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const gap = parseFloat(getComputedStyle(node).columnGap) || 0;
      for (const child of Array.from(node.children) as HTMLElement[]) {
        // Measured without its span so a shrinking child is not held at its old height.
        const height = child.getBoundingClientRect().height;
        child.style.gridRowEnd = `span ${masonrySpan(height, gap)}`;
      }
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
    // Children come and go as tasks change; new ones are watched too.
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
      node.removeAttribute('data-masonry');
      for (const child of Array.from(node.children) as HTMLElement[]) {
        child.style.removeProperty('grid-row-end');
      }
    };
  }, [grid, key]);
}
