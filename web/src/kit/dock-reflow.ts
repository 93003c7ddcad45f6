// Card grids glide to their new places while the docked panel opens or closes, instead of
// re-wrapping on every frame of the shell's column transition.
import { useEffect, type DependencyList, type RefObject } from 'react';

export const DOCK_REFLOW_MS = 320;
export const DOCK_REFLOW_EASING = 'cubic-bezier(0.2, 0, 0, 1)';
const MAX_ANIMATED_CHILDREN = 200;
const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';
const SHELL = '.desktop-panel-shell';

interface Place {
  left: number;
  top: number;
  width: number;
  height: number;
}

interface Snapshot {
  places: Map<Element, Place>;
  height: number;
}

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION).matches;
}

/** Places of the grid's children, relative to the grid's padding box. */
function snapshot(grid: HTMLElement): Snapshot {
  const box = grid.getBoundingClientRect();
  const originX = box.left + grid.clientLeft - grid.scrollLeft;
  const originY = box.top + grid.clientTop - grid.scrollTop;
  const places = new Map<Element, Place>();
  for (const child of grid.children) {
    const rect = child.getBoundingClientRect();
    places.set(child, {
      left: rect.left - originX,
      top: rect.top - originY,
      width: rect.width,
      height: rect.height,
    });
  }
  return { places, height: box.height };
}

/** A CSS length of the shell (a custom property's text) in pixels, as the shell would resolve it. */
function resolvedLength(shell: HTMLElement, property: string): number {
  const probe = document.createElement('div');
  probe.style.cssText =
    'position:absolute;visibility:hidden;pointer-events:none;height:0;padding:0;border:0;' +
    `width:var(${property})`;
  shell.appendChild(probe);
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  return width;
}

/** The shell's child that holds the grid: the workspace column. */
function workspaceOf(grid: HTMLElement, shell: HTMLElement): HTMLElement {
  let element = grid;
  while (element.parentElement && element.parentElement !== shell) element = element.parentElement;
  return element;
}

/** Every inline style set during an animation, with what was there before. */
class StyleLedger {
  private saved: { element: HTMLElement; property: string; value: string; priority: string }[] = [];

  set(element: HTMLElement, property: string, value: string) {
    this.saved.push({
      element,
      property,
      value: element.style.getPropertyValue(property),
      priority: element.style.getPropertyPriority(property),
    });
    element.style.setProperty(property, value);
  }

  restore() {
    for (const { element, property, value, priority } of this.saved.reverse()) {
      if (value) element.style.setProperty(property, value, priority);
      else element.style.removeProperty(property);
    }
    this.saved = [];
  }
}

/**
 * Animates the card grid in `ref` when the surrounding `desktop-panel-shell` starts moving its
 * columns. `deps` are the grid's contents: when they change the places are recorded anew.
 */
