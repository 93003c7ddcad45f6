// Keeps a conversation scrolled to its latest message unless the user scrolls away, lets a
// message reveal an item it opened without the follower pulling the view back down, and keeps an
// editor opening in the latest message in view from its heading.
import { useCallback, useEffect, useRef, useState, type UIEvent } from 'react';

export const INLINE_REVEAL_EVENT = 'talvor:ai-inline-reveal';
export const INLINE_PIN_EVENT = 'talvor:ai-inline-pin';
/** Marks the scrolling element of a conversation (the chat's or the quick assistant's). */
export const CONVERSATION_SCROLLER_ATTRIBUTE = 'data-conversation-scroller';
const NEAR_BOTTOM_PX = 48;
const REVEAL_MARGIN_PX = 12;
const LOCK_KEYS = new Set(['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', ' ']);

export interface ConversationScrollOptions {
  active?: boolean;
  conversationKey?: string | null;
  preparing?: boolean;
}

export interface ConversationScroll {
  conversationReady: boolean;
  /** Put on the scrolling element (a callback ref). */
  scrollRef: (element: HTMLElement | null) => void;
  scrollElement: HTMLElement | null;
  showScrollLatest: boolean;
  onScroll: (event: UIEvent<HTMLElement>) => void;
  scrollToLatest: () => void;
}

/** Calls `onChange` for every size or content change of the element or anything inside it. */
function watchChanges(element: HTMLElement, onChange: () => void): () => void {
  const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(onChange) : null;
  const observeChildren = () => {
    if (!resize) return;
    resize.observe(element);
    for (const child of Array.from(element.children)) resize.observe(child);
  };
  observeChildren();
  const mutation =
    typeof MutationObserver === 'function'
      ? new MutationObserver(() => {
          observeChildren();
          onChange();
        })
      : null;
  mutation?.observe(element, { childList: true, subtree: true, characterData: true });
  return () => {
    resize?.disconnect();
    mutation?.disconnect();
  };
}

/** Whether a pinned element still shows: in the page and not in a folded part. */
const isShown = (element: HTMLElement) => element.isConnected && !element.closest('[hidden]');

/** The scroll position that puts `element`'s top at the top of `scroller`, a margin above. */
function topOf(scroller: HTMLElement, element: HTMLElement): number {
  return Math.max(
    0,
    element.getBoundingClientRect().top -
      scroller.getBoundingClientRect().top +
      scroller.scrollTop -
      REVEAL_MARGIN_PX,
  );
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target.isContentEditable ||
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement
  );
}

