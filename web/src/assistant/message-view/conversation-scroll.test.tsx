// @vitest-environment happy-dom
// Following the latest message: the user scrolling away, coming back, items revealed in place, and
// an editor opening in the latest message, shown from its heading.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useCallback } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { InlineEditorFrame } from '../forms/inline-editor-frame';
import {
  CONVERSATION_SCROLLER_ATTRIBUTE,
  INLINE_REVEAL_EVENT,
  useConversationScroll,
} from './conversation-scroll';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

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

/** Where an editor stands in the conversation, and how tall it has grown. */
interface Editor {
  in: 'latest' | 'earlier';
  collapsed?: boolean;
  lines?: number;
}

function Conversation({ messages, editor }: { messages: string[]; editor?: Editor }) {
  const scroll = useConversationScroll(messages, false, { conversationKey: 'c1' });
  const editorIn = editor ? (editor.in === 'latest' ? messages.length - 1 : 0) : -1;
  // Stable, as the screens' is: a new one each render would leave the scroller unset while the
  // messages' own effects run.
  const attach = scroll.scrollRef;
  const scrollRef = useCallback(
    (node: HTMLDivElement | null) => {
      sized(node);
      attach(node);
    },
    [attach],
  );
  return (
    <div>
      <div
        data-testid="scroller"
        {...{ [CONVERSATION_SCROLLER_ATTRIBUTE]: '' }}
        ref={scrollRef}
        onScroll={scroll.onScroll}
      >
        {messages.map((text, index) => (
          <div key={text} className="message-view">
            <p>{text}</p>
            {index === editorIn ? (
              <InlineEditorFrame entity="note" initiallyCollapsed={editor?.collapsed}>
                {Array.from({ length: editor?.lines ?? 1 }, (_, line) => (
                  <p key={line}>{`line ${line}`}</p>
                ))}
              </InlineEditorFrame>
            ) : null}
          </div>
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

  describe('an editor opening in the conversation', () => {
    /** Lays the editor out 800 px down the 2000 px of content. */
    function placeEditor() {
      const original = HTMLElement.prototype.getBoundingClientRect;
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
        this: HTMLElement,
      ) {
        if (!this.classList.contains('inline-editor-frame-content')) return original.call(this);
        const top = 800 - screen.getByTestId('scroller').scrollTop;
        return DOMRect.fromRect({ x: 0, y: top, width: 300, height: 1200 });
      });
    }
    const settled = () => act(() => new Promise((resolve) => requestAnimationFrame(resolve)));

    it('shows from its heading while it grows, until the user clicks in the conversation', async () => {
      placeEditor();
      const { rerender } = render(<Conversation messages={['a']} />);
      const scroller = screen.getByTestId('scroller');
      await waitFor(() => expect(screen.getByTestId('ready').textContent).toBe('true'));
      rerender(<Conversation messages={['a', 'b']} editor={{ in: 'latest' }} />);
      expect(scroller.scrollTop).toBe(788);
      // The editor settling (its draft read, its body drawn) does not pull the view down.
      rerender(<Conversation messages={['a', 'b']} editor={{ in: 'latest', lines: 5 }} />);
      await settled();
      expect(scroller.scrollTop).toBe(788);
      expect(screen.queryByRole('button', { name: 'latest' })).toBeNull();
      // A click in it gives the view back to the user: it moves only when they scroll.
      fireEvent.pointerDown(screen.getByText('line 0'));
      scrollTo(scroller, 900);
      rerender(<Conversation messages={['a', 'b']} editor={{ in: 'latest', lines: 9 }} />);
      await settled();
      expect(scroller.scrollTop).toBe(900);
    });

    it.each<[string, Editor]>([
      ['in an earlier message', { in: 'earlier' }],
      ['folded', { in: 'latest', collapsed: true }],
    ])('is followed past like any content when %s', async (_case, editor) => {
      placeEditor();
      const { rerender } = render(<Conversation messages={['a']} />);
      const scroller = screen.getByTestId('scroller');
      await waitFor(() => expect(screen.getByTestId('ready').textContent).toBe('true'));
      rerender(<Conversation messages={['a', 'b']} editor={editor} />);
      await settled();
      expect(scroller.scrollTop).toBe(1600);
    });
  });
});
