// The assistant's note form: a search for notes (to edit or delete them), or the note editor
// filled in from the assistant's values, saved through the actions endpoint.
import { useRef, useState, type FormEvent } from 'react';
import { v7 } from 'uuid';
import {
  NoteEditor,
  type NoteInitialValues,
  type NoteSaveValues,
} from '../../content/notes/note-editor';
import { useLanguage } from '../../i18n/language';
import { useEntityManager } from '../../kit/entity-manager-context';
import { UserMessageError } from '../../kit/user-message';
import { normalizeTagNames, type CategoryEntity, type TagEntity } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { AssistantAction, AssistantForm } from '../chat-types';
import {
  PayloadOperationIds,
  bearerHeaders,
  formId,
  formRevision,
  isDeleteForm,
  isExpiredForm,
  isFindForm,
  recordOf,
  sendFormAction,
  type BearerSource,
  type Loose,
} from './form-action';
import { useInlineEditorFrame } from './inline-editor-frame';
import './inline-editor-frame.css';

export interface AssistantNoteFormProps {
  form: AssistantForm;
  workspace?: ReadyWorkspace | null;
  controller: WorkspaceController;
  draftKey?: string;
  timezone?: string | null;
  noteGroups?: readonly CategoryEntity[];
  tags?: readonly TagEntity[];
  getAuthBearer?: BearerSource;
  inline?: boolean;
  onResult: (result: AssistantAction) => Promise<void> | void;
}

/** The category a form names: every note, none, one group, or a name that matched no group. */
export type GroupChoice =
  | { kind: 'all' }
  | { kind: 'none' }
  | { kind: 'group'; id: string }
  | { kind: 'named'; name: string };

const live = <T extends { deletedAt: string | null }>(items: readonly T[]) =>
  items.filter((item) => item.deletedAt === null);

/** Reads `groupId` (null: uncategorized) or a `group` name matching exactly one live group. */
export function groupChoiceOf(source: Loose, groups: readonly CategoryEntity[]): GroupChoice {
  if ('groupId' in source) {
    if (source.groupId === null) return { kind: 'none' };
    if (typeof source.groupId === 'string' && source.groupId !== '')
      return { kind: 'group', id: source.groupId };
  }
  if (typeof source.group === 'string' && source.group.trim() !== '') {
    const name = source.group.trim().toLocaleLowerCase();
    const matches = live(groups).filter((group) => group.name.trim().toLocaleLowerCase() === name);
    return matches.length === 1
      ? { kind: 'group', id: matches[0].id }
      : { kind: 'named', name: source.group.trim() };
  }
  return { kind: 'all' };
}

/** The editor's draft key when the caller gives none: the form's id, else its token. */
export function noteFormDraftKey(form: AssistantForm, draftKey?: string): string {
  if (draftKey) return draftKey;
  const id = formId(form);
  if (id) return id;
  if (typeof form.formToken === 'string') {
    const safe = form.formToken.replace(/[^A-Za-z0-9-]/g, '').slice(-60);
    if (safe !== '') return `ai-${safe}`;
  }
  return 'ai-new';
}

/** Tags the form names that no live tag has yet; they are created with the save. */
function pendingTagsFor(names: readonly string[], tags: readonly TagEntity[]): TagEntity[] {
  const known = new Set(live(tags).map((tag) => tag.name.trim().toLocaleLowerCase()));
  const now = new Date().toISOString();
  return names
    .filter((name) => !known.has(name.toLocaleLowerCase()))
    .map((name) => ({
      id: v7(),
      userId: '',
      name,
      createdAt: now,
      updatedAt: now,
      deletedAt: null,
      revision: 0,
      localVersion: 1,
    }));
}

const CHOICE_ALL = 'all';
const CHOICE_NONE = 'none';
const CHOICE_NAMED = 'named';

function choiceValue(choice: GroupChoice): string {
  return choice.kind === 'group' ? `group:${choice.id}` : choice.kind;
}

