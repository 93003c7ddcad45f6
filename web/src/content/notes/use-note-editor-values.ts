// The note editor's values: the opening values, what the user changed, and the recovery draft.
import { useMemo, useState } from 'react';
import type { ContentEntity, ContentItem } from './note-list';
import type { NoteEditorValues, NoteInitialValues } from './note-editor-types';
import { noteDraftKey, openingValues, sameValues } from './note-editor-values';
import { useNoteDraft, type NoteFormValues } from './use-note-draft';

export interface NoteEditorValuesOptions {
  note: ContentItem | null;
  initial?: NoteInitialValues;
  entity: ContentEntity;
  draftKey?: string;
  baseRevision?: number | null;
}

export function useNoteEditorValues({
  note,
  initial,
  entity,
  draftKey,
  baseRevision,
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
  const draft = useNoteDraft(key, base, kept, dirty);

  const set = (patch: Partial<NoteFormValues>) =>
    setValues((current) => ({ ...current, ...patch }));

  const restoreCandidate = () => {
    const value = draft.restore();
    if (!value) return;
    const { source: inSource, ...form } = value;
    setValues({ ...opening, ...form, tagIds: [...(form.tagIds ?? [])] });
    setSource(inSource === true);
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
  };
}
