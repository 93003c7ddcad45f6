// The note editor's values: the opening values, what the user changed, the recovery draft with
// the caret's place, and where the focus goes in the body (see use-body-focus.ts).
import { useCallback, useMemo, useRef, useState } from 'react';
import type { ContentEntity, ContentItem } from './note-list';
import type { NoteEditorValues, NoteInitialValues } from './note-editor-types';
import { noteDraftKey, openingValues, sameValues } from './note-editor-values';
import { useBodyFocus } from './use-body-focus';
import { useNoteDraft, type NoteFormValues } from './use-note-draft';

export interface NoteEditorValuesOptions {
  note: ContentItem | null;
  initial?: NoteInitialValues;
  entity: ContentEntity;
  draftKey?: string;
  baseRevision?: number | null;
  /** The body takes the focus once it is ready, unless the person went on to another field. */
  focusOnOpen?: boolean;
}

interface Caret {
  at: number;
  source: boolean;
}

export function useNoteEditorValues({
  note,
  initial,
  entity,
  draftKey,
  baseRevision,
  focusOnOpen = false,
}: NoteEditorValuesOptions): NoteEditorValues {
  const [opening] = useState(() => openingValues(note, initial));
  const [values, setValues] = useState(opening);

  const dirty = !sameValues(values, opening);
  // The item's own values when the editor opened on it: a form that still holds them has nothing
  // to save, even when the item has changed on another device since.
  const [itemValues] = useState(() => (note ? openingValues(note) : null));
  const untouched = !dirty && itemValues !== null && sameValues(opening, itemValues);
  const key = draftKey ?? noteDraftKey(entity, note?.id ?? null);
  const base = baseRevision !== undefined ? baseRevision : (note?.revision ?? null);
  // Text typed in the Markdown source comes back in the source.
  const [source, setSource] = useState(false);
  const kept = useMemo(() => (source ? { ...values, source: true } : values), [values, source]);
  // The caret moves without a render; the draft reads it as it is written, for the editor shown.
  const caret = useRef<Caret | null>(null);
  const draft = useNoteDraft(key, base, kept, dirty, {
    extra: () =>
      caret.current && caret.current.source === source ? { caret: caret.current.at } : {},
  });
  const { focusRequest, focusText, standIn } = useBodyFocus(focusOnOpen);

  const set = (patch: Partial<NoteFormValues>) =>
    setValues((current) => ({ ...current, ...patch }));

  const noteCaret = useCallback((at: number, inSource: boolean) => {
    caret.current = { at, source: inSource };
  }, []);

  const restoreCandidate = () => {
    const value = draft.restore();
    if (!value) return;
    const { source: inSource, caret: at, ...form } = value;
    setValues({ ...opening, ...form, tagIds: [...(form.tagIds ?? [])] });
    setSource(inSource === true);
    // Typing goes on where it stopped; a draft that did not say where, at the end of its text.
    focusText({ caret: typeof at === 'number' ? at : 'end' });
  };

  return {
    opening,
    values,
    set,
    dirty,
    untouched,
    draft,
    base,
    restoreCandidate,
    source,
    setSource,
    focusRequest,
    focusText,
    bodyStandIn: standIn,
    noteCaret,
  };
}
