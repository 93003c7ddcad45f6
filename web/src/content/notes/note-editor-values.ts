// The note editor's values: the opening values from the item and the caller, the draft's key, and
// the content fields a save sends.
import type { ContentEntity, ContentItem } from './note-list';
import type { NoteInitialValues, NoteSaveValues } from './note-editor-types';
import type { NoteFormValues } from './use-note-draft';

export const NOTE_TEXT_LIMIT = 10_000;
export const TITLE_LIMIT = 120;

export function noteDraftKey(entity: ContentEntity, id: string | null): string {
  return entity === 'document' ? `document-${id ?? 'new'}` : (id ?? 'new');
}

export function openingValues(note: ContentItem | null | undefined, initial?: NoteInitialValues) {
  const base: NoteFormValues = note
    ? {
        title: note.title,
        content: note.content,
        groupId: note.groupId,
        tagIds: [...note.tagIds],
        starred: note.starred,
      }
    : { title: '', content: '', groupId: null, tagIds: [], starred: false };
  const laid: NoteFormValues = { ...base };
  if (initial?.title !== undefined) laid.title = initial.title;
  if (initial?.content !== undefined) laid.content = initial.content;
  if (initial?.groupId !== undefined) laid.groupId = initial.groupId;
  if (initial?.tagIds !== undefined) laid.tagIds = [...initial.tagIds];
  if (initial?.starred !== undefined) laid.starred = initial.starred;
  return laid;
}

const sameValue = (a: unknown, b: unknown): boolean => {
  if (Array.isArray(a) && Array.isArray(b))
    return a.length === b.length && a.every((item, index) => sameValue(item, b[index]));
  if (typeof a === 'object' && a !== null && typeof b === 'object' && b !== null)
    return JSON.stringify(a) === JSON.stringify(b);
  return a === b;
};

/**
 * Whether two sets of form values are the same, member by member: the content is compared as a
 * text, never written out again, as this runs on every keystroke.
 */
export function sameValues(a: NoteFormValues, b: NoteFormValues): boolean {
  const keys = Object.keys(a) as (keyof NoteFormValues)[];
  return (
    keys.length === Object.keys(b).length &&
    keys.every((key) => Object.hasOwn(b, key) && sameValue(a[key], b[key]))
  );
}

/**
 * Whether saving `values` would leave `item` as it is: the title is stored trimmed, and the rest
 * as sent.
 */
export function leavesItemAsIs(values: NoteSaveValues, item: ContentItem): boolean {
  return (
    values.title.trim() === item.title.trim() &&
    values.content === item.content &&
    values.originalContent === item.originalContent &&
    values.formattedContent === item.formattedContent &&
    values.contentMode === item.contentMode &&
    values.groupId === item.groupId &&
    values.starred === item.starred &&
    sameValue(values.tagIds, item.tagIds)
  );
}

/** The content fields a save sends, from the opening values and the item. */
export function contentFields(
  form: NoteFormValues,
  opening: NoteFormValues,
  note: ContentItem | null | undefined,
  initial: NoteInitialValues | undefined,
): Pick<NoteSaveValues, 'originalContent' | 'formattedContent' | 'contentMode'> {
  const changed = form.content !== opening.content;
  if (initial?.contentMode !== undefined && !changed) {
    return {
      originalContent: initial.originalContent ?? form.content,
      formattedContent: initial.formattedContent ?? null,
      contentMode: initial.contentMode,
    };
  }
  if (changed || (!note && initial?.originalContent === undefined)) {
    return { originalContent: form.content, formattedContent: null, contentMode: 'verbatim' };
  }
  return {
    originalContent: note?.originalContent ?? initial?.originalContent ?? form.content,
    formattedContent: note?.formattedContent ?? initial?.formattedContent ?? null,
    contentMode: note?.contentMode ?? initial?.contentMode ?? 'verbatim',
  };
}
