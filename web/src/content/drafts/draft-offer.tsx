// A form's stored draft found on opening: restore it or discard it, or, when the saved item
// changed after the draft was written, read it to copy from before discarding it. Either answer
// puts the focus back in the form's first text field, where typing goes on.
import type { MouseEvent } from 'react';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import './draft-offer.css';

export interface DraftOfferProps {
  /** The saved item changed after the draft: only a read-only look and Discard are offered. */
  stale: boolean;
  /** What a stale draft says; the draft's text follows it, read-only. */
  staleText: string;
  /** The draft's text as the person typed it, for the read-only look. */
  text: string;
  /** How many more drafts are offered after this one. */
  waiting?: number;
  disabled?: boolean;
  onRestore(): void;
  onDiscard(): void;
}

const TEXT_FIELDS =
  'input:not([type]), input[type="text"], input[type="search"], textarea, [contenteditable="true"]';

/** The first text field of the form that holds `band`, past the band itself. */
function firstTextField(band: HTMLElement): HTMLElement | null {
  const scope = band.closest('form') ?? band.parentElement;
  if (!scope) return null;
  return (
    [...scope.querySelectorAll<HTMLElement>(TEXT_FIELDS)].find(
      (field) =>
        !band.contains(field) &&
        !(field as HTMLInputElement).disabled &&
        !(field as HTMLInputElement).readOnly,
    ) ?? null
  );
}

/** How many other drafts the offer keeps for later, or nothing when it is the only one. */
export function DraftsWaiting({ count }: { count: number }) {
  const { t } = useLanguage();
  if (count <= 0) return null;
  return (
    <p className="draft-offer-waiting">
      {byCount(
        count,
        t(
          'drafts.othersKeptOne',
          'Another unsaved draft is kept too: it is offered after this one.',
        ),
        t(
          'drafts.othersKept',
          '{count} other unsaved drafts are kept too: each is offered after this one.',
        ),
      ).replace('{count}', String(count))}
    </p>
  );
}

export function DraftOffer({
  stale,
  staleText,
  text,
  waiting = 0,
  disabled = false,
  onRestore,
  onDiscard,
}: DraftOfferProps) {
  const { t } = useLanguage();
  const found = t('drafts.found', 'Unsaved draft found');
  const answer = (action: () => void) => (event: MouseEvent<HTMLButtonElement>) => {
    const band = event.currentTarget.closest<HTMLElement>('.draft-offer');
    const field = band && firstTextField(band);
    action();
    field?.focus();
  };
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
            onClick={answer(onRestore)}
          >
            {t('drafts.restore', 'Restore draft')}
          </button>
        </>
      )}
      <button
        type="button"
        className="secondary-button"
        disabled={disabled}
        onClick={answer(onDiscard)}
      >
        {t('notes.discardButton', 'Discard')}
      </button>
      <DraftsWaiting count={waiting} />
    </section>
  );
}
