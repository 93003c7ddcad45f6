// The editor of one note or document: its form, the recovery draft kept on this PC while the user
// types, and the save that publishes it as a command (or through the caller's own `onSave`).
import { FileText, Folder, NotebookPen } from 'lucide-react';
import {
  Suspense,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
} from 'react';
import { LazyMarkdownEditor } from '../lazy-editor';
import { useLanguage } from '../../i18n/language';
import { EditorActionButton } from '../../kit/editor-footer';
import { useEditorLeaveGuard } from '../../kit/editor-leave-guard';
import { lateKeysSettled } from '../../kit/keystroke-order';
import { useEntityManager } from '../../kit/entity-manager-context';
import {
  ContentProgress,
  EntityPickerField,
  PropertiesSection,
  StarToggle,
} from '../../kit/kit-pieces';
import { ModalDialog } from '../../kit/modal-dialog';
import { usePanelCloseGuard, usePanelPresentation } from '../../kit/panel-host';
import { SearchableSelect } from '../../kit/searchable-select';
import { UserMessageError, userMessage } from '../../kit/user-message';
import {
  DOCUMENT_TEXT_LIMIT,
  formatDateTime,
  type CategoryEntity,
  type DateFormat,
  type NoteEntity,
  type TagEntity,
  type TimeFormat,
} from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import { dropDeletedReferences } from '../../kit/references';
import { TagPicker } from '../../kit/tag-picker';
import { hasOriginalFile, type ContentEntity, type ContentItem } from './note-list';
import { draftAlertText } from './draft-alert';
import { isStaleDraft, useNoteDraft, type NoteFormValues } from './use-note-draft';
import { asksToSignIn, SignInAgainButton } from '../../kit/sign-in-again';
import './note-editor.css';

type ContentMode = NoteEntity['contentMode'];

export const NOTE_TEXT_LIMIT = 10_000;
export const TITLE_LIMIT = 120;
const DRAFT_SAVED = 'Recovery draft saved. Use Save to publish.';

export interface NoteInitialValues extends Partial<NoteFormValues> {
  originalContent?: string;
  formattedContent?: string | null;
  contentMode?: ContentMode;
}

/** What a save publishes: the form without deleted references, plus the content fields. */
export interface NoteSaveValues extends NoteFormValues {
  originalContent: string;
  formattedContent: string | null;
  contentMode: ContentMode;
}

export interface NoteEditorProps {
  note?: ContentItem | null;
  groups: readonly CategoryEntity[];
  tags: readonly TagEntity[];
  controller: WorkspaceController;
  onClose: () => void;
  onCollapse?: () => void;
  onBusyChange?: (busy: boolean) => void;
  onDraftDiscardChange?: (finish: (() => Promise<void>) | null) => void;
  onSave?: (values: NoteSaveValues) => Promise<unknown> | unknown;
  initial?: NoteInitialValues;
  editing?: boolean;
  draftKey?: string;
  baseRevision?: number | null;
  entity?: ContentEntity;
  layout?: 'canvas';
  inline?: boolean;
  /** The account's zone and formats for the timestamps. */
  timezone?: string | null;
  dateFormat?: DateFormat;
  timeFormat?: TimeFormat;
}

export function noteDraftKey(entity: ContentEntity, id: string | null): string {
  return entity === 'document' ? `document-${id ?? 'new'}` : (id ?? 'new');
}

function openingValues(note: ContentItem | null | undefined, initial?: NoteInitialValues) {
  const base: NoteFormValues = note
    ? {
        title: note.title,
        content: note.content,
        groupId: note.groupId,
        tagIds: [...note.tagIds],
        starred: note.starred,
      }
    : { title: '', content: '', groupId: null, tagIds: [], starred: false };
  const laid: NoteFormValues = { ...base };
  if (initial?.title !== undefined) laid.title = initial.title;
  if (initial?.content !== undefined) laid.content = initial.content;
  if (initial?.groupId !== undefined) laid.groupId = initial.groupId;
  if (initial?.tagIds !== undefined) laid.tagIds = [...initial.tagIds];
  if (initial?.starred !== undefined) laid.starred = initial.starred;
  return laid;
}