export function AssistantNoteForm(props: AssistantNoteFormProps) {
  const { form, inline = false } = props;
  const { t, locale } = useLanguage();
  const manager = useEntityManager();
  const groups =
    manager?.workspace.noteGroups ?? props.noteGroups ?? props.workspace?.noteGroups ?? [];
  const existingTags = manager?.workspace.tags ?? props.tags ?? props.workspace?.tags ?? [];
  const frame = useInlineEditorFrame();
  const data = recordOf(form.data);
  const filters = recordOf(form.filters);

  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const busyRef = useRef(false);

  // Find mode.
  const [query, setQuery] = useState(() =>
    typeof filters.query === 'string' ? filters.query : '',
  );
  const [choice, setChoice] = useState<GroupChoice>(() => groupChoiceOf(filters, groups));
  const shownChoice: GroupChoice =
    choice.kind === 'group' && !live(groups).some((group) => group.id === choice.id)
      ? { kind: 'all' }
      : choice;

  // Edit mode: everything fixed for one opening of the form.
  const creating = form.action === 'create' || form.action === 'add';
  const [editorOpen, setEditorOpen] = useState(() => inline || creating);
  const [startGroup] = useState(() => groupChoiceOf(data, groups));
  const [tagSetup] = useState<{ pending: TagEntity[]; error: string | null }>(() => {
    const names = Array.isArray(data.tags)
      ? data.tags.filter((name) => typeof name === 'string')
      : [];
    try {
      return { pending: pendingTagsFor(normalizeTagNames(names), existingTags), error: null };
    } catch (failure) {
      return { pending: [], error: failure instanceof Error ? failure.message : 'Invalid tags' };
    }
  });
  const operationIds = useRef(new PayloadOperationIds());
  const result = useRef<AssistantAction | null>(null);

  if (isFindForm(form)) {
    const search = async (event: FormEvent) => {
      event.preventDefault();
      if (busyRef.current) return;
      const next: Loose = { ...filters, query };
      delete next.group;
      delete next.groupId;
      if (shownChoice.kind === 'named') next.group = shownChoice.name;
      else if (shownChoice.kind === 'none') next.groupId = null;
      else if (shownChoice.kind === 'group') next.groupId = shownChoice.id;
      const body: Loose = { action: 'find', type: 'note', operation: 'list', filters: next };
      if (typeof form.operation === 'string') body.operation = form.operation;
      if (typeof form.formToken === 'string') body.formToken = form.formToken;
      busyRef.current = true;
      setBusy(true);
      setError('');
      try {
        const answer = await sendFormAction(body, await bearerHeaders(props.getAuthBearer), locale);
        const found: AssistantAction = { ...answer, action: 'find', type: 'note', filters: next };
        if (isDeleteForm(form)) found.resultMode = 'delete';
        else if (form.resultMode === 'edit') found.resultMode = 'edit';
        await props.onResult(found);
      } catch (failure) {
        setError(failure instanceof Error && failure.message ? failure.message : 'Search failed');
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    };
    return (
      <form
        className="assistant-form assistant-note-search"
        onSubmit={(event) => void search(event)}
      >
        <label className="assistant-form-field">
          <span>{t('notes.search', 'Search notes')}</span>
          <input type="search" value={query} onChange={(event) => setQuery(event.target.value)} />
        </label>
        <label className="assistant-form-field">
          <span>{t('notes.group', 'Category')}</span>
          <select
            value={choiceValue(shownChoice)}
            onChange={(event) => {
              const value = event.target.value;
              if (value === CHOICE_ALL) setChoice({ kind: 'all' });
              else if (value === CHOICE_NONE) setChoice({ kind: 'none' });
              else if (value === CHOICE_NAMED && choice.kind === 'named') setChoice(choice);
              else setChoice({ kind: 'group', id: value.slice('group:'.length) });
            }}
          >
            <option value={CHOICE_ALL}>{t('common.all', 'All')}</option>
            <option value={CHOICE_NONE}>{t('notes.uncategorized', 'Uncategorized')}</option>
            {choice.kind === 'named' ? <option value={CHOICE_NAMED}>{choice.name}</option> : null}
            {live(groups).map((group) => (
              <option key={group.id} value={`group:${group.id}`}>
                {group.name}
              </option>
            ))}
          </select>
        </label>
        {error ? (
          <p className="assistant-form-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="assistant-form-actions">
          {manager ? (
            <button
              type="button"
              className="secondary-button"
              onClick={() => manager.manage('noteGroup')}
            >
              {t('notes.manageCategories', 'Manage Categories')}
            </button>
          ) : null}
          <button type="submit" className="primary-button" disabled={busy}>
            {busy ? t('common.loading', 'Loading...') : t('common.search', 'Search')}
          </button>
        </div>
      </form>
    );
  }

  if (tagSetup.error !== null) {
    return (
      <p className="assistant-form-error" role="alert">
        {tagSetup.error === 'INVALID_TAG_NAME' ? 'Invalid tags' : tagSetup.error}
      </p>
    );
  }

  const id = formId(form);
  const allTags = [...existingTags, ...tagSetup.pending];
  const pendingIds = new Set(tagSetup.pending.map((tag) => tag.id));
  const tagIdsOf = (): string[] => {
    if (Array.isArray(data.tagIds)) return data.tagIds.filter((tag) => typeof tag === 'string');
    const names = Array.isArray(data.tags)
      ? data.tags.filter((name) => typeof name === 'string')
      : [];
    const byName = new Map(
      live(allTags).map((tag) => [tag.name.trim().toLocaleLowerCase(), tag.id]),
    );
    return normalizeTagNames(names).flatMap((name) => byName.get(name.toLocaleLowerCase()) ?? []);
  };
  const initial: NoteInitialValues = {
    groupId: startGroup.kind === 'group' ? startGroup.id : null,
    tagIds: tagIdsOf(),
  };
  if (typeof data.title === 'string') initial.title = data.title;
  if (typeof data.content === 'string') initial.content = data.content;
  if (typeof data.starred === 'boolean') initial.starred = data.starred;
  if (typeof data.originalContent === 'string') initial.originalContent = data.originalContent;
  if (typeof data.formattedContent === 'string' || data.formattedContent === null)
    initial.formattedContent = data.formattedContent;
  if (data.contentMode === 'verbatim' || data.contentMode === 'format')
    initial.contentMode = data.contentMode;

  const save = async (values: NoteSaveValues) => {
    if (isExpiredForm(form)) {
      throw new UserMessageError(t('ai.requestExpired', 'Refresh this request before saving.'));
    }
    if (startGroup.kind === 'named' && values.groupId === null) {
      throw new UserMessageError(
        t(
          'notes.groupMissing',
          'The requested note group was not found or is ambiguous. Choose a group before saving.',
        ),
      );
    }
    const payload: Loose = { ...values };
    if (values.tagIds.some((tagId) => pendingIds.has(tagId))) {
      const names = new Map(allTags.map((tag) => [tag.id, tag.name]));
      payload.tags = values.tagIds.flatMap((tagId) => names.get(tagId) ?? []);
      delete payload.tagIds;
    }
    const body: Loose = creating
      ? { action: 'add', type: 'note', data: payload }
      : { action: 'update', type: 'note', id, revision: formRevision(form), data: payload };
    if (!creating && !id) {
      throw new UserMessageError(t('validation.selectItem', 'Select an item first.'));
    }
    if (typeof form.formToken === 'string') body.formToken = form.formToken;
    body.operationId = operationIds.current.idFor(body);
    try {
      result.current = await sendFormAction(body, await bearerHeaders(props.getAuthBearer), locale);
    } catch (failure) {
      throw new UserMessageError(
        failure instanceof Error && failure.message
          ? failure.message
          : t('validation.saveFailed', 'Could not save. Retry.'),
      );
    }
  };

  const close = () => {
    const saved = result.current;
    result.current = null;
    if (saved) {
      void props.onResult(saved);
      return;
    }
    // Closed without a save: nothing changed, so nothing is reported.
    if (frame) frame.collapse();
    else setEditorOpen(false);
  };

  const notice =
    startGroup.kind === 'named' ? (
      <p className="assistant-form-notice" role="status">
        {t(
          'notes.groupMissing',
          'The requested note group was not found or is ambiguous. Choose a group before saving.',
        )}
      </p>
    ) : null;

  if (!editorOpen) {
    return (
      <div className="assistant-form">
        {notice}
        <div className="assistant-form-actions">
          <button type="button" className="primary-button" onClick={() => setEditorOpen(true)}>
            {creating ? t('notes.create', 'Create note') : t('notes.edit', 'Edit note')}
          </button>
        </div>
      </div>
    );
  }

  const editorProps: Parameters<typeof NoteEditor>[0] = {
    groups,
    tags: allTags,
    controller: props.controller,
    onClose: close,
    onSave: save,
    initial,
    editing: !creating,
    draftKey: noteFormDraftKey(form, props.draftKey),
    baseRevision: formRevision(form) ?? null,
    entity: 'note' as const,
    timezone: props.timezone ?? props.workspace?.timezone ?? null,
    ...(inline || creating ? { layout: 'canvas' as const } : {}),
    ...(inline ? { inline: true } : {}),
    ...(frame ? { onCollapse: frame.collapse } : {}),
  };
  return (
    <div className="assistant-form">
      {notice}
      <NoteEditor {...editorProps} />
    </div>
  );
}
