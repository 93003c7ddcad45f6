// Where typing stopped in a form, kept with its recovery draft: the field, by a name that does not
// change with the layout or the language, and the caret's place in it.

export interface FormPlace {
  /** A text field's `name`, or the `data-draft-place` of the element around a rich text editor. */
  field: string;
  /** The selection's start in a text field, or the place a rich text editor reported. */
  start: number | null;
  /** The selection's end in a text field. */
  end?: number | null;
  /** Set for a rich text editor only: whether it showed its Markdown source. */
  source?: boolean;
}

/** Where a rich text editor's caret is, as it reports it. */
export interface RichCaret {
  at: number;
  source: boolean;
}

export const RICH_PLACE = 'data-draft-place';

// Fields typed into; a choice (a radio button, a box to tick) is no place where typing stops.
const TYPED = new Set(['text', 'search', 'number', 'email', 'url', 'tel']);

const isTextField = (element: Element): element is HTMLInputElement | HTMLTextAreaElement =>
  element instanceof HTMLTextAreaElement ||
  (element instanceof HTMLInputElement && TYPED.has(element.type));

// A number field has no caret to read or set: it is only focused.
function selection(field: HTMLInputElement | HTMLTextAreaElement): [number | null, number | null] {
  try {
    return [field.selectionStart, field.selectionEnd];
  } catch {
    return [null, null];
  }
}

/** The place of `element` in `form`, or null when it is no field a place can name. */
export function placeOf(
  form: HTMLFormElement | null,
  element: EventTarget | null,
  rich: (field: string) => RichCaret | null,
): FormPlace | null {
  if (!form || !(element instanceof Element) || !form.contains(element)) return null;
  const around = element.closest(`[${RICH_PLACE}]`);
  if (around && form.contains(around)) {
    const field = around.getAttribute(RICH_PLACE) ?? '';
    const caret = rich(field);
    return caret ? { field, start: caret.at, source: caret.source } : null;
  }
  const name = element.getAttribute('name');
  if (!name || !isTextField(element)) return null;
  const [start, end] = selection(element);
  return { field: name, start, end };
}

/**
 * Focuses the text field that `place` names in `form`, with its selection, opening a folded
 * section around it. Answers false when the form has no such field.
 */
export function focusPlace(form: HTMLFormElement, place: FormPlace): boolean {
  const field = [...form.querySelectorAll('[name]')].find(
    (element) => element.getAttribute('name') === place.field,
  );
  if (!field || !isTextField(field) || field.disabled) return false;
  let fold = field.closest('details');
  while (fold) {
    fold.open = true;
    fold = fold.parentElement?.closest('details') ?? null;
  }
  field.focus();
  if (place.start !== null) {
    try {
      field.setSelectionRange(place.start, place.end ?? place.start);
    } catch {
      // a field without a caret keeps only the focus
    }
  }
  return true;
}
