// The typed text of a field whose value is read from it (a date, a time): text that reads as no
// value yet is held, by the field or by a caller that keeps it, and comes back as typed.
import { useState, type RefObject } from 'react';
import { afterLateKeys } from './keystroke-order';

export interface HeldTextOptions<F> {
  /** The field's value, '' for none. */
  value: string;
  /** The format the text is shown in; another one redraws the text. */
  format: F;
  onChange: (value: string) => void;
  /** Text kept by the caller that reads as no value, or '' when the value stands for the text. */
  heldText?: string;
  onHeldTextChange?: (text: string) => void;
}

/** How a field's text and its value turn into each other. */
export interface ValueText<F> {
  /** The value the text stands for: '' for blank text, null for text that is no value. */
  read: (text: string, format: F) => string | null;
  /** The text that shows a value ('' for none). */
  write: (value: string, format: F) => string;
}

export interface HeldText {
  text: string;
  /** Takes text typed (or set) in the field: its value, and the text to hold when it is none. */
  change: (next: string, nextValue?: string) => void;
  /** Redraws the text in the format once the keys typed before leaving `input` are in. */
  tidy: (input: RefObject<HTMLInputElement | null>) => void;
}

export function useHeldText<F>(
  { value, format, onChange, heldText, onHeldTextChange }: HeldTextOptions<F>,
  { read, write }: ValueText<F>,
): HeldText {
  const heldOf = (next: string) => (read(next, format) === null ? next : '');
  // A value wins over held text: the text stands for no value.
  const shownText = (held: string | undefined) =>
    value === '' && held ? held : write(value, format);
  const [text, setText] = useState(() => shownText(heldText));

  // A value set from outside (a reset, a pick, another format) replaces the text, unless the
  // text already means it: a half-typed value is never overwritten by the '' it stands for. Held
  // text set from outside, other than what the field holds, replaces it too.
  const [shown, setShown] = useState({ value, format, heldText });
  if (shown.value !== value || shown.format !== format || shown.heldText !== heldText) {
    setShown({ value, format, heldText });
    if (heldText !== undefined && value === '' && heldText !== heldOf(text))
      setText(shownText(heldText));
    else if (shown.format !== format || (read(text, format) ?? '') !== value)
      setText(write(value, format));
  }

  const change = (next: string, nextValue = read(next, format) ?? '') => {
    setText(next);
    if (nextValue !== value) onChange(nextValue);
    if (onHeldTextChange && heldOf(next) !== (heldText ?? '')) onHeldTextChange(heldOf(next));
  };

  const tidy = (input: RefObject<HTMLInputElement | null>) => {
    // Left by a click, the text is tidied once the keys typed before it are in.
    let waited = false;
    afterLateKeys(() => {
      if (waited && input.current?.ownerDocument.activeElement === input.current) return;
      setText((current) => {
        const meant = read(current, format);
        return meant ? write(meant, format) : current;
      });
    });
    waited = true;
  };

  return { text, change, tidy };
}

/** `held` with `field`'s text set, or left out when the text is '' (the value says it all). */
export function withHeldText<K extends string>(
  held: Partial<Record<K, string>>,
  field: K,
  text: string,
): Partial<Record<K, string>> {
  const next = { ...held, [field]: text };
  if (text === '') delete next[field];
  return next;
}
