// The notes and documents screen: the filtered, sorted cards of the workspace's notes (or
// documents), the reader of one item, the editor, and the delete confirmation.
import { FileText, Filter, Folder, NotebookPen, SortAsc, Star, Tag } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { markdownExcerpt } from '../../content/markdown';
import { useLanguage } from '../../i18n/language';
import { ActionsMenu, useCloseMenusOnOutside, type MenuAction } from '../../kit/actions-menu';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { useDockReflow } from '../../kit/dock-reflow';
import { useEntityManager } from '../../kit/entity-manager-context';
import { EmptyState } from '../../kit/kit-pieces';
import {
  CollectionToolbar,
  EntityTimestamp,
  NoteCardHeader,
  PageFilters,
  type CollectionMode,
} from '../../kit/page-header';
import { useBeforeNavigate } from '../../kit/panel-host';
import { SearchableSelect } from '../../kit/searchable-select';
import { userMessage } from '../../kit/user-message';
import { formatDateTime } from '../../model';
import type { WorkspaceController, WorkspaceState } from '../../store/workspace-contract';
import { NoteEditor } from '../../content/notes/note-editor';
import {
  activeFilterCount,
  hasOriginalFile,
  NO_FILTERS,
  settleFilters,
  visibleItems,
  type ContentEntity,
  type ContentItem,
  type ContentSort,
  type ListFilters,
} from '../../content/notes/note-list';
import { isRowActivation } from '../tasks/task-row';
import { NoteReader } from './note-reader';
import './notes.css';
import '../../kit/list-card.css';

export interface NotesPreferenceChange {
  notesDisplayMode?: CollectionMode;
  notesSort?: ContentSort;
}

export interface NotesContentProps {
  workspace: WorkspaceState;
  controller: WorkspaceController;
  mode: CollectionMode;
  sort: ContentSort;
  onPreferences: (change: NotesPreferenceChange) => void;
  entity?: ContentEntity;
  compactFilters?: boolean;
  showFileUpload?: boolean;
  openRequest?: { id: string } | null;
  onOpenHandled?: () => void;
  createRequest?: number;
  onCreateHandled?: () => void;
}

type EditorTarget = { kind: 'new' } | { kind: 'item'; id: string } | null;

// Excerpts by item record: the store keeps the record of an unchanged item, so an excerpt is
// computed again only when its item changed.
const excerpts = new WeakMap<ContentItem, string>();
function excerptOf(item: ContentItem): string {
  let excerpt = excerpts.get(item);
  if (excerpt === undefined) {
    excerpt = markdownExcerpt(item.content, 240);
    excerpts.set(item, excerpt);
  }
  return excerpt;
}

// Items opened from the address, per signed-in email and id, so a return to the module does
// not open them again.
const openedFromAddress = new Set<string>();

export function NotesContent(props: NotesContentProps) {
  const { t } = useLanguage();
  if (props.workspace.kind !== 'ready') {
    return <output className="notes-loading">{t('common.loading', 'Loading...')}</output>;
  }
  return <ReadyNotes {...props} workspace={props.workspace} />;
}