export function useConversationScroll(
  messages: readonly unknown[],
  busy: boolean,
  { active = true, conversationKey = null, preparing = false }: ConversationScrollOptions = {},
): ConversationScroll {
  const [element, setElement] = useState<HTMLElement | null>(null);
  const elementRef = useRef<HTMLElement | null>(null);
  const [showScrollLatest, setShowScrollLatest] = useState(false);
  const [readyFor, setReadyFor] = useState<string | null>(null);
  const readyKey = `${conversationKey ?? ''}`;
  const conversationReady = active && !preparing && readyFor === readyKey;
  // A new conversation (or coming back to it) starts at its latest message with no button.
  const [startedFor, setStartedFor] = useState<string | null>(active ? readyKey : null);
  const startKey = active ? readyKey : null;
  if (startedFor !== startKey) {
    setStartedFor(startKey);
    if (startKey !== null) setShowScrollLatest(false);
  }
  if ((!active || preparing) && readyFor !== null) setReadyFor(null);
  const attach = useCallback((node: HTMLElement | null) => {
    // Messages find the conversation's scroller by this mark to reveal what they open.
    node?.setAttribute(CONVERSATION_SCROLLER_ATTRIBUTE, '');
    elementRef.current = node;
    setElement(node);
  }, []);
  const stick = useRef(true);
  const lastTop = useRef(0);
  const ownScroll = useRef(false);
  const revealLock = useRef(false);
  // An editor that opened in the latest message: the conversation's end is followed only as far
  // as its top, so that a form taller than the view opens at its heading, however it grows while
  // it settles.
  const pinned = useRef<HTMLElement | null>(null);

  const jumpToBottom = useCallback(() => {
    const node = elementRef.current;
    if (!node) return;
    if (pinned.current && !isShown(pinned.current)) pinned.current = null;
    ownScroll.current = true;
    node.scrollTop = pinned.current
      ? Math.min(node.scrollHeight, topOf(node, pinned.current))
      : node.scrollHeight;
    lastTop.current = node.scrollTop;
    requestAnimationFrame(() => {
      ownScroll.current = false;
    });
  }, []);

  useEffect(() => {
    if (!active) return;
    stick.current = true;
    revealLock.current = false;
    pinned.current = null;
    jumpToBottom();
  }, [active, conversationKey, element, jumpToBottom]);

  // A revealed item: stop following unless it is at the bottom anyway.
  useEffect(() => {
    if (!element || !active) return;
    const onReveal = (event: Event) => {
      const detail = (event as CustomEvent<{ top?: number }>).detail;
      const top = typeof detail?.top === 'number' ? detail.top : element.scrollTop;
      const largest = element.scrollHeight - element.clientHeight;
      if (largest - top < NEAR_BOTTOM_PX) {
        stick.current = true;
        setShowScrollLatest(false);
      } else {
        stick.current = false;
        setShowScrollLatest(true);
        revealLock.current = true;
      }
    };
    const onPin = (event: Event) => {
      const pin = (event as CustomEvent<{ element?: HTMLElement }>).detail?.element;
      if (!pin) return;
      pinned.current = pin;
      stick.current = true;
      revealLock.current = false;
      setShowScrollLatest(false);
      jumpToBottom();
    };
    // Once the person scrolls, clicks or types in the conversation, the view is theirs: it
    // follows the end again only from near the bottom.
    const release = () => {
      if (!pinned.current) return;
      pinned.current = null;
      stick.current =
        element.scrollHeight - element.scrollTop - element.clientHeight < NEAR_BOTTOM_PX;
    };
    const unlock = () => {
      release();
      revealLock.current = false;
    };
    const onPointer = (event: Event) => {
      release();
      if (event.target === element) unlock();
    };
    const onKey = (event: KeyboardEvent) => {
      release();
      if (event.defaultPrevented || !LOCK_KEYS.has(event.key) || isEditable(event.target)) return;
      if (
        event.key === ' ' &&
        event.target instanceof HTMLElement &&
        event.target.closest('button, a[href]')
      )
        return;
      unlock();
    };
    element.addEventListener(INLINE_REVEAL_EVENT, onReveal);
    element.addEventListener(INLINE_PIN_EVENT, onPin);
    element.addEventListener('wheel', unlock, { passive: true });
    element.addEventListener('touchstart', unlock, { passive: true });
    element.addEventListener('pointerdown', onPointer);
    element.addEventListener('keydown', onKey);
    element.addEventListener('focusin', release);
    return () => {
      element.removeEventListener(INLINE_REVEAL_EVENT, onReveal);
      element.removeEventListener(INLINE_PIN_EVENT, onPin);
      element.removeEventListener('wheel', unlock);
      element.removeEventListener('touchstart', unlock);
      element.removeEventListener('pointerdown', onPointer);
      element.removeEventListener('keydown', onKey);
      element.removeEventListener('focusin', release);
    };
  }, [element, active, jumpToBottom]);

  // Ready once the content has settled: two frames after the last change, at a real size.
  useEffect(() => {
    if (!element || !active || preparing) return;
    let frame = 0;
    let settled = false;
    const wait = () => {
      if (settled) return;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        if (element.clientHeight === 0 && element.clientWidth === 0) return;
        jumpToBottom();
        frame = requestAnimationFrame(() => {
          jumpToBottom();
          settled = true;
          stop();
          setReadyFor(readyKey);
        });
      });
    };
    const stop = watchChanges(element, wait);
    wait();
    return () => {
      cancelAnimationFrame(frame);
      stop();
    };
  }, [element, active, preparing, readyKey, jumpToBottom]);

  const following = active && (messages.length > 0 || busy);
  useEffect(() => {
    if (!element || !following) return;
    let frame = 0;
    const stop = watchChanges(element, () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        if (stick.current) jumpToBottom();
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      stop();
    };
  }, [element, following, jumpToBottom]);

  const onScroll = useCallback(
    (event: UIEvent<HTMLElement>) => {
      const target = event.currentTarget;
      const top = target.scrollTop;
      const previous = lastTop.current;
      lastTop.current = top;
      if (!conversationReady || preparing || revealLock.current) return;
      if (target.scrollHeight - top - target.clientHeight < NEAR_BOTTOM_PX) {
        stick.current = true;
        setShowScrollLatest(false);
      } else if (previous - top > 1 && !ownScroll.current) {
        stick.current = false;
        setShowScrollLatest(true);
      }
    },
    [conversationReady, preparing],
  );

  const scrollToLatest = useCallback(() => {
    revealLock.current = false;
    pinned.current = null;
    stick.current = true;
    setShowScrollLatest(false);
    jumpToBottom();
  }, [jumpToBottom]);

  return {
    conversationReady,
    scrollRef: attach,
    scrollElement: element,
    showScrollLatest,
    onScroll,
    scrollToLatest,
  };
}

/** Scrolls the enclosing conversation so that the element sits at its top. */
export function revealInConversation(element: HTMLElement): void {
  const scroller = element.closest<HTMLElement>(`[${CONVERSATION_SCROLLER_ATTRIBUTE}]`);
  if (!scroller) return;
  const top = topOf(scroller, element);
  scroller.dispatchEvent(new CustomEvent(INLINE_REVEAL_EVENT, { detail: { top } }));
  const reduced =
    typeof window.matchMedia === 'function' &&
    window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  if (typeof scroller.scrollTo === 'function')
    scroller.scrollTo({ top, behavior: reduced ? 'auto' : 'smooth' });
  else scroller.scrollTop = top;
}

/**
 * Keeps an editor that opens in the conversation's latest message in view from its top (no more
 * than the conversation's end is followed) until the person scrolls, clicks or types in the
 * conversation, a message is sent, or the editor folds. An editor in an earlier message, or
 * outside a conversation, is left where it is.
 */
export function pinInConversation(element: HTMLElement): void {
  const scroller = element.closest<HTMLElement>(`[${CONVERSATION_SCROLLER_ATTRIBUTE}]`);
  if (!scroller) return;
  const messages = scroller.querySelectorAll('.message-view');
  if (messages.length > 0 && !messages[messages.length - 1].contains(element)) return;
  scroller.dispatchEvent(new CustomEvent(INLINE_PIN_EVENT, { detail: { element } }));
}
