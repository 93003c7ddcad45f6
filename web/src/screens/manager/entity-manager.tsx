// The dialog that manages lists, categories and tags: their usage, search and filters, and
// creating, renaming, archiving and deleting them.
import { Archive, ArchiveRestore, Folder, Pencil, Plus, Tag, Trash2, X } from 'lucide-react';
import { Fragment, useId, useRef, useState } from 'react';
import { v7 } from 'uuid';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { EditorActionButton } from '../../kit/editor-footer';
import type { EntityManagerKind } from '../../kit/entity-manager-context';
import { ModalDialog } from '../../kit/modal-dialog';
import { SearchableSelect } from '../../kit/searchable-select';
import { userMessage } from '../../kit/user-message';
import {
  countTasksByList,
  matchesArchiveFilter,
  type ArchiveFilter,
  type Command,
} from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { EntityNameEditor, type ManagedEntity } from './entity-name-editor';
import { HeaderSearch } from './header-search';
import './entity-manager.css';

export interface EntityManagerProps {
  kind: EntityManagerKind;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onClose: () => void;
}

type UsageFilter = 'all' | 'used' | 'unused';
type Translate = (key: string, fallback: string) => string;

type Editing = { entity: ManagedEntity | null } | null;

interface Usage {
  /** The number the usage filter compares. */
  count: number;
  /** The text shown in the row. */
  text: string;
}

function entitiesOf(kind: EntityManagerKind, workspace: ReadyWorkspace): readonly ManagedEntity[] {
  switch (kind) {
    case 'list':
      return workspace.lists;
    case 'tag':
      return workspace.tags;
    case 'noteGroup':
      return workspace.noteGroups ?? [];
    case 'documentGroup':
      return workspace.documentGroups ?? [];
    case 'reminderGroup':
      return workspace.reminderGroups ?? [];
  }
}

function tally(map: Map<string | null, number>, key: string | null) {
  map.set(key, (map.get(key) ?? 0) + 1);
}

/** Usage by entity id (null: the default row) for one kind. */
function countUsage(
  kind: EntityManagerKind,
  workspace: ReadyWorkspace,
  t: Translate,
): (id: string | null) => Usage {
  const live = <T extends { deletedAt: string | null }>(items: readonly T[] | undefined) =>
    (items ?? []).filter((item) => item.deletedAt === null);

  if (kind === 'list') {
    const open = countTasksByList(workspace.tasks, true);
    const routines = countTasksByList(workspace.routines);
    const openOne = t('lists.openTasksOne', 'open task');
    const openOther = t('lists.openTasks', 'open tasks');
    const routineOne = t('lists.routineCountOne', 'routine');
    const routineOther = t('lists.routineCount', 'routines');
    const counted = (n: number, one: string, other: string) => `${n} ${byCount(n, one, other)}`;
    return (id) => {
      const tasks = open.get(id) ?? 0;
      const made = routines.get(id) ?? 0;
      const text = `${counted(tasks, openOne, openOther)} · ${counted(made, routineOne, routineOther)}`;
      return { count: tasks + made, text };
    };
  }

  const counts = new Map<string | null, number>();
  if (kind === 'tag') {
    const carriers = [
      ...live(workspace.tasks),
      ...live(workspace.routines),
      ...live(workspace.notes),
      ...live(workspace.documents),
    ];
    for (const carrier of carriers)
      for (const tagId of new Set(carrier.tagIds)) tally(counts, tagId);
  } else {
    const members =
      kind === 'noteGroup'
        ? live(workspace.notes)
        : kind === 'documentGroup'
          ? live(workspace.documents)
          : live(workspace.reminderEntries);
    for (const member of members) tally(counts, member.groupId ?? null);
  }
  return (id) => {
    const count = counts.get(id) ?? 0;
    return { count, text: String(count) };
  };
}

function passesUsage(filter: UsageFilter, count: number): boolean {
  if (filter === 'used') return count > 0;
  if (filter === 'unused') return count === 0;
  return true;
}

