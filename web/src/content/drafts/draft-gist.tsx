// What an offer shows of the draft it offers: its title and its words (a form's, those of the
// field typing was in, by the field's name), so that a person answers a draft they have read.
import { useMemo } from 'react';
import { useLanguage } from '../../i18n/language';
import { draftExcerpt, shortText } from './draft-excerpt';
import './draft-offer.css';

export interface DraftGistProps {
  /** The draft's title, '' when it has none. */
  title: string;
  /** The name of the field whose text follows, when it is not the item's body. */
  label?: string | null;
  /** The draft's text in that field, or its body. */
  text: string;
  /**
   * The same field's text in the other drafts offered and in the editor: where one begins as this
   * draft does, the words where they part are shown.
   */
  others?: readonly string[];
}

const NONE: readonly string[] = [];

export function DraftGist({
  id,
  title,
  label = null,
  text,
  others = NONE,
}: DraftGistProps & { id?: string }) {
  const { t } = useLanguage();
  const words = useMemo(() => draftExcerpt(text, others), [text, others]);
  const heading = shortText(title);
  if (heading === '' && words === '') {
    return (
      <p className="draft-offer-gist" id={id}>
        {t('drafts.noText', 'No text typed in this draft.')}
      </p>
    );
  }
  return (
    <p className="draft-offer-gist" id={id}>
      {heading === '' ? null : <strong className="draft-offer-title">{heading}</strong>}
      {heading !== '' && words !== '' ? ' ' : null}
      {words === '' ? null : (
        <span className="draft-offer-words">
          {label ? <span className="draft-offer-label">{`${label}: `}</span> : null}
          {words}
        </span>
      )}
    </p>
  );
}