const sameValues = (a: NoteFormValues, b: NoteFormValues) =>
  JSON.stringify(a) === JSON.stringify(b);

/** The content fields a save sends, from the opening values and the item. */
export function contentFields(
  form: NoteFormValues,
  opening: NoteFormValues,
  note: ContentItem | null | undefined,
  initial: NoteInitialValues | undefined,
): Pick<NoteSaveValues, 'originalContent' | 'formattedContent' | 'contentMode'> {
  const changed = form.content !== opening.content;
  if (initial?.contentMode !== undefined && !changed) {
    return {
      originalContent: initial.originalContent ?? form.content,
      formattedContent: initial.formattedContent ?? null,
      contentMode: initial.contentMode,
    };
  }
  if (changed || (!note && initial?.originalContent === undefined)) {
    return { originalContent: form.content, formattedContent: null, contentMode: 'verbatim' };
  }
  return {
    originalContent: note?.originalContent ?? initial?.originalContent ?? form.content,
    formattedContent: note?.formattedContent ?? initial?.formattedContent ?? null,
    contentMode: note?.contentMode ?? initial?.contentMode ?? 'verbatim',
  };
}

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
  const manager = useEntityManager();
  const presentation = usePanelPresentation();
  const canvas = layout === 'canvas' || (layout === undefined && presentation === 'dock');
  const isDocument = entity === 'document';
  const copying = note !== null && hasOriginalFile(note);
  const limit = isDocument ? DOCUMENT_TEXT_LIMIT : NOTE_TEXT_LIMIT;

  const [opening] = useState(() => openingValues(note, initial));
  const [values, setValues] = useState(opening);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const [uploading, setUploading] = useState(false);
  const savingRef = useRef(false);
  const formRef = useRef<HTMLFormElement>(null);
  const suffix = useId().replace(/[^a-zA-Z0-9-]/g, '');
  const formId = `note-editor-${entity}-${note?.id ?? 'new'}-${suffix}`;
  const contentId = `${formId}-content`;
  const titleId = `${formId}-title`;

  const dirty = !sameValues(values, opening);
  const key = draftKey ?? noteDraftKey(entity, note?.id ?? null);
  const base = baseRevision !== undefined ? baseRevision : (note?.revision ?? null);
  const draft = useNoteDraft(key, base, values, dirty);
  const busy = saving || uploading;

  // One new id and one operation id per distinct set of values, for the editor's lifetime, so a
  // retried save of the same values is the same operation.
  const newId = useRef<string | null>(null);
  const operations = useRef(new Map<string, string>());

  useEffect(() => {
    onBusyChange?.(busy);
  }, [busy, onBusyChange]);

  const finishRef = useRef(draft.finish);
  useLayoutEffect(() => {
    finishRef.current = draft.finish;
  });
  useEffect(() => {
    onDraftDiscardChange?.(() => finishRef.current());
    return () => onDraftDiscardChange?.(null);
  }, [onDraftDiscardChange]);

  useEffect(() => {
    if (!dirty) return;
    const ask = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [dirty]);

  const set = (patch: Partial<NoteFormValues>) =>
    setValues((current) => ({ ...current, ...patch }));

  const blank = values.content.trim() === '';
  const saveBlocked = busy || !draft.ready || draft.candidate !== null;

  const publish = async (saveValues: NoteSaveValues) => {
    if (onSave) {
      await onSave(saveValues);
      return;
    }
    const { command, newId: makeId } = controller;
    if (!command || !makeId) throw new UserMessageError('Save unavailable');
    const valuesKey = JSON.stringify(saveValues);
    let operationId = operations.current.get(valuesKey);
    if (!operationId) {
      operationId = makeId();
      operations.current.set(valuesKey, operationId);
    }
    if (note && !copying) {
      const patch = { type: `${entity}.patch`, id: note.id, patch: saveValues };
      await command(patch as never, operationId, { [note.id]: note.revision });
      return;
    }
    newId.current ??= makeId();
    if (isDocument) {
      await command(
        {
          type: 'document.create',
          id: newId.current,
          document: { ...saveValues, sourceDocumentId: copying ? note.id : null, fileId: null },
        },
        operationId,
      );
    } else {
      await command({ type: 'note.create', id: newId.current, note: saveValues }, operationId);
    }
  };

  const save = async (): Promise<boolean> => {
    if (savingRef.current || saveBlocked) return false;
    const form = formRef.current;
    if (blank || (form && !form.checkValidity())) {
      setError(t('editorLeave.contentRequired', 'Add content before saving.'));
      return false;
    }
    savingRef.current = true;
    setSaving(true);
    setError('');
    try {
      const kept = dropDeletedReferences(
        values,
        { tags, lists: [], noteGroups: isDocument ? [] : groups, documentGroups: groups },
        { groupKind: isDocument ? 'documentGroup' : 'noteGroup' },
      );
      await publish({ ...kept, ...contentFields(values, opening, note, initial) });
      try {
        await draft.finish();
      } catch {
        // The item is saved; a draft left behind is offered again and can be discarded.
      }
      onClose();
      return true;
    } catch (failure) {
      setError(userMessage(failure));
      return false;
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const guard = useEditorLeaveGuard({
    dirty,
    busy,
    save,
    discard: async () => {
      // A pending, untouched candidate and a draft in conflict stay on disk.
      if (dirty || (draft.candidate === null && draft.status !== 'conflict')) {
        try {
          await draft.finish();
        } catch {
          // Leaving never fails on the draft; it is offered again next time.
        }
      }
      onClose();
      return true;
    },
  });

  const latest = useRef({ guard, onCollapse, busy });
  useLayoutEffect(() => {
    latest.current = { guard, onCollapse, busy };
  });
  usePanelCloseGuard(formRef, () => latest.current.guard.requestClose());

  const cancel = () => {
    if (onCollapse) {
      if (!busy) onCollapse();
      return;
    }
    void guard.requestClose();
  };

  // A click on Save can reach the page ahead of the last keys typed before it: the save waits
  // for them and then runs as the latest render sees the form.
  const latestSave = useRef(save);
  useLayoutEffect(() => {
    latestSave.current = save;
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void lateKeysSettled().then(() => latestSave.current());
  };

  const keyDown = (event: KeyboardEvent<HTMLFormElement>) => {
    if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 's') return;
    event.preventDefault();
    void save();
  };

  const discardCandidate = async () => {
    try {
      await draft.discard();
    } catch (failure) {
      setError(userMessage(failure));
    }
  };

  const restoreCandidate = () => {
    const value = draft.restore();
    if (value) setValues({ ...opening, ...value, tagIds: [...(value.tagIds ?? [])] });
  };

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
  const draftAlert = draftAlertText(draft.status, draft.failure);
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

  const groupOptions = useMemo(
    () => [
      { value: '', label: t('notes.uncategorized', 'Uncategorized') },
      ...groups
        .filter((group) => group.deletedAt === null)
        .map((group) => ({ value: group.id, label: group.name })),
    ],
    [groups, t],
  );

  const showTimes = !inline || note !== null || editing;
  const timeOf = (at: string | undefined) =>
    at && note && !copying
      ? formatDateTime(at, timezone ?? 'UTC', dateFormat, timeFormat)
      : t('notes.afterSave', 'After first save');

  const createTag = async (name: string) => {
    const { command, newId: makeId } = controller;
    if (!command || !makeId) return;
    const id = makeId();
    await command({ type: 'tag.create', id, name });
    set({ tagIds: [...values.tagIds, id] });
  };

  const stale = draft.candidate !== null && isStaleDraft(draft.candidate, base);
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
              disabled={saveBlocked || blank}
            >
              {saving ? t('common.saving', 'Saving...') : t('common.save', 'Save')}
            </EditorActionButton>
          </>
        }
      >
        <form
          id={formId}
          ref={formRef}
          className="note-editor-form"
          noValidate
          onSubmit={submit}
          onKeyDown={keyDown}
        >
          {error ? (
            <p role="alert" className="note-editor-error">
              {error}
            </p>
          ) : null}
          <SignInAgainButton asked={asksToSignIn(error)} />
          {draft.candidate ? (
            <section className="note-draft-candidate" aria-label="Unsaved draft found">
              {stale ? (
                <>
                  <p>
                    The saved note changed after this draft. Copy any text you need, then discard
                    the old draft before editing.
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
                onClick={() => void discardCandidate()}
              >
                {t('notes.discardButton', 'Discard')}
              </button>
            </section>
          ) : null}
          {!canvas && draftSaved ? <p className="note-draft-status">{DRAFT_SAVED}</p> : null}
          {draftAlert !== null ? (
            <p role="alert" className="note-draft-alert">
              {draftAlert}
            </p>
          ) : null}
          <div className="note-title-row">
            <label htmlFor={titleId} className={canvas ? 'sr-only' : 'note-editor-label'}>
              Title
            </label>
            <input
              id={titleId}
              className="note-title-input"
              maxLength={TITLE_LIMIT}
              value={values.title}
              placeholder={
                canvas ? (isDocument ? 'Untitled document' : 'Untitled note') : undefined
              }
              disabled={busy}
              onChange={(event) => set({ title: event.target.value })}
            />
            {canvas ? null : star}
          </div>
          <PropertiesSection label={t('notes.properties', 'Properties')}>
            {showTimes ? (
              <dl className="note-editor-times">
                <div>
                  <dt>{t('notes.createdAt', 'Created')}</dt>
                  <dd>{timeOf(note?.createdAt)}</dd>
                </div>
                <div>
                  <dt>{t('notes.lastModified', 'Last modified')}</dt>
                  <dd>{timeOf(note?.updatedAt)}</dd>
                </div>
              </dl>
            ) : null}
            <EntityPickerField label={t('notes.category', 'Category')} icon={<Folder size={14} />}>
              <SearchableSelect
                label={t('notes.category', 'Category')}
                options={groupOptions}
                value={values.groupId ?? ''}
                emptyValue=""
                triggerIcon={<Folder size={14} />}
                disabled={busy}
                className="note-category-select"
                manageLabel={t('notes.manageCategories', 'Manage Categories')}
                onManage={
                  manager
                    ? () => manager.manage(isDocument ? 'documentGroup' : 'noteGroup')
                    : undefined
                }
                onChange={(value) => set({ groupId: value === '' ? null : value })}
              />
            </EntityPickerField>
            <TagPicker
              tags={tags}
              value={values.tagIds}
              chips
              disabled={busy}
              onToggle={(id) =>
                set({
                  tagIds: values.tagIds.includes(id)
                    ? values.tagIds.filter((tagId) => tagId !== id)
                    : [...values.tagIds, id],
                })
              }
              onCreateTag={controller.command && controller.newId ? createTag : undefined}
              onError={setError}
            />
          </PropertiesSection>
          <div className="note-content-field">
            {canvas ? null : (
              <label className="note-editor-label" htmlFor={contentId}>
                {t('notes.content', 'Content')}
              </label>
            )}
            <Suspense fallback={<ContentProgress />}>
              <LazyMarkdownEditor
                id={contentId}
                label={t('notes.content', 'Content')}
                value={values.content}
                maxLength={limit}
                compact={canvas}
                iconOnlySource={canvas}
                disabled={saving}
                onChange={(content) => {
                  setError('');
                  set({ content });
                }}
                onError={setError}
                onUploadChange={setUploading}
              />
            </Suspense>
          </div>
          {note?.formattedContent && note.originalContent ? (
            <button
              type="button"
              className="secondary-button note-restore-original"
              disabled={busy}
              onClick={() => set({ content: note.originalContent })}
            >
              {t('notes.restore', 'Restore original content')}
            </button>
          ) : null}
        </form>
      </ModalDialog>
      {guard.dialog}
    </>
  );
}