function deleteCommand(kind: EntityManagerKind, id: string): Command {
  switch (kind) {
    case 'list':
      return { type: 'list.delete', id };
    case 'tag':
      return { type: 'tag.delete', id };
    case 'noteGroup':
      return { type: 'noteGroup.delete', id };
    case 'documentGroup':
      return { type: 'documentGroup.delete', id };
    case 'reminderGroup':
      return { type: 'reminderGroup.delete', id };
  }
}

function kindTexts(kind: EntityManagerKind, t: Translate) {
  const isList = kind === 'list';
  return {
    title: isList
      ? t('lists.manage', 'Manage Lists')
      : kind === 'tag'
        ? t('notes.manageTags', 'Manage Tags')
        : t('notes.manageCategories', 'Manage Categories'),
    create: isList
      ? t('lists.createList', 'Create new list')
      : kind === 'tag'
        ? t('tasks.createTag', 'Create tag')
        : t('notes.newGroup', 'New category'),
    edit: isList ? t('lists.renameList', 'Rename list') : t('common.edit', 'Edit'),
    remove: isList ? t('lists.deleteList', 'Delete list') : t('common.delete', 'Delete'),
    defaultName:
      kind === 'tag'
        ? null
        : isList
          ? t('lists.unassigned', 'Unassigned')
          : t('notes.uncategorized', 'Uncategorized'),
    deleteMessage: {
      list: () =>
        t(
          'lists.deleteMessage',
          'Tasks and Routines will move to Unassigned. Their content and reminders are preserved.',
        ),
      reminderGroup: () =>
        t(
          'reminderEntries.deleteGroupMessage',
          'Reminders move to Uncategorized. Their schedules are preserved.',
        ),
      documentGroup: () =>
        t(
          'documents.deleteGroupMessage',
          'Documents will be moved to Uncategorized. Their content will be kept.',
        ),
      noteGroup: () =>
        t(
          'notes.deleteGroupMessage',
          'Notes will move to Uncategorized. Their content is preserved.',
        ),
      tag: () =>
        t(
          'notes.deleteTagMessage',
          'Remove this tag from Notes, Tasks and Routines in this account? Their content will be preserved.',
        ),
    }[kind](),
  };
}

