// The notice above a text that only its Markdown source may change: it names why, so that a
// person knows what the visual editor would have lost.
import { useLanguage } from '../../i18n/language';
import type { SourceOnlyCause } from '../markdown';
import './source-notice.css';

/** A source-only cause, or `unkept`: the editor found it would write the text back changed. */
export type SourceNoticeCause = SourceOnlyCause | 'unkept';

export function SourceNotice({ cause }: { cause: SourceNoticeCause }) {
  const { t } = useLanguage();
  let text: string;
  switch (cause) {
    case 'image':
    case 'task':
      text = t(
        'notes.sourceOnly',
        'This note includes images or task checkboxes. Edit the Markdown source to preserve them.',
      );
      break;
    case 'link':
      text = t(
        'notes.sourceLinks',
        'This note includes links or link definitions the visual editor cannot keep. Edit the Markdown source to preserve them.',
      );
      break;
    case 'detail':
      text = t(
        'notes.sourceDetails',
        "This note includes details the visual editor cannot keep, such as list numbers, image titles or text after a code block's language. Edit the Markdown source to preserve them.",
      );
      break;
    case 'unkept':
      text = t(
        'notes.sourceKept',
        'This note includes formatting the visual editor cannot keep exactly. Edit the Markdown source to preserve it.',
      );
      break;
  }
  return (
    <p className="note-source-only" role="note">
      {text}
    </p>
  );
}
