// A form's unsaved values kept as a recovery draft. The draft store checks a note's members
// (`content`, `title`, `starred`, `tagIds`) in every draft it keeps and stores any other member
// as it is: a form leaves the note's members empty and keeps its own values under `form`, and
// where typing stopped under `place`.
import type { FormPlace } from './form-place';

export interface FormDraftValue<F> {
  content: string;
  title: string;
  starred: boolean;
  tagIds: string[];
  form: F;
  /** Absent in a draft written before places were kept, or while no field had the focus. */
  place?: FormPlace | null;
}

export function formDraftValue<F>(form: F): FormDraftValue<F> {
  return { content: '', title: '', starred: false, tagIds: [], form };
}

/** The form's values in a stored draft's value, or null for a value of another shape. */
export function formOfDraft<F>(value: unknown): F | null {
  if (typeof value !== 'object' || value === null) return null;
  const { form } = value as { form?: unknown };
  return typeof form === 'object' && form !== null ? (form as F) : null;
}

/** Where typing stopped in a stored draft's value, or null when it does not say. */
export function placeOfDraft(value: unknown): FormPlace | null {
  if (typeof value !== 'object' || value === null) return null;
  const { place } = value as { place?: Partial<FormPlace> | null };
  if (typeof place !== 'object' || place === null || typeof place.field !== 'string') return null;
  const at = (n: unknown) => (typeof n === 'number' ? n : null);
  const kept: FormPlace = { field: place.field, start: at(place.start), end: at(place.end) };
  if (typeof place.source === 'boolean') kept.source = place.source;
  return kept;
}