function ReadyNotes({
  workspace,
  controller,
  mode,
  sort,
  onPreferences,
  entity = 'note',
  compactFilters = false,
  openRequest = null,
  onOpenHandled,
  createRequest = 0,
  onCreateHandled,
}: NotesContentProps & { workspace: Extract<WorkspaceState, { kind: 'ready' }> }) {
  const { t, locale } = useLanguage();
  const manager = useEntityManager();
  const beforeNavigate = useBeforeNavigate();
  const isDocument = entity === 'document';
  const items: readonly ContentItem[] = isDocument ? workspace.documents : workspace.notes;
  const groups = isDocument ? workspace.documentGroups : workspace.noteGroups;
  const liveGroups = useMemo(() => groups.filter((group) => group.deletedAt === null), [groups]);
  const liveTags = useMemo(
    () => workspace.tags.filter((tag) => tag.deletedAt === null),
    [workspace.tags],
  );

  const [filterState, setFilters] = useState<ListFilters>(NO_FILTERS);
  // A chosen category or tag deleted meanwhile no longer filters anything.
  const filters = settleFilters(filterState, groups, workspace.tags);
  if (filters !== filterState) setFilters(filters);

  const [readerId, setReaderId] = useState<string | null>(null);
  const [editor, setEditor] = useState<EditorTarget>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [deleting, setDeleting] = useState<ContentItem | null>(null);
  useCloseMenusOnOutside();

  const shown = useMemo(
    () => visibleItems(items, filters, sort, locale),
    [items, filters, sort, locale],
  );
  const live = useCallback(
    (id: string) => items.find((item) => item.id === id && item.deletedAt === null) ?? null,
    [items],
  );

  const boardRef = useRef<HTMLDivElement>(null);
  useDockReflow(boardRef, [shown], mode === 'grid');

  // ---- opening and editing ---------------------------------------------------------------
  const openEditor = useCallback(
    async (target: Exclude<EditorTarget, null>) => {
      const same =
        editor !== null &&
        editor.kind === target.kind &&
        (target.kind === 'new' || (editor.kind === 'item' && editor.id === target.id));
      if (same) return;
      if (editor !== null && beforeNavigate && !(await beforeNavigate())) return;
      setReaderId(null);
      setEditor(target);
    },
    [editor, beforeNavigate],
  );

  const handledCreate = useRef(0);
  useEffect(() => {
    if (createRequest === 0 || handledCreate.current === createRequest) return;
    handledCreate.current = createRequest;
    void openEditor({ kind: 'new' });
    onCreateHandled?.();
  }, [createRequest, openEditor, onCreateHandled]);

  useEffect(() => {
    if (!openRequest) return;
    // The request comes from outside the screen; opening its item is this effect's job.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (live(openRequest.id)) setReaderId(openRequest.id);
    onOpenHandled?.();
  }, [openRequest, live, onOpenHandled]);

  useEffect(() => {
    const id = new URLSearchParams(window.location.search).get(
      isDocument ? 'documentId' : 'noteId',
    );
    if (!id || !live(id)) return;
    const mark = `${workspace.email}\n${entity}\n${id}`;
    if (openedFromAddress.has(mark)) return;
    openedFromAddress.add(mark);
    // The address lives outside React; opening the item it names is this effect's job.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setReaderId(id);
  }, [isDocument, live, workspace.email, entity]);

  // ---- commands ----------------------------------------------------------------------------
  // One command at a time: the ref holds at once, before the busy state has been drawn.
  const running = useRef(false);
  const run = async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(userMessage(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  // Only the star changes, so a change made elsewhere meanwhile is no reason to refuse it.
  const star = (item: ContentItem) =>
    run(async () => {
      if (!controller.command) throw new Error('Save unavailable');
      await controller.command({
        type: `${entity}.patch`,
        id: item.id,
        patch: { starred: !item.starred },
      } as never);
    });

  const confirmDelete = () => {
    const item = deleting;
    if (!item) return;
    void run(async () => {
      if (!controller.command) throw new Error('Save unavailable');
      await controller.command({ type: `${entity}.delete`, id: item.id } as never);
      if (readerId === item.id) setReaderId(null);
      setDeleting(null);
    });
  };

  // ---- filters -----------------------------------------------------------------------------
  const change = (patch: Partial<ListFilters>) =>
    setFilters((current) => ({ ...current, ...patch }));
  const changeSort = (next: ContentSort) => onPreferences({ notesSort: next });
  const categoryOptions = [
    { value: 'all', label: t('notes.allCategories', 'All categories') },
    { value: 'none', label: t('notes.uncategorized', 'Uncategorized') },
    ...liveGroups.map((group) => ({ value: group.id, label: group.name })),
  ];
  const sortOptions = [
    { value: 'updated', label: t('notes.updated', 'Recently updated') },
    { value: 'created', label: t('notes.created', 'Recently created') },
    { value: 'title', label: 'A-Z' },
  ];
  const filterBar = (
    <PageFilters
      compact={compactFilters}
      className="page-actions-filters notes-filters"
      activeCount={activeFilterCount(filters, sort)}
      onClear={() => {
        change({ category: 'all', tagIds: [] });
        if (sort !== 'updated') changeSort('updated');
      }}
    >
      <SearchableSelect
        label={t('notes.categories', 'Categories')}
        options={categoryOptions}
        value={filters.category}
        emptyValue="all"
        iconOnly={compactFilters}
        triggerIcon={<Folder size={14} />}
        active={filters.category !== 'all'}
        className="notes-category-filter"
        manageLabel={t('notes.manageCategories', 'Manage Categories')}
        onManage={
          manager ? () => manager.manage(isDocument ? 'documentGroup' : 'noteGroup') : undefined
        }
        onChange={(category) => change({ category })}
      />
      <SearchableSelect
        multiple
        label={t('tasks.tags', 'Tags')}
        options={liveTags.map((tag) => ({ value: tag.id, label: tag.name }))}
        value={filters.tagIds}
        iconOnly={compactFilters}
        triggerIcon={<Tag size={14} />}
        active={filters.tagIds.length > 0}
        className="notes-tag-filter"
        manageLabel={t('notes.manageTags', 'Manage Tags')}
        onManage={manager ? () => manager.manage('tag') : undefined}
        onChange={(tagIds) => change({ tagIds })}
      />
      <SearchableSelect
        label={isDocument ? t('documents.sort', 'Sort documents') : t('notes.sort', 'Sort notes')}
        options={sortOptions}
        value={sort}
        searchable={false}
        iconOnly={compactFilters}
        triggerIcon={<SortAsc size={14} />}
        active={sort !== 'updated'}
        className="notes-sort-filter"
        onChange={(value) => changeSort(value as ContentSort)}
      />
    </PageFilters>
  );

  const starredLabel = t('tasks.starred', 'Starred');
  const starredToggle = (
    <button
      type="button"
      className={
        filters.starredOnly ? 'icon-button starred-filter is-active' : 'icon-button starred-filter'
      }
      aria-label={starredLabel}
      title={starredLabel}
      aria-pressed={filters.starredOnly}
      onClick={() => change({ starredOnly: !filters.starredOnly })}
    >
      <Star aria-hidden="true" size={16} fill={filters.starredOnly ? 'currentColor' : 'none'} />
    </button>
  );

  // ---- cards -------------------------------------------------------------------------------
  const zone = workspace.timezone ?? 'UTC';
  const dateFormat = workspace.preferences?.dateFormat;
  const timeFormat = workspace.preferences?.timeFormat;
  const groupName = (id: string | null) =>
    liveGroups.find((group) => group.id === id)?.name ?? t('notes.uncategorized', 'Uncategorized');
  const editLabel = (item: ContentItem) =>
    hasOriginalFile(item)
      ? t('documents.editCopy', 'Create editable copy')
      : t('common.edit', 'Edit');

  const card = (item: ContentItem) => {
    const actions: MenuAction[] = [
      {
        key: 'edit',
        label: editLabel(item),
        disabled: busy,
        onClick: () => void openEditor({ kind: 'item', id: item.id }),
      },
      {
        key: 'star',
        icon: <Star aria-hidden="true" size={14} fill={item.starred ? 'currentColor' : 'none'} />,
        label: item.starred ? t('notes.unstar', 'Remove star') : starredLabel,
        ariaLabel: `${starredLabel}: ${item.title}`,
        pressed: item.starred,
        disabled: busy,
        onClick: () => void star(item),
      },
      {
        key: 'delete',
        label: t('common.delete', 'Delete'),
        ariaLabel: `${t('common.delete', 'Delete')}: ${item.title}`,
        destructive: true,
        disabled: busy,
        onClick: () => setDeleting(item),
      },
    ];
    return (
      // The whole card opens the item, as its title and excerpt do; its menu and buttons keep
      // their own clicks, and the card itself takes no focus: the keyboard reaches the item by
      // its title.
      <article
        key={item.id}
        className="list-card note-card"
        data-note-id={item.id}
        onClick={(event) => {
          if (isRowActivation(event)) setReaderId(item.id);
        }}
      >
        <NoteCardHeader
          title={item.title}
          starred={item.starred}
          onOpen={() => setReaderId(item.id)}
          actions={
            <ActionsMenu
              className="list-card-menu"
              popoverClassName="list-card-options"
              label={`${t('notes.moreActions', 'More actions for')}: ${item.title}`}
              actions={actions}
            />
          }
        />
        <button
          type="button"
          className="note-open note-excerpt"
          aria-label={item.title}
          onClick={() => setReaderId(item.id)}
        >
          {excerptOf(item)}
        </button>
        <footer className="note-card-footer">
          <span className="note-card-category">
            <Folder aria-hidden="true" size={12} />
            <span className="note-card-category-name">{groupName(item.groupId)}</span>
          </span>
          <EntityTimestamp
            at={item.updatedAt}
            label={formatDateTime(item.updatedAt, zone, dateFormat, timeFormat)}
          />
        </footer>
      </article>
    );
  };

  const reader = readerId ? live(readerId) : null;
  const edited = editor?.kind === 'item' ? live(editor.id) : null;
  const startingGroup =
    filters.category !== 'all' && filters.category !== 'none' ? filters.category : null;

  return (
    <section
      className="notes-module"
      aria-label={isDocument ? t('nav.documents', 'Documents') : t('nav.notes', 'Notes')}
    >
      <CollectionToolbar
        mode={mode}
        onModeChange={(next) => onPreferences({ notesDisplayMode: next })}
        layoutLabel={
          isDocument ? t('documents.layout', 'Document layout') : t('notes.layout', 'Note layout')
        }
        query={filters.search}
        onQueryChange={(search) => change({ search })}
        searchLabel={
          isDocument ? t('documents.search', 'Search documents') : t('notes.search', 'Search notes')
        }
        primaryActions={starredToggle}
        filters={filterBar}
        createLabel={
          isDocument ? t('documents.create', 'Create document') : t('notes.create', 'Create note')
        }
        onCreate={() => void openEditor({ kind: 'new' })}
      />
      {error ? (
        <p role="alert" className="notes-error">
          {error}
        </p>
      ) : null}
      {shown.length === 0 ? (
        <EmptyState
          data-tour="content-items"
          icon={
            // The filter mark only where filters hid something; an empty collection shows its own.
            items.some((item) => item.deletedAt === null) ? (
              <Filter size={28} />
            ) : isDocument ? (
              <FileText size={28} />
            ) : (
              <NotebookPen size={28} />
            )
          }
          title={
            isDocument
              ? t('documents.empty', 'No documents found')
              : t('notes.empty', 'No notes found')
          }
          description={
            isDocument
              ? t('documents.emptyCreateHelp', 'Create a document or change your filters.')
              : t('notes.emptyHelp', 'Create a note or change your filters.')
          }
        />
      ) : (
        <div ref={boardRef} className={`notes-board notes-${mode}`} data-tour="content-items">
          {shown.map(card)}
        </div>
      )}
      {reader ? (
        <NoteReader
          key={reader.id}
          note={reader}
          entity={entity}
          workspace={workspace}
          controller={controller}
          onClose={() => setReaderId(null)}
          onEdit={() => void openEditor({ kind: 'item', id: reader.id })}
        />
      ) : null}
      {editor && (editor.kind === 'new' || edited) ? (
        <NoteEditor
          key={editor.kind === 'new' ? 'new' : editor.id}
          note={edited}
          entity={entity}
          groups={groups}
          tags={workspace.tags}
          controller={controller}
          initial={editor.kind === 'new' ? { groupId: startingGroup } : undefined}
          timezone={workspace.timezone}
          dateFormat={dateFormat}
          timeFormat={timeFormat}
          onClose={() => setEditor(null)}
        />
      ) : null}
      <ConfirmDialog
        isOpen={deleting !== null}
        title={t('common.delete', 'Delete')}
        message={deleting?.title ?? ''}
        confirmLabel={t('common.delete', 'Delete')}
        variant="danger"
        loading={busy}
        onConfirm={confirmDelete}
        onCancel={() => {
          if (!busy) setDeleting(null);
        }}
      />
    </section>
  );
}
