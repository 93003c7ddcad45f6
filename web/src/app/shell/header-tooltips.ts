// The tooltips of the page-header buttons: the window shows no native tooltips, so one shared
// tooltip element shows the text that the frame's title labels moved to `data-tooltip`.
import './header-tooltips.css';

const HOVER_DELAY_MS = 350;
const GAP_PX = 8;
const EDGE_PX = 8;
const BOTTOM_MARGIN_PX = 10;
const TARGETS = 'button, summary';
const THEME_VARIABLES = ['--surface', '--text', '--border'] as const;
const OBSERVED: MutationObserverInit = {
  subtree: true,
  childList: true,
  attributes: true,
  // A closing popover or panel changes one of these on itself or an ancestor.
  attributeFilter: [
    'aria-expanded',
    'open',
    'hidden',
    'inert',
    'aria-hidden',
    'data-open',
    'class',
    'style',
  ],
};

let nextTooltipId = 0;

function isExpanded(element: Element): boolean {
  if (element.getAttribute('aria-expanded') === 'true') return true;
  const parent = element.parentElement;
  return element.tagName === 'SUMMARY' && parent instanceof HTMLDetailsElement && parent.open;
}

/**
 * Whether the element can no longer be pointed at: removed, or inside a popover or panel that
 * closed by being hidden or made inert while it stays in the document.
 */
function outOfSight(element: HTMLElement): boolean {
  if (!element.isConnected || isExpanded(element)) return true;
  if (element.closest('[inert], [hidden], [aria-hidden="true"]') !== null) return true;
  return typeof element.checkVisibility === 'function' && !element.checkVisibility();
}

function tooltipText(element: Element): string {
  const text =
    element.getAttribute('data-tooltip') ||
    element.getAttribute('aria-label') ||
    element.getAttribute('aria-description') ||
    element.textContent ||
    '';
  return text.trim();
}

/** The page-header button or summary that an event happened on, if any. */
function headerTarget(node: EventTarget | null): HTMLElement | null {
  if (!(node instanceof Element)) return null;
  const element = node.closest<HTMLElement>(TARGETS);
  return element && element.closest('.page-header') ? element : null;
}

function addToken(element: Element, name: string, token: string): void {
  const tokens = (element.getAttribute(name) ?? '').split(/\s+/).filter(Boolean);
  if (!tokens.includes(token)) element.setAttribute(name, [...tokens, token].join(' '));
}

function removeToken(element: Element, name: string, token: string): void {
  const rest = (element.getAttribute(name) ?? '')
    .split(/\s+/)
    .filter((part) => part && part !== token);
  if (rest.length) element.setAttribute(name, rest.join(' '));
  else element.removeAttribute(name);
}

/**
 * Where the tooltip goes: centred 8 px under the element, or 8 px above it when it would end within
 * 10 px of the window's bottom, and never closer than 8 px to the top, left or right edge.
 */
export function placeTooltip(
  anchor: { top: number; bottom: number; left: number; width: number },
  tip: { width: number; height: number },
  viewport: { width: number; height: number },
): { top: number; left: number } {
  let top = anchor.bottom + GAP_PX;
  if (top + tip.height > viewport.height - BOTTOM_MARGIN_PX) top = anchor.top - GAP_PX - tip.height;
  top = Math.max(EDGE_PX, top);
  let left = anchor.left + anchor.width / 2 - tip.width / 2;
  left = Math.min(left, viewport.width - EDGE_PX - tip.width);
  left = Math.max(EDGE_PX, left);
  return { top, left };
}

