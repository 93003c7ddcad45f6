// The Markdown source's text area. It keeps its own text while the person types: a text area
// whose value the page sets on every render reads and compares its whole text each time, and the
// framework also writes it into the element's default text, which for a long document is work
// on every keystroke that grows with the text.
import { useLayoutEffect, useRef, type TextareaHTMLAttributes } from 'react';

export interface SourceFieldProps extends Omit<
  TextareaHTMLAttributes<HTMLTextAreaElement>,
  'value' | 'defaultValue' | 'onChange'
> {
  value: string;
  onChange: (text: string) => void;
}

export function SourceField({ value, onChange, ...attributes }: SourceFieldProps) {
  const field = useRef<HTMLTextAreaElement>(null);
  // The text the field holds: the last it was given or typed.
  const shown = useRef<string | null>(null);

  // A value that is not what the field already shows (a new text from outside) replaces it.
  useLayoutEffect(() => {
    const element = field.current;
    if (!element || value === shown.current) return;
    element.value = value;
    shown.current = value;
  }, [value]);

  return (
    <textarea
      ref={field}
      {...attributes}
      onChange={(event) => {
        shown.current = event.target.value;
        onChange(shown.current);
      }}
    />
  );
}
