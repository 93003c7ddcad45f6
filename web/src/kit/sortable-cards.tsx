// Reordering a grid of cards by dragging a card's handle or with the arrow keys on it. The hook owns
// the gesture, the ghost card, the preview order and the glides; the caller owns and stores the order.
import { GripVertical } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
} from 'react';
import { moveItem } from './card-drag';
import './sortable-cards.css';

export const SORTABLE_GLIDE_MS = 200;
export const SORTABLE_GLIDE_EASING = 'cubic-bezier(0.2, 0, 0, 1)';
const DRAG_THRESHOLD_PX = 4;
const CARD_ATTRIBUTE = 'data-card-id';
const HANDLE_SELECTOR = '.list-card-drag-handle';
const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';
// A ghost that kept these would duplicate ids, names and radio groups of the real card.
const GHOST_STRIPPED = [
  CARD_ATTRIBUTE,
  'id',
  'title',
  'name',
  'for',
  'form',
  'autofocus',
  'aria-label',
  'aria-labelledby',
  'aria-describedby',
];

type KeySource = readonly string[] | (() => readonly string[]);
type GridSource = RefObject<HTMLElement | null> | HTMLElement | null;

export interface SortableCardsOptions {
  /** The grid element (or a ref to it); its direct children carrying `data-card-id` are the cards. */
  grid: GridSource;
  /** The current order, or a function answering it. */
  keys: KeySource;
  /** The new order, when a drag ended with one different from where it started. */
  onCommit: (keys: string[]) => void;
  /** Every drag that got under way ends here, with the order it ended with. */
  onFinish?: (key: string, keys: string[], canceled: boolean) => void;
  enabled?: boolean;
  /** What the order belongs to; a change ends any drag. */
  scope?: string;
}

