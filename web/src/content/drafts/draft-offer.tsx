// A form's stored draft found on opening: restore it or discard it, or, when the saved item
// changed after the draft was written, read it to copy from before discarding it.
import { useLanguage } from '../../i18n/language';
import './draft-offer.css';

export interface DraftOfferProps {
  /** The saved item changed after the draft: only a read-only look and Discard are offered. */
  stale: boolean;
  /** What a stale draft says; the draft's text follows it, read-only. */
  staleText: string;
  /** The draft's text as the person typed it, for the read-only look. */
  text: string;
  disabled?: boolean;
  onRestore(): void;
  onDiscard(): void;
}

export function DraftOffer({
  stale,
  staleText,
  text,
  disabled = false,
  onRestore,
  onDiscard,
}: DraftOfferProps) {
  const { t } = useLanguage();
  const found = t('drafts.found', 'Unsaved draft found');
  return (
    <section className="draft-offer" aria-label={found}>
      {stale ? (
        <>
          <p>{staleText}</p>
          <textarea aria-label={t('drafts.content', 'Draft content')} readOnly value={text} />
        </>
      ) : (
        <>
          <p>{found}</p>
          <button
            type="button"
            className="secondary-button"
            disabled={disabled}
            onClick={onRestore}
          >
            {t('drafts.restore', 'Restore draft')}
          </button>
        </>
      )}
      <button type="button" className="secondary-button" disabled={disabled} onClick={onDiscard}>
        {t('notes.discardButton', 'Discard')}
      </button>
    </section>
  );
}
