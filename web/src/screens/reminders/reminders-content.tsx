// The reminders module: the cards of the account's reminder entries with their filters, and the
// details, editor and delete confirmation they open.
import { ArrowUpDown, BellRing, Folder, Pencil, Star, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { v7 } from 'uuid';
import { markdownExcerpt } from '../../content/markdown';
import { useLanguage } from '../../i18n/language';
import { ActionsMenu, closeOpenMenus, useCloseMenusOnOutside } from '../../kit/actions-menu';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { useEntityManager } from '../../kit/entity-manager-context';
import { EntityStatusFilter } from '../../kit/filters';
import { ActiveToggle, EmptyState } from '../../kit/kit-pieces';
import {
  CollectionToolbar,
  EntityTimestamp,
  NoteCardHeader,
  PageFilters,
  type CollectionMode,
} from '../../kit/page-header';
import { useBeforeNavigate } from '../../kit/panel-host';
import { SearchableSelect } from '../../kit/searchable-select';
import { useNow } from '../../kit/use-now';
import { userMessage } from '../../kit/user-message';
import {
  canonicalJson,
  formatDateTime,
  type Command,
  type DateFormat,
  type ReminderEntryEntity,
  type TimeFormat,
} from '../../model';
import type {
  ReadyWorkspace,
  WorkspaceController,
  WorkspaceState,
} from '../../store/workspace-contract';
import { ReminderEntryDetails } from './reminder-entry-details';
import { ReminderEntryEditor } from '../../content/reminders/reminder-entry-editor';
import {
  ALL_CATEGORIES,
  UNCATEGORIZED,
  currentDueDate,
  isActiveEntry,
  isOverdueEntry,
  repeatText,
  sortEntries,
  stateText,
  visibleEntries,
  type ReminderSort,
  type StatusFilter,
} from '../../content/reminders/reminder-schedule';
import './reminders-content.css';

export interface RemindersContentProps {
  workspace: WorkspaceState;
  controller?: WorkspaceController;
  /** A counter: a value not seen before opens the create editor. */
  createRequest: number;
  onCreateHandled(): void;
  /** A new request opens the details of that entry when it exists. */
  openRequest?: { id: string } | null;
  onOpenHandled?(): void;
}

type Panel =
  | { kind: 'none' }
  | { kind: 'create'; serial: number }
  | { kind: 'edit'; id: string; serial: number }
  | { kind: 'view'; id: string };

const SYSTEM_ZONE = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
})();

const EXCERPT_LENGTH = 160;

export function RemindersContent({ workspace, ...rest }: RemindersContentProps) {
  if (workspace.kind !== 'ready') return null;
  return <ReadyReminders workspace={workspace} {...rest} />;
}

