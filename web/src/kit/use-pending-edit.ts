// An editor's hand-over of its text to the form around it, which stays pending (see
// pending-edits.ts) until the form renders that text.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { editPending, editRendered } from './pending-edits';

/**
 * Answers the function that gives the form a text the editor in `element` made: `onChange` has
 * it at once, and again before anything acts on the form, until the form renders `value` equal
 * to it or the editor goes.
 */
export function usePendingEdit(
  value: string,
  element: RefObject<Element | null>,
  onChange: (text: string) => void,
): (text: string) => void {
  const [owner] = useState(() => ({}));
  const latest = useRef(onChange);
  useLayoutEffect(() => {
    latest.current = onChange;
  });
  const handed = useRef<string | null>(null);

  useLayoutEffect(() => {
    if (value === handed.current) editRendered(owner);
  }, [value, owner]);
  useEffect(() => () => editRendered(owner), [owner]);

  const [handOver] = useState(() => (text: string) => {
    handed.current = text;
    // The form's handler as it stands when it runs: a later render may have given a new one.
    const hand = () => latest.current(text);
    hand();
    editPending(owner, element.current, hand);
  });
  return handOver;
}
