// Where typing stopped in a form that keeps a recovery draft: read as the draft is written, and
// taken back when a draft is restored, in a text field or in a rich text editor.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { TextFocus } from '../editor/text-focus';
import { focusPlace, placeOf, type FormPlace, type RichCaret } from './form-place';

/** What a rich text editor of the form takes, so that its place is kept and comes back. */
export interface RichPlaceProps {
  focusRequest: TextFocus | null;
  /** Unset until a restored draft or the person chooses: the editor's own choice. */
  source: boolean | undefined;
  onSourceChange(source: boolean): void;
  onCaretChange(caret: number, source: boolean): void;
}

interface RichState {
  focus: TextFocus | null;
  source?: boolean;
}

export function useFormPlace(formRef: RefObject<HTMLFormElement | null>) {
  const carets = useRef(new Map<string, RichCaret>());
  // The field typing was in when the focus left it, for a draft written while a button has it.
  const left = useRef<FormPlace | null>(null);
  // A restored place, taken once the restored values are in the form.
  const going = useRef<FormPlace | null>(null);
  const [rich, setRich] = useState<Record<string, RichState>>({});

  const richCaret = useCallback((field: string) => carets.current.get(field) ?? null, []);

  useEffect(() => {
    const leave = (event: FocusEvent) => {
      const place = placeOf(formRef.current, event.target, richCaret);
      if (place) left.current = place;
    };
    document.addEventListener('focusout', leave, true);
    return () => document.removeEventListener('focusout', leave, true);
  }, [formRef, richCaret]);

  useLayoutEffect(() => {
    const place = going.current;
    const form = formRef.current;
    if (!place || !form) return;
    going.current = null;
    focusPlace(form, place);
  });

  /** Where typing is, or where it stopped when the focus left the form's fields. */
  const current = useCallback((): FormPlace | null => {
    const form = formRef.current;
    const active = form?.ownerDocument.activeElement ?? null;
    return placeOf(form, active, richCaret) ?? left.current;
  }, [formRef, richCaret]);

  /** Takes the caret to `place` once the form shows the values it was kept with. */
  const goTo = useCallback((place: FormPlace | null) => {
    left.current = place;
    if (place === null) return;
    if (place.source === undefined) {
      going.current = place;
      return;
    }
    const focus: TextFocus = { caret: place.start ?? 'end' };
    setRich((all) => ({ ...all, [place.field]: { focus, source: place.source } }));
  }, []);

  const richPlace = (field: string): RichPlaceProps => ({
    focusRequest: rich[field]?.focus ?? null,
    source: rich[field]?.source,
    onSourceChange: (source) =>
      setRich((all) => ({ ...all, [field]: { focus: all[field]?.focus ?? null, source } })),
    onCaretChange: (at, source) => {
      carets.current.set(field, { at, source });
    },
  });

  return { current, goTo, richPlace };
}
