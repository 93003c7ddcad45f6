// Where the focus goes in a note's body: there on opening to edit (at the end of the text, where a
// person goes on writing) as soon as the body can take it, and back there after a draft is
// restored or discarded. Until the body is ready, a stand-in around it has the focus and keeps the
// keys typed for it; so are keys typed before the stand-in itself has the focus (they land where
// the focus was left, such as the button that opened the reader), unless the person has gone on
// to another text field.
import {
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
} from 'react';
import { isTextField } from '../../kit/late-key-fields';
import { focusPending, keyForText, type TextFocus } from '../editor/text-focus';

/** What the element around the body takes to stand in for it. */
export interface BodyStandIn {
  ref: (element: HTMLElement | null) => void;
  tabIndex: number;
  onFocus: (event: FocusEvent<HTMLElement>) => void;
  onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
}

export function useBodyFocus(focusOnOpen: boolean) {
  const [focusRequest, setFocusRequest] = useState<TextFocus | null>(() =>
    focusOnOpen ? { caret: 'end', gentle: true, typed: [] } : null,
  );
  const latest = useRef(focusRequest);
  useLayoutEffect(() => {
    latest.current = focusRequest;
  });

  const focusText = useCallback((request: TextFocus) => {
    latest.current = request;
    setFocusRequest(request);
  }, []);

  // From the commit that opens the panel until the body has the focus, a key for the text that
  // lands outside the panel is the body's: the panel takes the focus a moment after it opens.
  const panel = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (!focusOnOpen) return;
    const view = panel.current?.ownerDocument.defaultView;
    if (!view) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      const waiting = latest.current;
      if (!focusPending(waiting)) {
        view.removeEventListener('keydown', onKey, true);
        return;
      }
      const target = event.target instanceof Element ? event.target : null;
      if (!keyForText(event) || panel.current?.contains(target) || isTextField(target)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      (waiting.typed ??= []).push(event);
    };
    view.addEventListener('keydown', onKey, true);
    return () => view.removeEventListener('keydown', onKey, true);
  }, [focusOnOpen]);

  // The panel that opens gives its focus to what asks for it: the stand-in, not the header's
  // buttons before it, where a space typed at once would press the star.
  const standIn: BodyStandIn = {
    ref: (element) => {
      panel.current = element;
      element?.setAttribute('autofocus', '');
    },
    tabIndex: -1,
    onFocus: (event) => {
      if (event.target === event.currentTarget && !focusPending(latest.current)) {
        focusText({ caret: 'kept' });
      }
    },
    onKeyDown: (event) => {
      if (event.target !== event.currentTarget || !keyForText(event.nativeEvent)) return;
      event.preventDefault();
      const waiting = latest.current;
      if (focusPending(waiting)) (waiting.typed ??= []).push(event.nativeEvent);
      else focusText({ caret: 'kept', typed: [event.nativeEvent] });
    },
  };

  return { focusRequest, focusText, standIn: focusOnOpen ? standIn : null };
}
