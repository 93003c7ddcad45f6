// Around both task editor layouts' fields: the heading, task/routine toggle, messages and buttons.
import { CheckSquare, Repeat } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { EditorActionButton, EditorFooter } from '../../kit/editor-footer';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import { DraftOffer } from '../drafts/draft-offer';
import { draftAlertText } from '../notes/draft-alert';
import type { TaskEditorLayoutProps } from './task-editor-types';
import './task-editor-form.css';

type FrameProps = Pick<TaskEditorLayoutProps, 'settings' | 'editor' | 'saving'>;

/** The heading's text and icon: the caller's heading, or what the form creates or edits. */
export function useEditorHeading({ settings, editor }: Pick<FrameProps, 'settings' | 'editor'>) {
  const { t } = useLanguage();
  const { heading, mode } = settings;
  const { entity } = editor;
  const text =
    heading ??
    (mode === 'edit'
      ? entity === 'routine'
        ? t('routines.editRoutine', 'Edit routine')
        : t('tasks.editTask', 'Edit task')
      : entity === 'routine'
        ? t('routines.createRoutine', 'Create routine')
        : t('tasks.createTask', 'Create task'));
  const icon = entity === 'routine' ? <Repeat size={18} /> : <CheckSquare size={18} />;
  return { text, icon };
}

/** Switches a new entry between a task and a routine, where the caller offers both. */
export function EntityToggle({ settings, editor, saving }: FrameProps) {
  const { t } = useLanguage();
  const { entity, disabled, changeEntity } = editor;
  if (!settings.showEntitySelector || settings.mode !== 'create') return null;
  return (
    <fieldset className="task-editor-entity-toggle" aria-label={t('ai.quickEntry', 'Quick Entry')}>
      {(['task', 'routine'] as const).map((option) => (
        <button
          key={option}
          type="button"
          className={entity === option ? 'is-active' : undefined}
          aria-pressed={entity === option}
          disabled={disabled || saving.saving}
          // The title typed just before goes to the entry it was typed for.
          {...{ [AFTER_TYPING]: '' }}
          onClick={() => changeEntity(option)}
        >
          {option === 'task' ? t('nav.tasks', 'Tasks') : t('nav.routines', 'Routines')}
        </button>
      ))}
    </fieldset>
  );
}

/** A stored draft to restore or discard, and a draft that could not be kept. */
export function EditorDraftNotices({
  draft,
  editor,
}: Pick<TaskEditorLayoutProps, 'draft' | 'editor'>) {
  const { t } = useLanguage();
  const alert = draftAlertText(draft.draft.status, draft.draft.failure);
  return (
    <>
      {draft.draft.candidate ? (
        <DraftOffer
          stale={draft.stale}
          staleText={t(
            'drafts.staleTask',
            'The saved task changed after this draft. Copy any text you need, then discard the old draft before editing.',
          )}
          text={draft.candidateText}
          gist={draft.candidateGist}
          typedAt={draft.draft.candidate.updatedAt}
          waiting={draft.draft.waiting}
          disabled={editor.disabled}
          onRestore={draft.restoreCandidate}
          onDiscard={() => void draft.discardCandidate()}
        />
      ) : null}
      {draft.offerError ? (
        <p role="alert" className="task-editor-error">
          {draft.offerError}
        </p>
      ) : null}
      {alert !== null ? (
        <p role="alert" className="task-editor-error">
          {alert}
        </p>
      ) : null}
    </>
  );
}

/** The caller's warning and the error, the caller's first. */
export function EditorMessages({ settings, saving }: Pick<FrameProps, 'settings' | 'saving'>) {
  const { warning } = settings;
  const shownError = settings.error || saving.formError;
  return (
    <>
      {warning && warning !== shownError ? <p className="task-editor-warning">{warning}</p> : null}
      {shownError ? (
        <p role="alert" className="task-editor-error">
          {shownError}
        </p>
      ) : null}
    </>
  );
}

export function EditorButtons({ settings, editor, saving }: FrameProps) {
  const { t } = useLanguage();
  const { busy, mode, submitLabel, onCancel } = settings;
  return (
    <EditorFooter>
      {onCancel ? (
        <EditorActionButton action="cancel" disabled={saving.saving} onClick={saving.close}>
          {t('common.cancel', 'Cancel')}
        </EditorActionButton>
      ) : null}
      <EditorActionButton
        action="save"
        type="submit"
        disabled={editor.disabled || saving.saving || saving.draftPending}
      >
        {busy
          ? t('common.saving', 'Saving...')
          : (submitLabel ??
            (mode === 'edit' ? t('common.saveChanges', 'Save changes') : t('common.save', 'Save')))}
      </EditorActionButton>
    </EditorFooter>
  );
}

/** The form's classes: the shared ones, the layout's, and the caller's. */
export function editorClasses(canvas: boolean, className: string | undefined): string {
  return ['task-editor-form', canvas ? 'task-editor-canvas' : 'task-editor-dialog-form', className]
    .filter(Boolean)
    .join(' ');
}
