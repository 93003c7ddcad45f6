// The editor of one reminder entry, new or existing: title, schedule, repeat, notification and
// description, saved as one create or one patch with an operation id kept across retries.
import { BellRing } from 'lucide-react';
import { Suspense, useId, useMemo, useRef, type FormEvent } from 'react';
import { DraftOffer } from '../drafts/draft-offer';
import { RICH_PLACE } from '../drafts/form-place';
import { LazyMarkdownEditor } from '../lazy-editor';
import { draftAlertText } from '../notes/draft-alert';
import { useLanguage } from '../../i18n/language';
import { EditorActionButton, EditorFooter } from '../../kit/editor-footer';
import { useEntityManager } from '../../kit/entity-manager-context';
import { ContentProgress, StarToggle } from '../../kit/kit-pieces';
import { DialogHeader } from '../../kit/modal-dialog';
import { EntityPanel } from '../../kit/panel-host';
import { useSaveShortcut } from '../../kit/save-shortcut';
import type { CategoryEntity, ReminderEntryEntity } from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import type { ReminderEntryFormState } from './reminder-entry-form';
import { ReminderEntrySchedule } from './reminder-entry-schedule';
import { useReminderEntryDraft } from './use-reminder-entry-draft';
import { useReminderEntryForm } from './use-reminder-entry-form';
import { useReminderEntrySave } from './use-reminder-entry-save';
import './reminder-entry-editor.css';

export type { ReminderEntryFormState } from './reminder-entry-form';

export interface ReminderEntryEditorProps {
  /** The entry to edit; absent: a new one. */
  entry?: ReminderEntryEntity;
  /** Laid over the entry's values (or the defaults of a new entry). */
  initialValues?: Partial<ReminderEntryFormState>;
  controller?: WorkspaceController;
  /** The account's zone; every saved entry takes it. */
  timezone: string;
  categories: readonly CategoryEntity[];
  /** Inside another form instead of a panel of its own. */
  inline?: boolean;
  onClose(): void;
  onCollapse?(): void;
  onBusyChange?(busy: boolean): void;
  /** Keeps the unsaved values as a recovery draft under this key, offered when it opens again. */
  draftKey?: string;
  /** The revision of the saved entry the values start from: a draft of another is stale. */
  draftBaseRevision?: number | null;
}

export function ReminderEntryEditor({
  entry,
  initialValues,
  controller,
  timezone,
  categories: categoriesInput,
  inline = false,
  onClose,
  onCollapse,
  onBusyChange,
  draftKey,
  draftBaseRevision = null,
}: ReminderEntryEditorProps) {
  const { t } = useLanguage();
  const ids = useId();
  const manager = useEntityManager();
  const categories = manager ? manager.workspace.reminderGroups : categoriesInput;
  const liveCategories = useMemo(
    () => categories.filter((category) => category.deletedAt === null),
    [categories],
  );
  const formRef = useRef<HTMLFormElement>(null);

  const editor = useReminderEntryForm({ entry, initialValues, timezone });
  const { form, set } = editor;
  const draft = useReminderEntryDraft(editor, draftKey, draftBaseRevision, formRef);
  const { save, saving, formError, setFormError, guardDialog, close } = useReminderEntrySave({
    editor,
    draft,
    entry,
    controller,
    liveCategories,
    formRef,
    inline,
    onClose,
    onCollapse,
    onBusyChange,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save();
  };

  useSaveShortcut(formRef, () => void save());

  const heading = entry
    ? t('reminderEntries.edit', 'Edit reminder')
    : t('reminderEntries.create', 'Create reminder');
  const blocked = saving || draft.pending || form.title.trim() === '' || form.anchorDate === '';
  // Said only while the date alone keeps Save disabled; the region stays so that it is announced.
  const dateMissing =
    !saving && !draft.pending && form.title.trim() !== '' && form.anchorDate === '';
  const saveHintId = `${ids}-save-hint`;
  const draftAlert = draftAlertText(draft.draft.status, draft.draft.failure);

  const body = (
    <form
      ref={formRef}
      className="reminder-entry-editor"
      noValidate
      aria-label={heading}
      onSubmit={submit}
    >
      <DialogHeader
        title={heading}
        icon={<BellRing size={18} />}
        busy={saving}
        onClose={close}
        actions={
          <StarToggle value={form.starred === true} onChange={(starred) => set({ starred })} />
        }
      />
      <div className="reminder-entry-editor-body talvor-scroll">
        {draft.draft.candidate ? (
          <DraftOffer
            stale={draft.stale}
            staleText={t(
              'drafts.staleReminder',
              'The saved reminder changed after this draft. Copy any text you need, then discard the old draft before editing.',
            )}
            text={draft.candidateText}
            gist={draft.candidateGist}
            typedAt={draft.draft.candidate.updatedAt}
            waiting={draft.draft.waiting}
            disabled={saving}
            onRestore={draft.restoreCandidate}
            onDiscard={() => void draft.discardCandidate()}
          />
        ) : null}
        {draft.offerError || draftAlert ? (
          <p role="alert" className="reminder-entry-error">
            {draft.offerError || draftAlert}
          </p>
        ) : null}
        <div className="reminder-entry-field">
          <label htmlFor={`${ids}-title`}>
            {t('reminderEntries.titleLabel', 'Title')}
            <span aria-hidden="true">{' *'}</span>
          </label>
          <input
            id={`${ids}-title`}
            name="reminder-title"
            type="text"
            required
            maxLength={500}
            value={form.title}
            placeholder={t('reminderEntries.titlePlaceholder', 'e.g. Renew example.com domain')}
            onChange={(event) => set({ title: event.target.value })}
          />
        </div>
        <ReminderEntrySchedule
          editor={editor}
          categories={categories}
          liveCategories={liveCategories}
          ids={ids}
        />
        <div className="reminder-entry-description" {...{ [RICH_PLACE]: 'description' }}>
          <Suspense fallback={<ContentProgress />}>
            <LazyMarkdownEditor
              label={t('tasks.description', 'Description')}
              value={form.description}
              compact
              iconOnlySource
              allowImages={false}
              onChange={(description: string) => set({ description })}
              onError={setFormError}
              {...draft.richPlace('description')}
            />
          </Suspense>
        </div>
        {formError ? (
          <p role="alert" className="reminder-entry-error">
            {formError}
          </p>
        ) : null}
      </div>
      <EditorFooter>
        <span id={saveHintId} role="status" className="reminder-entry-save-hint">
          {dateMissing ? t('reminderEntries.dateToSave', 'Set the original date to save.') : ''}
        </span>
        <EditorActionButton action="cancel" disabled={saving} onClick={close}>
          {t('common.cancel', 'Cancel')}
        </EditorActionButton>
        <EditorActionButton
          action="save"
          type="submit"
          disabled={blocked}
          aria-describedby={dateMissing ? saveHintId : undefined}
        >
          {saving ? t('common.saving', 'Saving...') : t('common.save', 'Save')}
        </EditorActionButton>
      </EditorFooter>
    </form>
  );

  if (inline) return <section className="reminder-entry-editor-inline">{body}</section>;
  return (
    <>
      <EntityPanel
        isOpen
        className="reminder-entry-editor-panel"
        aria-label={heading}
        busy={saving}
        panelSize="wide"
        onRequestClose={onClose}
        onOpenRejected={onClose}
      >
        {body}
      </EntityPanel>
      {guardDialog}
    </>
  );
}