export interface SortableCards {
  /** The order to render while a drag is under way, else null. */
  previewKeys: string[] | null;
  /** The dragged card (render it as a placeholder) until its ghost has landed, else null. */
  draggingKey: string | null;
  start: (event: ReactPointerEvent<Element> | PointerEvent, key: string) => void;
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

interface Drag {
  key: string;
  pointerId: number;
  startX: number;
  startY: number;
  offsetX: number;
  offsetY: number;
  grid: HTMLElement;
  card: HTMLElement;
  slots: { key: string; box: Box }[];
  gridBox: Box;
  original: string[];
  preview: string[];
  active: boolean;
  inside: boolean;
  ghost: HTMLElement | null;
  ghostX: number;
  ghostY: number;
  detach: () => void;
}

interface Landing {
  key: string;
  grid: HTMLElement;
  ghost: HTMLElement;
  fromX: number;
  fromY: number;
  animation: Animation | null;
  timer: ReturnType<typeof setTimeout> | null;
}

interface View {
  previewKeys: string[] | null;
  draggingKey: string | null;
}

const IDLE: View = { previewKeys: null, draggingKey: null };

function boxOf(element: Element): Box {
  const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
  return { left, top, right, bottom, width, height };
}

function resolveGrid(source: GridSource): HTMLElement | null {
  if (source instanceof HTMLElement) return source;
  return source && 'current' in source ? source.current : null;
}

function cardsOf(grid: HTMLElement): HTMLElement[] {
  return [...grid.children].filter(
    (child): child is HTMLElement =>
      child instanceof HTMLElement && child.hasAttribute(CARD_ATTRIBUTE),
  );
}

function cardOf(grid: HTMLElement, key: string): HTMLElement | null {
  return cardsOf(grid).find((card) => card.getAttribute(CARD_ATTRIBUTE) === key) ?? null;
}

function distanceTo(box: Box, x: number, y: number): number {
  const dx = Math.max(box.left - x, 0, x - box.right);
  const dy = Math.max(box.top - y, 0, y - box.bottom);
  return Math.hypot(dx, dy);
}

function isInside(box: Box, x: number, y: number): boolean {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

function sameOrder(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((key, index) => key === b[index]);
}

function sameMembers(a: readonly string[], b: readonly string[]): boolean {
  const members = new Set(a);
  return a.length === b.length && b.every((key) => members.has(key));
}

function canGlide(): boolean {
  const reduced =
    typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION).matches;
  return !reduced && typeof Element.prototype.animate === 'function';
}

function translate(x: number, y: number): string {
  return `translate(${x}px, ${y}px)`;
}

function glide(element: Element, keyframes: Keyframe[], fill: FillMode = 'none'): Animation {
  const animation = element.animate(keyframes, {
    duration: SORTABLE_GLIDE_MS,
    easing: SORTABLE_GLIDE_EASING,
    fill,
  });
  // A canceled glide rejects its finished promise, which nothing here waits for.
  animation.finished?.catch(() => {});
  return animation;
}

function makeGhost(card: HTMLElement, box: Box): HTMLElement {
  const ghost = card.cloneNode(true) as HTMLElement;
  for (const element of [ghost, ...ghost.querySelectorAll('*')]) {
    for (const attribute of GHOST_STRIPPED) element.removeAttribute(attribute);
  }
  // Custom properties set on the card's ancestors would not reach a clone hung on the body.
  const computed = getComputedStyle(card);
  for (let index = 0; index < computed.length; index += 1) {
    const property = computed.item(index);
    if (property.startsWith('--')) {
      ghost.style.setProperty(property, computed.getPropertyValue(property));
    }
  }
  ghost.classList.add('sortable-card-ghost');
  ghost.setAttribute('aria-hidden', 'true');
  ghost.inert = true;
  Object.assign(ghost.style, {
    position: 'fixed',
    left: '0px',
    top: '0px',
    margin: '0px',
    boxSizing: 'border-box',
    width: `${box.width}px`,
    height: `${box.height}px`,
  });
  document.body.appendChild(ghost);
  return ghost;
}

export function useSortableCards({
  grid,
  keys,
  onCommit,
  onFinish,
  enabled = true,
  scope = '',
}: SortableCardsOptions): SortableCards {
  const [view, setView] = useState<View>(IDLE);
  const [landingSerial, setLandingSerial] = useState(0);
  const latest = useRef({ grid, keys, onCommit, onFinish, enabled });
  const drag = useRef<Drag | null>(null);
  const landing = useRef<Landing | null>(null);
  const mounted = useRef(false);
  const focusAfterLanding = useRef<string | null>(null);
  const reflowFrom = useRef<{ places: Map<string, Box>; skip: string } | null>(null);
  const reflowing = useRef(new Map<Element, Animation>());

  useLayoutEffect(() => {
    latest.current = { grid, keys, onCommit, onFinish, enabled };
  });

  const currentKeys = useCallback((): string[] => {
    const source = latest.current.keys;
    return [...(typeof source === 'function' ? source() : source)];
  }, []);

  /** Remembers where the cards are now, so the next render can glide them from here. */
  const recordPlaces = useCallback((gridElement: HTMLElement, skip: string) => {
    if (!canGlide()) return;
    const places = new Map<string, Box>();
    for (const card of cardsOf(gridElement)) {
      places.set(card.getAttribute(CARD_ATTRIBUTE) ?? '', boxOf(card));
    }
    reflowFrom.current = { places, skip };
  }, []);

  const stopReflow = useCallback(() => {
    for (const animation of reflowing.current.values()) animation.cancel();
    reflowing.current.clear();
    reflowFrom.current = null;
  }, []);

  const finishLanding = useCallback((focus: boolean) => {
    const current = landing.current;
    if (!current) return;
    landing.current = null;
    if (current.timer !== null) clearTimeout(current.timer);
    current.animation?.cancel();
    current.ghost.remove();
    if (!mounted.current) return;
    focusAfterLanding.current = focus ? current.key : null;
    setView(IDLE);
  }, []);

  /** Ends the drag under way: a commit (pointer up) or a cancel; an inactive one ends silently. */
  const end = useCallback(
    (commit: boolean) => {
      const current = drag.current;
      if (!current) return;
      drag.current = null;
      current.detach();
      if (!current.active || !current.ghost) return;

      const shown = current.grid.isConnected && resolveGrid(latest.current.grid) === current.grid;
      const unchangedCards = sameMembers(currentKeys(), current.original);
      const result =
        commit && current.inside && shown && unchangedCards ? current.preview : current.original;

      if (shown && canGlide()) {
        recordPlaces(current.grid, current.key);
        landing.current = {
          key: current.key,
          grid: current.grid,
          ghost: current.ghost,
          fromX: current.ghostX,
          fromY: current.ghostY,
          animation: null,
          timer: null,
        };
        setView({ previewKeys: null, draggingKey: current.key });
        setLandingSerial((serial) => serial + 1);
      } else {
        current.ghost.remove();
        focusAfterLanding.current = shown ? current.key : null;
        setView(IDLE);
      }

      if (!sameOrder(result, current.original)) latest.current.onCommit([...result]);
      latest.current.onFinish?.(current.key, [...result], !commit);
    },
    [currentKeys, recordPlaces],
  );

  /** Drops a drag and a landing at once, without glides; `report` tells the caller of the drag. */
  const abort = useCallback(
    (report: boolean) => {
      const current = drag.current;
      drag.current = null;
      if (current) {
        current.detach();
        current.ghost?.remove();
      }
      finishLanding(false);
      stopReflow();
      if (!mounted.current) return;
      setView(IDLE);
      if (report && current?.active) {
        latest.current.onFinish?.(current.key, [...current.original], true);
      }
    },
    [finishLanding, stopReflow],
  );

  const move = useCallback(
    (current: Drag, x: number, y: number) => {
      if (!current.active) {
        if (Math.hypot(x - current.startX, y - current.startY) < DRAG_THRESHOLD_PX) return;
        current.active = true;
        current.ghost = makeGhost(current.card, boxOf(current.card));
        setView({ previewKeys: current.preview, draggingKey: current.key });
      }
      current.ghostX = x - current.offsetX;
      current.ghostY = y - current.offsetY;
      if (current.ghost) current.ghost.style.transform = translate(current.ghostX, current.ghostY);

      current.inside = isInside(current.gridBox, x, y);
      if (!current.inside || current.slots.length === 0) return;
      let nearest = current.slots[0];
      let nearestDistance = Infinity;
      for (const slot of current.slots) {
        const distance = distanceTo(slot.box, x, y);
        if (distance < nearestDistance) {
          nearest = slot;
          nearestDistance = distance;
        }
      }
      const preview = moveItem(
        current.original,
        current.original.indexOf(current.key),
        current.original.indexOf(nearest.key),
      );
      if (sameOrder(preview, current.preview)) return;
      recordPlaces(current.grid, current.key);
      current.preview = preview;
      setView({ previewKeys: preview, draggingKey: current.key });
    },
    [recordPlaces],
  );

  const start = useCallback(
    (event: ReactPointerEvent<Element> | PointerEvent, key: string) => {
      const gridElement = resolveGrid(latest.current.grid);
      if (event.button !== 0 || !event.isPrimary) return;
      if (!latest.current.enabled || drag.current || !gridElement) return;
      const handle = event.currentTarget instanceof Element ? event.currentTarget : event.target;
      const card = handle instanceof Element ? handle.closest(`[${CARD_ATTRIBUTE}]`) : null;
      if (!(card instanceof HTMLElement) || card.parentElement !== gridElement) return;
      const original = currentKeys();
      if (!original.includes(key)) return;
      event.preventDefault();
      // A card still landing from the previous drag takes its place at once.
      finishLanding(false);

      const cardBox = boxOf(card);
      const slots = cardsOf(gridElement)
        .map((element) => ({
          key: element.getAttribute(CARD_ATTRIBUTE) ?? '',
          box: boxOf(element),
        }))
        .filter((slot) => original.includes(slot.key));
      const controller = new AbortController();
      const current: Drag = {
        key,
        pointerId: event.pointerId,
        startX: event.clientX,
        startY: event.clientY,
        offsetX: event.clientX - cardBox.left,
        offsetY: event.clientY - cardBox.top,
        grid: gridElement,
        card,
        slots,
        gridBox: boxOf(gridElement),
        original,
        preview: original,
        active: false,
        inside: true,
        ghost: null,
        ghostX: cardBox.left,
        ghostY: cardBox.top,
        detach: () => controller.abort(),
      };
      drag.current = current;

      const { signal } = controller;
      const samePointer = (pointer: PointerEvent) => pointer.pointerId === current.pointerId;
      document.addEventListener(
        'pointermove',
        (pointer) => {
          if (!samePointer(pointer)) return;
          if (current.active) pointer.preventDefault();
          move(current, pointer.clientX, pointer.clientY);
        },
        { signal, passive: false },
      );
      document.addEventListener('pointerup', (pointer) => samePointer(pointer) && end(true), {
        signal,
      });
      document.addEventListener('pointercancel', (pointer) => samePointer(pointer) && end(false), {
        signal,
      });
      document.addEventListener(
        'keydown',
        (keyboard) => {
          if (keyboard.key !== 'Escape') return;
          // Escape belongs to the drag, not to a dialog or panel around the grid.
          if (current.active) {
            keyboard.preventDefault();
            keyboard.stopPropagation();
          }
          end(false);
        },
        { signal, capture: true },
      );
      document.addEventListener('scroll', () => end(false), { signal, capture: true });
      window.addEventListener('blur', () => end(false), { signal });
      window.addEventListener('resize', () => end(false), { signal });
    },
    [currentKeys, end, finishLanding, move],
  );

  // Glides the ghost from where it was let go to its card's place.
  useLayoutEffect(() => {
    const current = landing.current;
    if (!current || current.animation || current.timer !== null) return;
    const card = cardOf(current.grid, current.key);
    const done = () => finishLanding(true);
    current.timer = setTimeout(done, SORTABLE_GLIDE_MS);
    if (!card) return;
    const target = boxOf(card);
    // The ghost holds its last frame until it is removed.
    current.animation = glide(
      current.ghost,
      [
        { transform: translate(current.fromX, current.fromY), opacity: 0.92 },
        {
          transform: translate(target.left, target.top),
          width: `${target.width}px`,
          height: `${target.height}px`,
          opacity: 1,
        },
      ],
      'forwards',
    );
  }, [landingSerial, finishLanding]);

  // Glides the cards the last order change moved from their old places to their new ones.
  useLayoutEffect(() => {
    const before = reflowFrom.current;
    if (!before) return;
    reflowFrom.current = null;
    const gridElement = resolveGrid(latest.current.grid);
    if (!gridElement) return;
    for (const animation of reflowing.current.values()) animation.cancel();
    reflowing.current.clear();
    for (const card of cardsOf(gridElement)) {
      const key = card.getAttribute(CARD_ATTRIBUTE) ?? '';
      const from = before.places.get(key);
      if (!from || key === before.skip) continue;
      const to = boxOf(card);
      const dx = from.left - to.left;
      const dy = from.top - to.top;
      if (Math.hypot(dx, dy) < 1) continue;
      const animation = glide(card, [{ transform: translate(dx, dy) }, { transform: 'none' }]);
      reflowing.current.set(card, animation);
      animation.onfinish = () => reflowing.current.delete(card);
    }
  }, [view]);

  // The landed card's handle takes the focus once the card is no longer a placeholder.
  useLayoutEffect(() => {
    const key = focusAfterLanding.current;
    if (key === null || view.draggingKey !== null) return;
    focusAfterLanding.current = null;
    const gridElement = resolveGrid(latest.current.grid);
    const handle = gridElement && cardOf(gridElement, key)?.querySelector(HANDLE_SELECTOR);
    if (handle instanceof HTMLElement) handle.focus({ preventScroll: true });
  }, [view]);

  // Disabling the grid or moving it to another scope ends the drag under way as canceled.
  const settled = useRef({ enabled, scope });
  useLayoutEffect(() => {
    const before = settled.current;
    settled.current = { enabled, scope };
    if (before.scope !== scope || !enabled) abort(true);
  }, [enabled, scope, abort]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      abort(false);
    };
  }, [abort]);

  return { previewKeys: view.previewKeys, draggingKey: view.draggingKey, start };
}

/** The order after moving `key` by `step` places, or null when it is not there or already at the end. */
export function stepCardOrder(keys: readonly string[], key: string, step: number): string[] | null {
  const from = keys.indexOf(key);
  const to = from + step;
  if (from < 0 || !Number.isInteger(step) || step === 0 || to < 0 || to >= keys.length) return null;
  return moveItem(keys, from, to);
}

export interface CardDragHandleProps {
  label: string;
  onPointerDown: (event: ReactPointerEvent<HTMLButtonElement>) => void;
  onMove: (step: -1 | 1) => void;
}

const STEPS = new Map<string, -1 | 1>([
  ['ArrowLeft', -1],
  ['ArrowUp', -1],
  ['ArrowRight', 1],
  ['ArrowDown', 1],
]);

export function CardDragHandle({ label, onPointerDown, onMove }: CardDragHandleProps) {
  const onKeyDown = (event: ReactKeyboardEvent<HTMLButtonElement>) => {
    const step = STEPS.get(event.key);
    if (step === undefined) return;
    event.preventDefault();
    onMove(step);
  };
  return (
    <button
      type="button"
      className="list-card-drag-handle"
      aria-label={label}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    >
      <GripVertical aria-hidden="true" size={16} />
    </button>
  );
}