function ReadyReminders({
  workspace,
  controller,
  createRequest,
  onCreateHandled,
  openRequest,
  onOpenHandled,
}: RemindersContentProps & { workspace: ReadyWorkspace }) {
  const { t, locale } = useLanguage();
  const now = useNow();
  const manager = useEntityManager();
  const beforeNavigate = useBeforeNavigate();
  useCloseMenusOnOutside();
  const zone = workspace.timezone ?? SYSTEM_ZONE;
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const timeFormat: TimeFormat = workspace.preferences?.timeFormat ?? '24h';

  const [category, setCategory] = useState<string>(ALL_CATEGORIES);
  const [search, setSearch] = useState('');
  const [starredOnly, setStarredOnly] = useState(false);
  const [status, setStatus] = useState<StatusFilter>('active');
  const [layout, setLayout] = useState<CollectionMode>('grid');
  const [sort, setSort] = useState<ReminderSort>('due');
  const [panel, setPanel] = useState<Panel>({ kind: 'none' });
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const busyRef = useRef(false);
  const serial = useRef(0);
  const operationIds = useRef(new Map<string, string>());

  const liveCategories = useMemo(
    () => workspace.reminderGroups.filter((group) => group.deletedAt === null),
    [workspace.reminderGroups],
  );
  if (
    category !== ALL_CATEGORIES &&
    category !== UNCATEGORIZED &&
    !liveCategories.some((group) => group.id === category)
  ) {
    setCategory(ALL_CATEGORIES);
  }

  const entriesById = useMemo(
    () => new Map(workspace.reminderEntries.map((entry) => [entry.id, entry])),
    [workspace.reminderEntries],
  );
  const liveEntry = (id: string) => {
    const entry = entriesById.get(id);
    return entry && entry.deletedAt === null ? entry : undefined;
  };
  // A panel whose entry has been deleted closes.
  if ((panel.kind === 'view' || panel.kind === 'edit') && !liveEntry(panel.id)) {
    setPanel({ kind: 'none' });
  }
  if (deletingId !== null && !liveEntry(deletingId) && !busy) setDeletingId(null);

  const shown = useMemo(
    () =>
      sortEntries(
        visibleEntries(workspace.reminderEntries, { starredOnly, category, status, search }),
        sort,
        now,
        locale,
      ),
    [workspace.reminderEntries, starredOnly, category, status, search, sort, now, locale],
  );

  // ---- commands --------------------------------------------------------------------------------
  const send = useCallback(
    async (command: Command, baseRevisions?: Record<string, number>): Promise<boolean> => {
      if (busyRef.current || !controller?.command) return false;
      const key = canonicalJson([command, baseRevisions ?? null]);
      let operationId = operationIds.current.get(key);
      if (operationId === undefined) {
        operationId = controller.newId?.() ?? v7();
        operationIds.current.set(key, operationId);
      }
      busyRef.current = true;
      setBusy(true);
      setError('');
      try {
        await controller.command(command, operationId, baseRevisions);
        operationIds.current.clear();
        return true;
      } catch (failure) {
        setError(userMessage(failure));
        return false;
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [controller],
  );

  const setStarred = (entry: ReminderEntryEntity, starred: boolean) =>
    send({ type: 'reminderEntry.patch', id: entry.id, patch: { starred } });
  const setActive = (entry: ReminderEntryEntity, active: boolean) =>
    send({ type: 'reminderEntry.archive', id: entry.id, archived: !active });
  const confirmDelete = async () => {
    const entry = deletingId === null ? undefined : liveEntry(deletingId);
    if (!entry) return;
    const done = await send(
      { type: 'reminderEntry.delete', id: entry.id },
      { [entry.id]: entry.revision },
    );
    if (done) {
      setDeletingId(null);
      setPanel({ kind: 'none' });
    }
  };

  // ---- panels ----------------------------------------------------------------------------------
  const openPanel = useCallback(
    async (next: Panel) => {
      closeOpenMenus();
      if (beforeNavigate && !(await beforeNavigate())) return;
      setError('');
      setPanel(next);
    },
    [beforeNavigate],
  );
  const openCreate = useCallback(
    () => void openPanel({ kind: 'create', serial: ++serial.current }),
    [openPanel],
  );
  const openEdit = (id: string) => void openPanel({ kind: 'edit', id, serial: ++serial.current });
  const openView = (id: string) => void openPanel({ kind: 'view', id });

  const seenCreates = useRef(new Set<number>());
  const latestCreate = useRef({ openCreate, onCreateHandled });
  useEffect(() => {
    latestCreate.current = { openCreate, onCreateHandled };
  });
  useEffect(() => {
    if (createRequest === 0 || seenCreates.current.has(createRequest)) return;
    seenCreates.current.add(createRequest);
    latestCreate.current.openCreate();
    latestCreate.current.onCreateHandled();
  }, [createRequest]);

  const latestOpen = useRef({ liveEntry, openView, onOpenHandled });
  useEffect(() => {
    latestOpen.current = { liveEntry, openView, onOpenHandled };
  });
  useEffect(() => {
    if (!openRequest) return;
    const current = latestOpen.current;
    if (current.liveEntry(openRequest.id)) current.openView(openRequest.id);
    current.onOpenHandled?.();
  }, [openRequest]);

  // ---- the header ------------------------------------------------------------------------------
  const categoryOptions = [
    { value: ALL_CATEGORIES, label: t('notes.allCategories', 'All categories') },
    { value: UNCATEGORIZED, label: t('notes.uncategorized', 'Uncategorized') },
    ...liveCategories.map((group) => ({ value: group.id, label: group.name })),
  ];
  const sortOptions: { value: ReminderSort; label: string }[] = [
    { value: 'due', label: t('reminderEntries.dueDate', 'Due date') },
    { value: 'updated', label: t('notes.updated', 'Recently updated') },
    { value: 'created', label: t('notes.created', 'Recently created') },
    { value: 'title', label: t('reminderEntries.sortTitle', 'A-Z') },
  ];
  const activeFilters =
    (status !== 'active' ? 1 : 0) +
    (sort !== 'due' ? 1 : 0) +
    (category !== ALL_CATEGORIES ? 1 : 0);
  const starredLabel = t('tasks.starred', 'Starred');
  const categoryName = (entry: ReminderEntryEntity) => {
    const group =
      entry.groupId === null || entry.groupId === undefined
        ? undefined
        : liveCategories.find((item) => item.id === entry.groupId);
    return group ? group.name : t('notes.uncategorized', 'Uncategorized');
  };

  const viewed = panel.kind === 'view' ? liveEntry(panel.id) : undefined;
  const edited = panel.kind === 'edit' ? liveEntry(panel.id) : undefined;
  const deleting = deletingId === null ? undefined : liveEntry(deletingId);
  const locked = busy || !controller?.command;

  return (
    <section className="reminders-content" aria-label={t('nav.reminders', 'Reminders')}>
      <CollectionToolbar
        mode={layout}
        onModeChange={setLayout}
        layoutLabel={t('reminderEntries.layout', 'Reminder layout')}
        query={search}
        onQueryChange={setSearch}
        searchLabel={t('reminderEntries.search', 'Search reminders')}
        createLabel={t('reminderEntries.create', 'Create reminder')}
        createDisabled={!controller?.command}
        onCreate={openCreate}
        primaryActions={
          <button
            type="button"
            className={starredOnly ? 'icon-button is-active' : 'icon-button'}
            aria-label={starredLabel}
            title={starredLabel}
            aria-pressed={starredOnly}
            onClick={() => setStarredOnly((value) => !value)}
          >
            <Star aria-hidden="true" size={16} fill={starredOnly ? 'currentColor' : 'none'} />
          </button>
        }
        filters={
          <PageFilters
            compact
            activeCount={activeFilters}
            onClear={() => {
              setStatus('active');
              setSort('due');
              setCategory(ALL_CATEGORIES);
            }}
          >
            <SearchableSelect
              label={t('notes.category', 'Category')}
              options={categoryOptions}
              value={category}
              iconOnly
              triggerIcon={<Folder size={16} />}
              active={category !== ALL_CATEGORIES}
              manageLabel={t('notes.manageCategories', 'Manage Categories')}
              onManage={manager ? () => manager.manage('reminderGroup') : undefined}
              onChange={setCategory}
            />
            <EntityStatusFilter
              label={t('reminderEntries.showReminders', 'Show reminders')}
              value={status}
              inactiveValue="archived"
              onChange={setStatus}
            />
            <SearchableSelect
              label={t('reminderEntries.sort', 'Sort reminders')}
              options={sortOptions}
              value={sort}
              iconOnly
              searchable={false}
              triggerIcon={<ArrowUpDown size={16} />}
              active={sort !== 'due'}
              onChange={(value) => setSort(value as ReminderSort)}
            />
          </PageFilters>
        }
      />
      {error ? (
        <p role="alert" className="reminders-error">
          {error}
        </p>
      ) : null}
      {shown.length === 0 ? (
        <EmptyState
          icon={<BellRing size={28} />}
          title={t('reminderEntries.noResults', 'No reminders found')}
          description={t('reminderEntries.emptyHelp', 'Create a reminder or change your filters.')}
          data-tour="reminder-cards"
        />
      ) : (
        <div className="reminder-board" data-layout={layout} data-tour="reminder-cards">
          {shown.map((entry) => {
            const dueDate = currentDueDate(entry, now);
            const dueText = formatDateTime(dueDate, zone, dateFormat);
            const state = stateText(t, entry, now, dueDate);
            const repeat = repeatText(t, entry);
            const starred = entry.starred === true;
            const excerpt = entry.description
              ? markdownExcerpt(entry.description, EXCERPT_LENGTH)
              : '';
            return (
              <article
                key={entry.id}
                className={[
                  'reminder-card',
                  isOverdueEntry(entry, now) ? 'is-overdue' : '',
                  isActiveEntry(entry) ? '' : 'is-inactive',
                ]
                  .filter(Boolean)
                  .join(' ')}
                aria-label={entry.title}
              >
                <NoteCardHeader
                  title={entry.title}
                  starred={starred}
                  onOpen={() => openView(entry.id)}
                  actions={
                    <div className="reminder-card-actions">
                      <ActionsMenu
                        label={`${t('notes.moreActions', 'More actions for')}: ${entry.title}`}
                        disabled={locked}
                        actions={[
                          {
                            key: 'edit',
                            icon: <Pencil aria-hidden="true" size={16} />,
                            label: t('common.edit', 'Edit'),
                            onClick: () => openEdit(entry.id),
                          },
                          {
                            key: 'star',
                            label: starred
                              ? t('notes.unstar', 'Remove star')
                              : t('reminderEntries.star', 'Add star'),
                            pressed: starred,
                            onClick: () => void setStarred(entry, !starred),
                          },
                          {
                            key: 'delete',
                            icon: <Trash2 aria-hidden="true" size={16} />,
                            label: t('common.delete', 'Delete'),
                            destructive: true,
                            onClick: () => setDeletingId(entry.id),
                          },
                        ]}
                      />
                      <ActiveToggle
                        value={isActiveEntry(entry)}
                        label={`${t('common.active', 'Active')}: ${entry.title}`}
                        showIcon={false}
                        busy={busy}
                        disabled={entry.completedAt !== null || !controller?.command}
                        onChange={(active) => void setActive(entry, active)}
                      />
                    </div>
                  }
                />
                {excerpt ? (
                  <button
                    type="button"
                    className="reminder-card-excerpt"
                    onClick={() => openView(entry.id)}
                  >
                    {excerpt}
                  </button>
                ) : null}
                <button
                  type="button"
                  className="reminder-card-schedule"
                  title={[dueText, state, repeat].join(' · ')}
                  onClick={() => openView(entry.id)}
                >
                  <span className="reminder-card-due">{dueText}</span>
                  <span className="reminder-card-countdown">{state}</span>
                  <span className="reminder-card-repeat">{repeat}</span>
                </button>
                <footer className="reminder-card-footer">
                  <span className="reminder-card-category">
                    <Folder aria-hidden="true" size={12} />
                    <span className="reminder-card-category-name">{categoryName(entry)}</span>
                  </span>
                  <EntityTimestamp
                    at={entry.updatedAt}
                    label={formatDateTime(entry.updatedAt, zone, dateFormat, timeFormat)}
                  />
                </footer>
              </article>
            );
          })}
        </div>
      )}
      {viewed ? (
        <ReminderEntryDetails
          entry={viewed}
          workspace={workspace}
          now={now}
          busy={busy}
          error={error}
          onClose={() => {
            if (!busyRef.current) setPanel({ kind: 'none' });
          }}
          onEdit={() => openEdit(viewed.id)}
          onActiveChange={
            controller?.command ? (active) => void setActive(viewed, active) : undefined
          }
          onStarChange={controller?.command ? (starred) => setStarred(viewed, starred) : undefined}
        />
      ) : null}
      {panel.kind === 'create' || edited ? (
        <ReminderEntryEditor
          key={panel.kind === 'create' || panel.kind === 'edit' ? panel.serial : 0}
          entry={edited}
          controller={controller}
          timezone={zone}
          categories={workspace.reminderGroups}
          onClose={() => setPanel({ kind: 'none' })}
        />
      ) : null}
      <ConfirmDialog
        isOpen={deleting !== undefined}
        title={t('reminderEntries.delete', 'Delete reminder?')}
        message={
          <>
            <strong>{deleting?.title}</strong>{' '}
            {t(
              'reminderEntries.deleteMessage',
              'This reminder will be removed from your devices after sync.',
            )}
          </>
        }
        confirmLabel={t('common.confirm', 'Confirm')}
        loading={busy}
        onConfirm={() => void confirmDelete()}
        onCancel={() => setDeletingId(null)}
      />
    </section>
  );
}