/** Runs the page-header tooltips for the document until the answered function is called. */
export function installHeaderTooltips(root: Document): () => void {
  const view = root.defaultView ?? window;
  const tooltip = root.createElement('div');
  tooltip.className = 'collection-tooltip';
  tooltip.id = `collection-tooltip-${++nextTooltipId}`;
  tooltip.setAttribute('role', 'tooltip');
  const popover = typeof tooltip.showPopover === 'function';
  if (popover) tooltip.setAttribute('popover', 'manual');
  else tooltip.hidden = true;
  root.body.append(tooltip);

  let shownFor: HTMLElement | null = null;
  let popoverOpen = false;
  let hovered: HTMLElement | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Focus that follows a click, or that a closing panel gives back to the button that opened it,
  // is not the person reading the controls with the keyboard: only focus after a key shows the
  // tooltip, else it would stay over the page until focus moved on.
  let fromKeyboard = false;

  const cancelTimer = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };

  // Watches the document only while a tooltip is shown or about to be: the screens' own
  // redraws are then no work of the tooltips'.
  let observing = false;
  const watch = () => {
    const needed = shownFor !== null || hovered !== null;
    if (needed && !observing) observer.observe(root, OBSERVED);
    else if (!needed && observing) observer.disconnect();
    observing = needed;
  };

  const hide = () => {
    cancelTimer();
    const element = shownFor;
    if (!element) return;
    shownFor = null;
    watch();
    removeToken(element, 'aria-describedby', tooltip.id);
    if (popover) {
      popoverOpen = false;
      try {
        tooltip.hidePopover();
      } catch {
        // Already hidden by the platform.
      }
    } else {
      tooltip.hidden = true;
    }
  };

  const show = (element: HTMLElement) => {
    cancelTimer();
    const text = tooltipText(element);
    if (text === '' || outOfSight(element)) {
      hide();
      return;
    }
    if (shownFor && shownFor !== element) hide();
    tooltip.textContent = text;
    const style = view.getComputedStyle(element);
    for (const name of THEME_VARIABLES) {
      const value = style.getPropertyValue(name).trim();
      if (value) tooltip.style.setProperty(name, value);
      else tooltip.style.removeProperty(name);
    }
    if (popover) {
      if (!popoverOpen) tooltip.showPopover();
      popoverOpen = true;
    } else {
      tooltip.hidden = false;
    }
    shownFor = element;
    watch();
    addToken(element, 'aria-describedby', tooltip.id);
    const box = element.getBoundingClientRect();
    const size = tooltip.getBoundingClientRect();
    const place = placeTooltip(
      box,
      { width: size.width, height: size.height },
      { width: view.innerWidth, height: view.innerHeight },
    );
    tooltip.style.top = `${place.top}px`;
    tooltip.style.left = `${place.left}px`;
  };

  const onPointerOver = (event: PointerEvent) => {
    const element = headerTarget(event.target);
    if (element === hovered) return;
    hovered = element;
    watch();
    cancelTimer();
    if (!element || event.pointerType === 'touch') return;
    timer = setTimeout(() => {
      timer = undefined;
      if (hovered === element) show(element);
    }, HOVER_DELAY_MS);
  };

  const onPointerOut = (event: PointerEvent) => {
    const element = headerTarget(event.target);
    if (!element) return;
    const next = event.relatedTarget;
    if (next instanceof Node && element.contains(next)) return;
    if (hovered === element) hovered = null;
    cancelTimer();
    if (shownFor === element) hide();
    watch();
  };

  const onFocusIn = (event: FocusEvent) => {
    const element = headerTarget(event.target);
    if (element && fromKeyboard) show(element);
  };

  const onFocusOut = (event: FocusEvent) => {
    const element = headerTarget(event.target);
    if (element && shownFor === element) hide();
  };

  const onPointerDown = () => {
    fromKeyboard = false;
    hovered = null;
    hide();
    watch();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    fromKeyboard = true;
    if (event.key === 'Escape' || event.key === 'Enter' || event.key === ' ') hide();
  };

  const observer = new MutationObserver(() => {
    if (shownFor && outOfSight(shownFor)) hide();
    if (hovered && !hovered.isConnected) {
      hovered = null;
      cancelTimer();
    }
    watch();
  });

  root.addEventListener('pointerover', onPointerOver);
  root.addEventListener('pointerout', onPointerOut);
  root.addEventListener('focusin', onFocusIn);
  root.addEventListener('focusout', onFocusOut);
  root.addEventListener('pointerdown', onPointerDown, true);
  root.addEventListener('keydown', onKeyDown, true);
  root.addEventListener('scroll', hide, true);
  view.addEventListener('resize', hide);

  return () => {
    hovered = null;
    observer.disconnect();
    observing = false;
    root.removeEventListener('pointerover', onPointerOver);
    root.removeEventListener('pointerout', onPointerOut);
    root.removeEventListener('focusin', onFocusIn);
    root.removeEventListener('focusout', onFocusOut);
    root.removeEventListener('pointerdown', onPointerDown, true);
    root.removeEventListener('keydown', onKeyDown, true);
    root.removeEventListener('scroll', hide, true);
    view.removeEventListener('resize', hide);
    hide();
    tooltip.remove();
  };
}
