// Where the focus goes in a note's body: there on opening to edit, as soon as the body can take it,
// and back there after a draft is restored or discarded. Until the body is ready, a stand-in
// around it has the focus and keeps the keys typed for it.
import {
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
} from 'react';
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
    focusOnOpen ? { caret: 'start', gentle: true, typed: [] } : null,
  );
  const latest = useRef(focusRequest);
  useLayoutEffect(() => {
    latest.current = focusRequest;
  });

  const focusText = useCallback((request: TextFocus) => {
    latest.current = request;
    setFocusRequest(request);
  }, []);

  // The panel that opens gives its focus to what asks for it: the stand-in, not the header's
  // buttons before it, where a space typed at once would press the star.
  const standIn: BodyStandIn = {
    ref: (element) => element?.setAttribute('autofocus', ''),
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
