// A form's unsaved values kept as a recovery draft. The draft store checks a note's members
// (`content`, `title`, `starred`, `tagIds`) in every draft it keeps and stores any other member
// as it is: a form leaves the note's members empty and keeps its own values under `form`.
export interface FormDraftValue<F> {
  content: string;
  title: string;
  starred: boolean;
  tagIds: string[];
  form: F;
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
