// The editor of one note or document: its form, the recovery draft kept on this PC while the user
// types, and the save that publishes it as a command (or through the caller's own `onSave`).
import { FileText, NotebookPen } from 'lucide-react';
import { useId, useRef } from 'react';
import { useLanguage } from '../../i18n/language';
import { EditorActionButton } from '../../kit/editor-footer';
import { StarToggle } from '../../kit/kit-pieces';
import { ModalDialog } from '../../kit/modal-dialog';
import { usePanelPresentation } from '../../kit/panel-host';
import { asksToSignIn, SignInAgainButton } from '../../kit/sign-in-again';
import { DOCUMENT_TEXT_LIMIT } from '../../model';
import { hasOriginalFile } from './note-list';
import { DRAFT_SAVED, NoteDraftNotices } from './note-draft-notices';
import { NoteContentField, NoteProperties, NoteTitleRow } from './note-editor-fields';
import type { NoteEditorProps } from './note-editor-types';
import { NOTE_TEXT_LIMIT } from './note-editor-values';
import { useNoteEditorSave } from './use-note-editor-save';
import { useNoteEditorValues } from './use-note-editor-values';
import { useNotePublish } from './use-note-publish';
import './note-editor.css';

export type { NoteEditorProps, NoteInitialValues, NoteSaveValues } from './note-editor-types';
export { NOTE_TEXT_LIMIT, TITLE_LIMIT, contentFields, noteDraftKey } from './note-editor-values';

export function NoteEditor({
  note = null,
  groups,
  tags,
  controller,
  onClose,
  onCollapse,
  onBusyChange,
  onDraftDiscardChange,
  onSave,
  initial,
  editing = false,
  draftKey,
  baseRevision,
  entity = 'note',
  layout,
  inline = false,
  timezone,
  dateFormat,
  timeFormat,
}: NoteEditorProps) {
  const { t } = useLanguage();
  const presentation = usePanelPresentation();
  const canvas = layout === 'canvas' || (layout === undefined && presentation === 'dock');
  const isDocument = entity === 'document';
  const copying = note !== null && hasOriginalFile(note);
  const limit = isDocument ? DOCUMENT_TEXT_LIMIT : NOTE_TEXT_LIMIT;

  const formRef = useRef<HTMLFormElement>(null);
  const suffix = useId().replace(/[^a-zA-Z0-9-]/g, '');
  const formId = `note-editor-${entity}-${note?.id ?? 'new'}-${suffix}`;
  const contentId = `${formId}-content`;
  const titleId = `${formId}-title`;

  const editor = useNoteEditorValues({
    note,
    initial,
    entity,
    draftKey,
    baseRevision,
    // Opened to edit, the text is what the person came for.
    focusOnOpen: !inline && (note !== null || editing),
  });
  const publish = useNotePublish({ note, entity, controller, onSave });
  const saving = useNoteEditorSave({
    editor,
    formRef,
    note,
    initial,
    isDocument,
    groups,
    tags,
    publish,
    onClose,
    onCollapse,
    onBusyChange,
    onDraftDiscardChange,
  });
  const { values, set, draft } = editor;
  const { busy, cancel } = saving;
  const part = { editor, saving, canvas, isDocument };

  const title = copying
    ? t('documents.editCopy', 'Create editable copy')
    : isDocument
      ? note || editing
        ? t('documents.edit', 'Edit document')
        : t('documents.create', 'Create document')
      : note || editing
        ? t('notes.edit', 'Edit note')
        : t('notes.create', 'Create note');

  const star = (
    <StarToggle value={values.starred} disabled={busy} onChange={(starred) => set({ starred })} />
  );
  const draftSaved = draft.status === 'saved';
  const headerActions = canvas ? (
    <>
      {draftSaved ? (
        <output className="note-draft-status" title={DRAFT_SAVED}>
          Draft on device
        </output>
      ) : null}
      {star}
    </>
  ) : undefined;

  const showTimes = !inline || note !== null || editing;
  const classes = ['note-editor', canvas ? 'note-editor-canvas entity-editor-canvas' : '']
    .filter(Boolean)
    .join(' ');

  return (
    <>
      <ModalDialog
        isOpen
        onClose={cancel}
        size="xl"
        purpose={inline ? 'inline' : 'entity'}
        className={classes}
        title={title}
        icon={isDocument ? <FileText size={18} /> : <NotebookPen size={18} />}
        busy={busy}
        headerActions={headerActions}
        actions={
          <>
            <EditorActionButton action="cancel" onClick={cancel}>
              {t('common.cancel', 'Cancel')}
            </EditorActionButton>
            <EditorActionButton
              action="save"
              type="submit"
              form={formId}
              disabled={saving.saveBlocked || saving.blank}
            >
              {saving.saving ? t('common.saving', 'Saving...') : t('common.save', 'Save')}
            </EditorActionButton>
          </>
        }
      >
        <form
          id={formId}
          ref={formRef}
          className="note-editor-form"
          noValidate
          onSubmit={saving.submit}
        >
          {saving.error ? (
            <p role="alert" className="note-editor-error">
              {saving.error}
            </p>
          ) : null}
          <SignInAgainButton asked={asksToSignIn(saving.error)} />
          <NoteDraftNotices {...part} />
          <NoteTitleRow {...part} titleId={titleId} star={star} />
          <NoteProperties
            {...part}
            note={note}
            copying={copying}
            showTimes={showTimes}
            groups={groups}
            tags={tags}
            controller={controller}
            timezone={timezone}
            dateFormat={dateFormat}
            timeFormat={timeFormat}
          />
          <NoteContentField {...part} contentId={contentId} limit={limit} note={note} />
        </form>
      </ModalDialog>
      {saving.guardDialog}
    </>
  );
}
