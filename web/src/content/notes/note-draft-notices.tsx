// What the editor says about the recovery draft: a stored draft to restore or discard (or, when
// the saved item changed after it, to copy from) and when it was typed, that the draft is saved,
// or that it could not be.
import { useLanguage } from '../../i18n/language';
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
  const { draft, base, restoreCandidate } = editor;
  const stale = draft.candidate !== null && isStaleDraft(draft.candidate, base);
  const draftSaved = draft.status === 'saved';
  const draftAlert = draftAlertText(draft.status, draft.failure);
  return (
    <>
      {draft.candidate ? (
        <section className="note-draft-candidate" aria-label="Unsaved draft found">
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
              <button type="button" className="secondary-button" onClick={restoreCandidate}>
                Restore draft
              </button>
            </>
          )}
          <button
            type="button"
            className="secondary-button"
            onClick={() => void saving.discardCandidate()}
          >
            {t('notes.discardButton', 'Discard')}
          </button>
          <DraftTypedAt at={draft.candidate.updatedAt} />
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