export function useDockReflow(
  ref: RefObject<HTMLElement | null>,
  deps: DependencyList,
  enabled: boolean,
) {
  useEffect(() => {
    const grid = ref.current;
    const shell = grid?.closest<HTMLElement>(SHELL);
    if (!enabled || !grid || !shell) return;

    let recorded = snapshot(grid);
    let running: {
      ledger: StyleLedger;
      animations: Animation[];
      timer: ReturnType<typeof setTimeout>;
      watchers: MutationObserver[];
    } | null = null;

    const record = () => {
      if (!running) recorded = snapshot(grid);
    };

    const cancel = () => {
      const current = running;
      if (!current) return;
      running = null;
      clearTimeout(current.timer);
      for (const watcher of current.watchers) watcher.disconnect();
      for (const animation of current.animations) animation.cancel();
      current.ledger.restore();
      record();
    };

    const start = () => {
      const children = [...grid.children].filter(
        (child): child is HTMLElement => child instanceof HTMLElement,
      );
      if (prefersReducedMotion()) return;
      if (children.length === 0 || children.length > MAX_ANIMATED_CHILDREN) return;
      if (document.querySelector('[data-resizing="true"]')) return;
      const sidebar = shell.querySelector<HTMLElement>('.sidebar');
      const shellStyle = getComputedStyle(shell);
      if (!sidebar || !shellStyle.getPropertyValue('--desktop-dock-width').trim()) return;

      const before = recorded;
      const workspace = workspaceOf(grid, shell);
      const extra = workspace.getBoundingClientRect().width - grid.getBoundingClientRect().width;
      const gap = shellStyle.getPropertyValue('--desktop-dock-gap').trim()
        ? resolvedLength(shell, '--desktop-dock-gap')
        : 0;
      const finalWidth =
        shell.clientWidth -
        sidebar.getBoundingClientRect().width -
        (parseFloat(shellStyle.paddingLeft) || 0) -
        (parseFloat(shellStyle.paddingRight) || 0) -
        2 * gap -
        extra -
        resolvedLength(shell, '--desktop-dock-width');

      // Lay the grid out once at its final width to learn where every card will end up.
      const ledger = new StyleLedger();
      const measuring = new StyleLedger();
      measuring.set(grid, 'box-sizing', 'border-box');
      measuring.set(grid, 'flex', 'none');
      measuring.set(grid, 'min-width', '0');
      measuring.set(grid, 'max-width', 'none');
      measuring.set(grid, 'width', `${Math.max(0, finalWidth)}px`);
      const after = snapshot(grid);
      measuring.restore();

      if (getComputedStyle(grid).position === 'static') ledger.set(grid, 'position', 'relative');
      ledger.set(grid, 'box-sizing', 'border-box');
      ledger.set(grid, 'height', `${after.height}px`);
      const timing = { duration: DOCK_REFLOW_MS, easing: DOCK_REFLOW_EASING };
      const animations = [
        grid.animate([{ height: `${before.height}px` }, { height: `${after.height}px` }], timing),
      ];
      for (const child of children) {
        const target = after.places.get(child);
        if (!target) continue;
        ledger.set(child, 'position', 'absolute');
        ledger.set(child, 'box-sizing', 'border-box');
        ledger.set(child, 'margin', '0');
        ledger.set(child, 'left', `${target.left}px`);
        ledger.set(child, 'top', `${target.top}px`);
        ledger.set(child, 'width', `${target.width}px`);
        ledger.set(child, 'height', `${target.height}px`);
        const from = before.places.get(child) ?? target;
        animations.push(
          child.animate(
            [
              {
                transform: `translate(${from.left - target.left}px, ${from.top - target.top}px)`,
                width: `${from.width}px`,
              },
              { transform: 'translate(0px, 0px)', width: `${target.width}px` },
            ],
            timing,
          ),
        );
      }

      // Watched only from here on, so the styles written above do not count as changes.
      const content = new MutationObserver(cancel);
      content.observe(grid, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
      const resizing = new MutationObserver(() => {
        if (document.querySelector('[data-resizing="true"]')) cancel();
      });
      resizing.observe(document.documentElement, {
        subtree: true,
        attributes: true,
        attributeFilter: ['data-resizing'],
      });
      running = {
        ledger,
        animations,
        timer: setTimeout(cancel, DOCK_REFLOW_MS),
        watchers: [content, resizing],
      };
    };

    const onTransitionStart = (event: TransitionEvent) => {
      if (event.target !== shell || event.propertyName !== 'grid-template-columns') return;
      cancel();
      start();
    };

    const sizes = new ResizeObserver(record);
    sizes.observe(grid);
    const motion =
      typeof window.matchMedia === 'function' ? window.matchMedia(REDUCED_MOTION) : null;
    shell.addEventListener('transitionstart', onTransitionStart);
    window.addEventListener('resize', cancel);
    motion?.addEventListener('change', cancel);
    return () => {
      shell.removeEventListener('transitionstart', onTransitionStart);
      window.removeEventListener('resize', cancel);
      motion?.removeEventListener('change', cancel);
      sizes.disconnect();
      cancel();
    };
    // The caller's dependency list stands for the grid's contents.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ref, enabled, ...deps]);
}
