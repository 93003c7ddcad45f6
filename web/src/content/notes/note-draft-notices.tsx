// What the editor says about the recovery draft: a stored draft to restore or discard (or, when
// the saved item changed after it, to copy from) with its words and when it was typed, that the
// draft is saved, or that it could not be.
import { useId, useMemo } from 'react';
import { useLanguage } from '../../i18n/language';
import { DraftGist } from '../drafts/draft-gist';
import { DraftTypedAt, DraftsWaiting } from '../drafts/draft-offer';
import { draftAlertText } from './draft-alert';
import type { NoteEditorPartProps } from './note-editor-types';
import { isStaleDraft } from './use-note-draft';
import './note-editor.css';

export const DRAFT_SAVED = 'Recovery draft saved. Use Save to publish.';

export function NoteDraftNotices({
  editor,
  saving,
  canvas,
}: Pick<NoteEditorPartProps, 'editor' | 'saving' | 'canvas'>) {
  const { t } = useLanguage();
  const ids = useId();
  const { draft, base, restoreCandidate, values } = editor;
  const stale = draft.candidate !== null && isStaleDraft(draft.candidate, base);
  const draftSaved = draft.status === 'saved';
  const draftAlert = draftAlertText(draft.status, draft.failure);
  // The texts the offered draft is told apart from: the other drafts and the editor's own.
  const others = useMemo(
    () => [...draft.offers.slice(1).map(({ value }) => value.content ?? ''), values.content],
    [draft.offers, values.content],
  );
  const described = stale ? `${ids}-time` : `${ids}-gist ${ids}-time`;
  return (
    <>
      {draft.candidate ? (
        <section className="note-draft-candidate draft-offer" aria-label="Unsaved draft found">
          {stale ? (
            <>
              <p>
                The saved note changed after this draft. Copy any text you need, then discard the
                old draft before editing.
              </p>
              <textarea
                aria-label="Draft content"
                readOnly
                value={draft.candidate.value.content ?? ''}
              />
            </>
          ) : (
            <>
              <p>Unsaved draft found</p>
              <button
                type="button"
                className="secondary-button"
                aria-describedby={described}
                onClick={restoreCandidate}
              >
                Restore draft
              </button>
            </>
          )}
          <button
            type="button"
            className="secondary-button"
            aria-describedby={described}
            onClick={() => void saving.discardCandidate()}
          >
            {t('notes.discardButton', 'Discard')}
          </button>
          {stale ? null : (
            <DraftGist
              id={`${ids}-gist`}
              title={draft.candidate.value.title ?? ''}
              text={draft.candidate.value.content ?? ''}
              others={others}
            />
          )}
          <DraftTypedAt id={`${ids}-time`} at={draft.candidate.updatedAt} />
          <DraftsWaiting count={draft.waiting} />
        </section>
      ) : null}
      {!canvas && draftSaved ? <p className="note-draft-status">{DRAFT_SAVED}</p> : null}
      {draftAlert !== null ? (
        <p role="alert" className="note-draft-alert">
          {draftAlert}
        </p>
      ) : null}
    </>
  );
}
