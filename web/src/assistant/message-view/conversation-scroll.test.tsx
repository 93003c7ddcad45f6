// @vitest-environment happy-dom
// Following the latest message: the user scrolling away, coming back, and items revealed in place.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import {
  CONVERSATION_SCROLLER_ATTRIBUTE,
  INLINE_REVEAL_EVENT,
  useConversationScroll,
} from './conversation-scroll';

afterEach(cleanup);

/** A scroller 400 px high over 2000 px of content, which happy-dom does not lay out itself. */
function sized(element: HTMLElement | null) {
  if (!element || element.dataset.sized) return;
  element.dataset.sized = 'yes';
  let top = 0;
  Object.defineProperties(element, {
    clientHeight: { configurable: true, get: () => 400 },
    clientWidth: { configurable: true, get: () => 300 },
    scrollHeight: { configurable: true, get: () => 2000 },
    scrollTop: {
      configurable: true,
      get: () => top,
      set: (value: number) => {
        top = Math.max(0, Math.min(1600, value));
      },
    },
  });
}

function Conversation({ messages }: { messages: string[] }) {
  const scroll = useConversationScroll(messages, false, { conversationKey: 'c1' });
  return (
    <div>
      <div
        data-testid="scroller"
        {...{ [CONVERSATION_SCROLLER_ATTRIBUTE]: '' }}
        ref={(node) => {
          sized(node);
          scroll.scrollRef(node);
        }}
        onScroll={scroll.onScroll}
      >
        {messages.map((text) => (
          <p key={text}>{text}</p>
        ))}
      </div>
      <span data-testid="ready">{String(scroll.conversationReady)}</span>
      {scroll.showScrollLatest ? (
        <button type="button" onClick={scroll.scrollToLatest}>
          latest
        </button>
      ) : null}
    </div>
  );
}

const scrollTo = (element: HTMLElement, top: number) => {
  element.scrollTop = top;
  fireEvent.scroll(element);
};

describe('conversation scroll', () => {
  it('starts at the bottom, stops following when scrolled up, and follows again near the bottom', async () => {
    render(<Conversation messages={['a', 'b']} />);
    const scroller = screen.getByTestId('scroller');
    await waitFor(() => expect(screen.getByTestId('ready').textContent).toBe('true'));
    expect(scroller.scrollTop).toBe(1600);
    // Let the program's own jump settle before the user scrolls.
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    scrollTo(scroller, 1590);
    expect(screen.queryByRole('button', { name: 'latest' })).toBeNull();
    scrollTo(scroller, 1500);
    expect(screen.getByRole('button', { name: 'latest' })).toBeTruthy();
    scrollTo(scroller, 1560);
    expect(screen.queryByRole('button', { name: 'latest' })).toBeNull();
  });

  it('a revealed item far from the bottom shows the button, and scrollToLatest returns', async () => {
    render(<Conversation messages={['a']} />);
    const scroller = screen.getByTestId('scroller');
    await waitFor(() => expect(screen.getByTestId('ready').textContent).toBe('true'));
    act(() => {
      scroller.dispatchEvent(new CustomEvent(INLINE_REVEAL_EVENT, { detail: { top: 200 } }));
    });
    expect(screen.getByRole('button', { name: 'latest' })).toBeTruthy();
    // The scrolling towards the revealed item is not taken for the user's.
    scrollTo(scroller, 1590);
    expect(screen.getByRole('button', { name: 'latest' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'latest' }));
    expect(scroller.scrollTop).toBe(1600);
    expect(screen.queryByRole('button', { name: 'latest' })).toBeNull();
  });
});
