// Finding a tour step's element on screen: visible, settled, inside the right module's content
// area; and the composite highlight drawn over several pieces of one header or board.

export interface TargetQuery {
  module: string;
  target: string;
  workspace: boolean;
}

export function targetSelector(target: string): string {
  return target.startsWith('#') ? target : `[data-tour="${CSS.escape(target)}"]`;
}

export function searchRoot(query: TargetQuery, doc: Document = document): Element | null {
  return query.workspace
    ? doc.querySelector('.talvor-shell')
    : doc.querySelector(`main[data-guide-module="${CSS.escape(query.module)}"]`);
}

function concealed(element: Element): boolean {
  for (let node: Element | null = element; node; node = node.parentElement) {
    if (node instanceof HTMLElement && (node.hidden || node.inert)) return true;
    if (node.getAttribute('aria-hidden') === 'true') return true;
    const style = getComputedStyle(node);
    if (style.display === 'none' || style.visibility === 'hidden' || style.opacity === '0') {
      return true;
    }
  }
  return false;
}

/** Whether an element can be pointed at: shown, of some size, and within the window if asked. */
export function isShown(element: Element, withinWindow = false): boolean {
  if (concealed(element)) return false;
  const rect = element.getBoundingClientRect();
  if (rect.width <= 0 || rect.height <= 0) return false;
  if (!withinWindow) return true;
  return (
    rect.right > 0 &&
    rect.bottom > 0 &&
    rect.left < window.innerWidth &&
    rect.top < window.innerHeight
  );
}

/** The first shown element for the step, the search root itself included. */
export function findTarget(query: TargetQuery, doc: Document = document): HTMLElement | null {
  const root = searchRoot(query, doc);
  if (!root) return null;
  const selector = targetSelector(query.target);
  const candidates = [
    ...(root.matches(selector) ? [root] : []),
    ...root.querySelectorAll(selector),
  ];
  const found = candidates.find((element) => isShown(element, query.workspace));
  return (found as HTMLElement | undefined) ?? null;
}

function animating(element: Element): boolean {
  const animations = element.ownerDocument.getAnimations?.() ?? [];
  return animations.some((animation) => {
    if (animation.playState !== 'running') return false;
    const end = animation.effect?.getComputedTiming().endTime;
    if (end === undefined || end === Infinity) return false;
    const target = (animation.effect as KeyframeEffect | null)?.target;
    return target instanceof Element && target.contains(element);
  });
}

export interface WaitOptions {
  interval?: number;
  timeout?: number;
  settle?: number;
  signal?: AbortSignal;
}

/**
 * Looks for the step's element until it has stood still for a moment; null when none showed in
 * time. Moving pieces (an opening panel, a layout still sizing) would leave the highlight behind.
 */
export function waitForTarget(
  query: TargetQuery,
  { interval = 40, timeout = 2500, settle = 100, signal }: WaitOptions = {},
): Promise<HTMLElement | null> {
  return new Promise((resolve) => {
    const started = performance.now();
    let candidate: HTMLElement | null = null;
    let last: DOMRect | null = null;
    let stillSince = 0;
    let timer = 0;
    const finish = (result: HTMLElement | null) => {
      window.clearTimeout(timer);
      signal?.removeEventListener('abort', aborted);
      resolve(result);
    };
    const aborted = () => finish(null);
    signal?.addEventListener('abort', aborted);
    const look = () => {
      if (signal?.aborted) return finish(null);
      const now = performance.now();
      const found = findTarget(query);
      if (found !== candidate) {
        candidate = found;
        last = null;
        found?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      }
      if (candidate) {
        const rect = candidate.getBoundingClientRect();
        const moved =
          !last ||
          Math.abs(rect.x - last.x) >= 0.5 ||
          Math.abs(rect.y - last.y) >= 0.5 ||
          Math.abs(rect.width - last.width) >= 0.5 ||
          Math.abs(rect.height - last.height) >= 0.5;
        if (moved || animating(candidate)) stillSince = now;
        last = rect;
        if (now - stillSince >= settle) return finish(candidate);
      }
      if (now - started >= timeout) return finish(null);
      timer = window.setTimeout(look, interval);
    };
    look();
  });
}

const COMPOSITE_PARTS: Readonly<Record<string, { selectors: string[]; className: string }>> = {
  'collection-actions': {
    selectors: [
      '.task-columns',
      '[data-tour="filters"]',
      '.page-actions-priority',
      '.collection-star-action',
      '.starred-filter',
    ],
    className: 'product-tour-action-target',
  },
  'task-content': {
    selectors: [
      '.list-board > .list-card',
      '.week-grid > .week-day',
      '.task-calendar .calendar-grid',
      '.empty-state',
    ],
    className: 'product-tour-task-target',
  },
};

export function hasComposite(target: string): boolean {
  return Object.hasOwn(COMPOSITE_PARTS, target);
}

function unionOf(target: HTMLElement, name: string): DOMRect | null {
  const parts = COMPOSITE_PARTS[name];
  const rects = [...target.querySelectorAll(parts.selectors.join(','))]
    .filter((part) => !part.closest('.is-narrow') && isShown(part))
    .map((part) => part.getBoundingClientRect());
  if (rects.length === 0) return null;
  let left = Math.min(...rects.map((rect) => rect.left));
  let top = Math.min(...rects.map((rect) => rect.top));
  let right = Math.max(...rects.map((rect) => rect.right));
  let bottom = Math.max(...rects.map((rect) => rect.bottom));
  if (name === 'task-content') {
    const own = target.getBoundingClientRect();
    left = Math.max(left, own.left);
    top = Math.max(top, own.top);
    right = Math.min(right, own.right);
    bottom = Math.min(bottom, own.bottom);
  }
  left = Math.max(left, 0);
  top = Math.max(top, 0);
  right = Math.min(right, window.innerWidth);
  bottom = Math.min(bottom, window.innerHeight);
  if (right <= left || bottom <= top) return null;
  return new DOMRect(left, top, right - left, bottom - top);
}

export interface CompositeHighlight {
  element: HTMLElement;
  remove(): void;
}

/**
 * A transparent box over the union of a target's pieces, kept in place while the page scrolls;
 * the target is inert meanwhile. Null when none of the pieces shows.
 */
export function createCompositeHighlight(
  target: HTMLElement,
  name: string,
): CompositeHighlight | null {
  if (!hasComposite(name) || !unionOf(target, name)) return null;
  const box = document.createElement('div');
  box.className = COMPOSITE_PARTS[name].className;
  const place = () => {
    const rect = unionOf(target, name);
    if (!rect) return;
    Object.assign(box.style, {
      left: `${rect.left}px`,
      top: `${rect.top}px`,
      width: `${rect.width}px`,
      height: `${rect.height}px`,
    });
  };
  place();
  document.body.appendChild(box);
  const wasInert = target.inert;
  target.inert = true;
  document.addEventListener('scroll', place, true);
  return {
    element: box,
    remove() {
      document.removeEventListener('scroll', place, true);
      box.remove();
      target.inert = wasInert;
    },
  };
}