export function EntityManager({ kind, workspace, controller, onClose }: EntityManagerProps) {
  const { t, locale } = useLanguage();
  const formId = useId();
  const [status, setStatus] = useState<ArchiveFilter>('active');
  const [usageFilter, setUsageFilter] = useState<UsageFilter>('all');
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<Editing>(null);
  const [editorBusy, setEditorBusy] = useState(false);
  const [pendingDelete, setPendingDelete] = useState<ManagedEntity | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const runningRef = useRef(false);
  // One operation id per command and revision, so a repeat after a failure is the same change.
  const operationIds = useRef(new Map<string, string>());

  const texts = kindTexts(kind, t);
  const isList = kind === 'list';
  const canCommand = Boolean(controller.command && controller.newId);
  const isEditing = editing !== null;
  const locked = busy || editorBusy || isEditing;
  const usageOf = countUsage(kind, workspace, t);
  const query = search.trim().toLocaleLowerCase();
  const matches = (name: string) => name.toLocaleLowerCase().includes(query);

  const admits = (entity: ManagedEntity) =>
    isList
      ? matchesArchiveFilter(entity.archivedAt, status)
      : passesUsage(usageFilter, usageOf(entity.id).count);
  const rows = entitiesOf(kind, workspace)
    .filter((entity) => entity.deletedAt === null && admits(entity) && matches(entity.name))
    .sort((a, b) => a.name.localeCompare(b.name, locale));
  const defaultUsage = texts.defaultName === null ? null : usageOf(null);
  const showDefault =
    texts.defaultName !== null &&
    defaultUsage !== null &&
    (isList ? status !== 'archived' : passesUsage(usageFilter, defaultUsage.count)) &&
    matches(texts.defaultName);
  const shownCount = rows.length + (showDefault ? 1 : 0);

  const run = async (command: Command, entity: ManagedEntity) => {
    const { command: send, newId } = controller;
    if (runningRef.current || !send || !newId) return;
    runningRef.current = true;
    setBusy(true);
    setError('');
    const key = `${JSON.stringify(command)}@${entity.revision}`;
    let operationId = operationIds.current.get(key);
    if (!operationId) {
      operationId = v7();
      operationIds.current.set(key, operationId);
    }
    try {
      await send(command, operationId, { [entity.id]: entity.revision });
    } catch (failure) {
      setError(userMessage(failure, t('validation.saveFailed', 'Could not save. Retry.')));
    } finally {
      runningRef.current = false;
      setBusy(false);
      setPendingDelete(null);
    }
  };

  const startEditing = (entity: ManagedEntity | null) => {
    setError('');
    setEditing({ entity });
  };
  const stopEditing = () => {
    setEditing(null);
    setEditorBusy(false);
  };

  const toolbarSelect = isList ? (
    <SearchableSelect
      label={t('lists.status', 'List status')}
      value={status}
      searchable={false}
      disabled={busy || isEditing}
      active={status !== 'active'}
      options={[
        { value: 'active', label: t('tasks.activeLists', 'Active lists') },
        { value: 'all', label: t('tasks.allLists', 'All Lists') },
        { value: 'archived', label: t('tasks.archivedLists', 'Archived lists') },
      ]}
      onChange={(next) => setStatus(next as ArchiveFilter)}
    />
  ) : (
    <SearchableSelect
      label={t('organization.usage', 'Usage')}
      value={usageFilter}
      searchable={false}
      disabled={busy || isEditing}
      active={usageFilter !== 'all'}
      options={[
        { value: 'all', label: t('organization.all', 'All') },
        { value: 'used', label: t('organization.used', 'In use') },
        { value: 'unused', label: t('organization.unused', 'Unused') },
      ]}
      onChange={(next) => setUsageFilter(next as UsageFilter)}
    />
  );

  const editedEntity = editing?.entity ?? null;
  const editor = editing ? (
    <section className="entity-manager-editor">
      <h3 className="entity-manager-editor-title">{editedEntity ? texts.edit : texts.create}</h3>
      <EntityNameEditor
        key={editedEntity?.id ?? 'new'}
        list={editedEntity}
        entity={kind}
        controller={controller}
        onClose={stopEditing}
        onBusyChange={setEditorBusy}
        inline
        layout="stack"
        formId={formId}
        externalActions
      />
    </section>
  ) : null;

  // Each state has its own keyed buttons: were React to reuse the "Create new list" button as the
  // form's submit button, the click that starts editing would also submit the empty form.
  const actions = editing ? (
    <Fragment key="editing">
      <EditorActionButton action="cancel" disabled={editorBusy} onClick={stopEditing}>
        {t('common.cancel', 'Cancel')}
      </EditorActionButton>
      {editedEntity ? (
        <EditorActionButton action="save" type="submit" form={formId} disabled={editorBusy}>
          {t('common.save', 'Save')}
        </EditorActionButton>
      ) : (
        <button
          type="submit"
          form={formId}
          className="editor-action-button primary-button"
          disabled={editorBusy}
        >
          <Plus aria-hidden="true" size={16} />
          {t('common.create', 'Create')}
        </button>
      )}
    </Fragment>
  ) : (
    <Fragment key="rows">
      <EditorActionButton action="close" disabled={busy} onClick={onClose}>
        {t('common.close', 'Close')}
      </EditorActionButton>
      <button
        type="button"
        className="editor-action-button primary-button"
        disabled={busy || !canCommand}
        onClick={() => startEditing(null)}
      >
        <Plus aria-hidden="true" size={16} />
        {texts.create}
      </button>
    </Fragment>
  );

  const rowButtonsDisabled = locked || !canCommand;

  return (
    <>
      <ModalDialog
        isOpen
        purpose="entity"
        size="lg"
        className="entity-manager"
        icon={kind === 'tag' ? <Tag size={18} /> : <Folder size={18} />}
        title={texts.title}
        busy={busy || editorBusy}
        onClose={onClose}
        headerActions={
          <HeaderSearch value={search} onChange={setSearch} disabled={busy || isEditing} />
        }
        footerContent={editor}
        actions={actions}
      >
        <div className="entity-manager-toolbar">
          {toolbarSelect}
          <span className="entity-manager-count" aria-live="polite">
            {shownCount}{' '}
            {byCount(shownCount, t('common.itemsOne', 'item'), t('common.items', 'items'))}
          </span>
          {search.trim() ? (
            <button
              type="button"
              className="entity-manager-search-chip"
              aria-label={t('common.clearSearch', 'Clear search')}
              onClick={() => setSearch('')}
            >
              <span>{search.trim()}</span>
              <X aria-hidden="true" size={14} />
            </button>
          ) : null}
        </div>
        {error ? (
          <p className="entity-manager-error" role="alert">
            {error}
          </p>
        ) : null}
        {shownCount === 0 ? (
          <p className="entity-manager-empty">{t('common.noResults', 'No results found.')}</p>
        ) : (
          <ul className="organization-list list-management-rows">
            {showDefault && defaultUsage ? (
              <li
                className="organization-row is-default"
                data-list-color={isList ? 'none' : undefined}
              >
                {isList ? <span className="list-color-dot" aria-hidden="true" /> : null}
                <span className="organization-row-text">
                  <strong className="organization-row-name">{texts.defaultName}</strong>
                  <span className="organization-row-count">{defaultUsage.text}</span>
                </span>
                <span className="organization-row-badge">{t('common.default', 'Default')}</span>
              </li>
            ) : null}
            {rows.map((entity) => {
              const archived = isList && entity.archivedAt != null;
              return (
                <li
                  key={entity.id}
                  className={archived ? 'organization-row is-archived' : 'organization-row'}
                  data-list-color={isList ? (entity.color ?? 'none') : undefined}
                >
                  {isList ? <span className="list-color-dot" aria-hidden="true" /> : null}
                  <span className="organization-row-text">
                    <span className="organization-row-name">{entity.name}</span>
                    {archived ? (
                      <span className="organization-row-badge">
                        {t('common.archived', 'Archived')}
                      </span>
                    ) : null}
                    <span className="organization-row-count">{usageOf(entity.id).text}</span>
                  </span>
                  <span className="organization-row-actions">
                    <button
                      type="button"
                      className="secondary-button organization-row-edit"
                      aria-label={`${texts.edit}: ${entity.name}`}
                      disabled={rowButtonsDisabled}
                      onClick={() => startEditing(entity)}
                    >
                      <Pencil aria-hidden="true" size={14} />
                      {t('common.edit', 'Edit')}
                    </button>
                    {isList ? (
                      <button
                        type="button"
                        className="icon-button organization-row-archive"
                        aria-label={`${
                          archived
                            ? t('lists.restoreList', 'Restore list')
                            : t('lists.archiveList', 'Archive list')
                        }: ${entity.name}`}
                        disabled={rowButtonsDisabled}
                        onClick={() =>
                          void run(
                            { type: 'list.patch', id: entity.id, patch: { archived: !archived } },
                            entity,
                          )
                        }
                      >
                        {archived ? (
                          <ArchiveRestore aria-hidden="true" size={16} />
                        ) : (
                          <Archive aria-hidden="true" size={16} />
                        )}
                      </button>
                    ) : null}
                    <button
                      type="button"
                      className="destructive-button organization-row-delete"
                      aria-label={`${texts.remove}: ${entity.name}`}
                      disabled={rowButtonsDisabled}
                      onClick={() => setPendingDelete(entity)}
                    >
                      <Trash2 aria-hidden="true" size={14} />
                      {t('common.delete', 'Delete')}
                    </button>
                  </span>
                </li>
              );
            })}
          </ul>
        )}
      </ModalDialog>
      <ConfirmDialog
        isOpen={pendingDelete !== null}
        title={pendingDelete ? `${texts.remove}: ${pendingDelete.name}` : ''}
        message={texts.deleteMessage}
        loading={busy}
        onConfirm={() => {
          if (pendingDelete) void run(deleteCommand(kind, pendingDelete.id), pendingDelete);
        }}
        onCancel={() => {
          if (!runningRef.current) setPendingDelete(null);
        }}
      />
    </>
  );
}
