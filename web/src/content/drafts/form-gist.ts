// What an offer shows of a form's draft: its title, and the field typing was in with the text the
// draft holds there (the main text when typing was in the title, or the draft does not say).
import type { Translate } from '../../i18n/language';
import type { DateFormat, TimeFormat } from '../../model';

export interface FormGist {
  title: string;
  /** The field's name as the form shows it. */
  label: string;
  text: string;
}

/** What a form's gist is written with: the texts and the account's formats. */
export interface GistFormats {
  t: Translate;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
}

/** A field's name and text, by the field's `name` in the form. */
export type GistFields = Record<string, () => [label: string, text: string]>;

/** `title`, with the field `field` of `fields` when it holds text, else the main text. */
export function formGist(
  title: string,
  fields: GistFields,
  field: string | null,
  main: [label: string, text: string],
): FormGist {
  const typedIn = field !== null && Object.hasOwn(fields, field) ? fields[field]?.() : undefined;
  const [label, text] = typedIn && typedIn[1] !== '' ? typedIn : main;
  return { title, label, text };
}
