// The note editor's values: the opening values, what the user changed, and the recovery draft.
import { useState } from 'react';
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
  const draft = useNoteDraft(key, base, values, dirty);

  const set = (patch: Partial<NoteFormValues>) =>
    setValues((current) => ({ ...current, ...patch }));

  const restoreCandidate = () => {
    const value = draft.restore();
    if (value) setValues({ ...opening, ...value, tagIds: [...(value.tagIds ?? [])] });
  };

  return { opening, values, set, dirty, untouched, draft, base, restoreCandidate };
}
