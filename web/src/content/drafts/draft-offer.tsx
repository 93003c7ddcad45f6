// A form's stored draft found on opening, with its words and when it was typed: restore it or
// discard it, or, when the saved item changed after the draft was written, read it to copy from
// before discarding it. Either answer puts the focus back in the form's first text field, where
// typing goes on (unless a restored draft says where typing stopped).
import { useId, type MouseEvent } from 'react';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { useDateFormat, useDateZone } from '../../kit/date-field';
import { useTimeFormat } from '../../kit/time-field';
import { formatDateTime } from '../../model';
import { DraftGist, type DraftGistProps } from './draft-gist';
import './draft-offer.css';

export interface DraftOfferProps {
  /** The saved item changed after the draft: only a read-only look and Discard are offered. */
  stale: boolean;
  /** What a stale draft says; the draft's text follows it, read-only. */
  staleText: string;
  /** The draft's text as the person typed it, for the read-only look. */
  text: string;
  /** What the offer shows of the draft, for Restore and Discard. */
  gist: DraftGistProps | null;
  /** When the draft was typed (an ISO time), so that two drafts offered in turn tell apart. */
  typedAt: string;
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

const pcZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';

/** When the offered draft was typed, in the account's formats, or nothing when that is unknown. */
export function DraftTypedAt({ at, id }: { at: string; id?: string }) {
  const { t } = useLanguage();
  const dateFormat = useDateFormat();
  const timeFormat = useTimeFormat();
  const zone = useDateZone() ?? pcZone();
  if (!Number.isFinite(Date.parse(at))) return null;
  let time: string;
  try {
    time = formatDateTime(at, zone, dateFormat, timeFormat);
  } catch {
    // A zone this engine does not know: the PC's clock rather than no time.
    time = formatDateTime(at, pcZone(), dateFormat, timeFormat);
  }
  return (
    <p className="draft-offer-time" id={id}>
      {t('drafts.typedAt', 'Last typed {time}.').replace('{time}', time)}
    </p>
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
  gist,
  typedAt,
  waiting = 0,
  disabled = false,
  onRestore,
  onDiscard,
}: DraftOfferProps) {
  const { t } = useLanguage();
  const ids = useId();
  const found = t('drafts.found', 'Unsaved draft found');
  // The answers name what they answer: a screen reader reads the draft's words with them.
  const described = stale || !gist ? `${ids}-time` : `${ids}-gist ${ids}-time`;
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
            aria-describedby={described}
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
        aria-describedby={described}
        onClick={answer(onDiscard)}
      >
        {t('notes.discardButton', 'Discard')}
      </button>
      {stale || !gist ? null : <DraftGist id={`${ids}-gist`} {...gist} />}
      <DraftTypedAt id={`${ids}-time`} at={typedAt} />
      <DraftsWaiting count={waiting} />
    </section>
  );
}
