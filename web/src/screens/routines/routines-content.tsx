// The routines module: the account's routines on list or frequency cards with their filters, the
// task made by hand for today, and the details, editor and delete confirmation they open.
import { Filter, List, Plus, Repeat, Rows3, Star } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from 'react';
import { v7 } from 'uuid';
import { useLanguage } from '../../i18n/language';
import { closeOpenMenus, useCloseMenusOnOutside } from '../../kit/actions-menu';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { PriorityFilter } from '../../kit/filters';
import { EmptyState } from '../../kit/kit-pieces';
import { CreateButton, PageFilters, PageSearch } from '../../kit/page-header';
import { useBeforeNavigate } from '../../kit/panel-host';
import { SearchableSelect } from '../../kit/searchable-select';
import { CardDragHandle, stepCardOrder, useSortableCards } from '../../kit/sortable-cards';
import { useNow } from '../../kit/use-now';
import { userMessage } from '../../kit/user-message';
import {
  TASK_PRIORITIES,
  type DateFormat,
  type TimeFormat,
  type Priority,
  type RoutineEntity,
  type RoutineFrequency,
} from '../../model';
import type {
  ReadyWorkspace,
  WorkspaceController,
  WorkspaceState,
} from '../../store/workspace-contract';
import { commitCardOrder } from '../tasks/task-board';
import { RoutineDetailsModal } from './routine-details-modal';
import { RoutineEditorModal } from '../../content/task-form/routine-editor-modal';
import { RoutineRow, type RoutineRowHandlers } from './routine-row';
import {
  DEFAULT_CARD_ID,
  FREQUENCIES,
  ROUTINE_BACKLOG_LIMIT,
  nextRoutineDate,
  openGeneratedCounts,
  routineListCards,
  routineToday,
  todayTaskCommand,
  visibleRoutines,
  type ListFilter,
  type RoutineStatusFilter,
} from './routine-schedule';
import './routines-content.css';

export interface RoutinesContentProps {
  workspace: WorkspaceState;
  controller?: WorkspaceController;
  /** Filled with the screen's "create routine" action while mounted. */
  onCreateRoutineRef?: RefObject<(() => void) | null>;
  /** A counter: a new non-zero value opens the create editor. */
  createRequest?: number;
  onCreateHandled?(): void;
  hiddenListIds?: readonly string[];
  listFilter?: ListFilter;
  gridCardOrder?: readonly string[];
  /** Reordering the list cards is offered only with this. */
  onGridCardOrderChange?(order: string[]): void;
  listPicker?: ReactNode;
  compactFilters?: boolean;
  listSelectionActive?: boolean;
  onClearListFilters?(): void;
}

type Grouping = 'list' | 'cadence';

type Editor =
  | { kind: 'closed' }
  | {
      kind: 'create';
      listId: string | null;
      frequency: RoutineFrequency | null;
      serial: number;
    }
  | { kind: 'edit'; id: string; serial: number };

const SYSTEM_ZONE = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
})();

const EMPTY: readonly string[] = [];

const fill = (template: string, values: Record<string, string | number>) =>
  Object.entries(values).reduce(
    (text, [name, value]) => text.replaceAll(`{{${name}}}`, String(value)),
    template,
  );

export function RoutinesContent({ workspace, ...rest }: RoutinesContentProps) {
  if (workspace.kind !== 'ready') return null;
  return <ReadyRoutines workspace={workspace} {...rest} />;
}

function ReadyRoutines({
  workspace,
  controller,
  onCreateRoutineRef,
  createRequest = 0,
  onCreateHandled,
  hiddenListIds = EMPTY,
  listFilter = 'active',
  gridCardOrder = EMPTY,
  onGridCardOrderChange,
  listPicker,
  compactFilters = false,
  listSelectionActive = false,
  onClearListFilters,
}: RoutinesContentProps & { workspace: ReadyWorkspace }) {
  const { t } = useLanguage();
  const now = useNow();
  const beforeNavigate = useBeforeNavigate();
  useCloseMenusOnOutside();
  const zone = workspace.timezone ?? SYSTEM_ZONE;
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const timeFormat: TimeFormat = workspace.preferences?.timeFormat ?? '24h';
  const today = routineToday(now, zone);

  const [grouping, setGrouping] = useState<Grouping>('list');
  const [status, setStatus] = useState<RoutineStatusFilter>('active');
  const [frequency, setFrequency] = useState<RoutineFrequency | 'all'>('all');
  const [starredOnly, setStarredOnly] = useState(false);
  const [priorities, setPriorities] = useState<Priority[]>([...TASK_PRIORITIES]);
  const [search, setSearch] = useState('');
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const [editor, setEditor] = useState<Editor>({ kind: 'closed' });
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [announcement, setAnnouncement] = useState('');
  const busyRef = useRef(false);
  const serial = useRef(0);

  const byId = useMemo(
    () => new Map(workspace.routines.map((routine) => [routine.id, routine])),
    [workspace.routines],
  );
  const live = useCallback(
    (id: string | null) => {
      const routine = id === null ? undefined : byId.get(id);
      return routine && routine.deletedAt === null ? routine : undefined;
    },
    [byId],
  );
  const counts = useMemo(() => openGeneratedCounts(workspace.tasks), [workspace.tasks]);
  const visible = useMemo(
    () =>
      visibleRoutines(workspace.routines, { status, frequency, starredOnly, priorities, search }),
    [workspace.routines, status, frequency, starredOnly, priorities, search],
  );
  const myTasks = t('tasks.myTasks', 'My tasks');
  const cards = useMemo(
    () =>
      routineListCards(workspace.lists, visible, {
        listFilter,
        hiddenListIds,
        cardOrder: gridCardOrder,
        defaultName: myTasks,
      }),
    [workspace.lists, visible, listFilter, hiddenListIds, gridCardOrder, myTasks],
  );
  const listName = (routine: RoutineEntity) => {
    const list =
      routine.listId === null
        ? undefined
        : workspace.lists.find((item) => item.id === routine.listId && item.deletedAt === null);
    return list ? list.name : myTasks;
  };

  // ---- the busy wrapper ----------------------------------------------------------------------
  const run = useCallback(async (action: () => Promise<unknown>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(userMessage(failure));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);
  const need = <T,>(member: T | undefined): T => {
    if (member === undefined) throw new Error('Controller not available');
    return member;
  };

  // ---- the editor ------------------------------------------------------------------------------
  const openEditor = async (next: Exclude<Editor, { kind: 'closed' }>) => {
    closeOpenMenus();
    if (beforeNavigate && !(await beforeNavigate())) return;
    setDetailsId(null);
    if (next.kind === 'create') setError('');
    setEditor(next);
  };
  const openCreate = (listId: string | null = null, frequency: RoutineFrequency | null = null) =>
    void openEditor({ kind: 'create', listId, frequency, serial: ++serial.current });
  const openEdit = (routine: RoutineEntity) =>
    void openEditor({ kind: 'edit', id: routine.id, serial: ++serial.current });

  const handledCreate = useRef(0);
  const latestCreate = useRef({ openCreate, onCreateHandled });
  useLayoutEffect(() => {
    latestCreate.current = { openCreate, onCreateHandled };
  });
  useEffect(() => {
    if (!onCreateRoutineRef) return;
    onCreateRoutineRef.current = () => latestCreate.current.openCreate();
    return () => {
      onCreateRoutineRef.current = null;
    };
  }, [onCreateRoutineRef]);
  useEffect(() => {
    if (createRequest === 0 || createRequest === handledCreate.current) return;
    handledCreate.current = createRequest;
    latestCreate.current.openCreate();
    latestCreate.current.onCreateHandled?.();
  }, [createRequest]);

  // ---- the row actions -------------------------------------------------------------------------
  const createToday = (routine: RoutineEntity) => {
    const open = counts.get(routine.id) ?? 0;
    if (open >= ROUTINE_BACKLOG_LIMIT) {
      // Shown in the screen's alert line: a blocking window alert is not answered by every host.
      setError(
        fill(
          t(
            'routines.limitReachedAlert',
            'No more tasks can be created: this routine has reached its limit of {{count}}/7 uncompleted tasks. Complete older tasks first.',
          ),
          { count: open },
        ),
      );
      return;
    }
    void run(() => {
      const id = controller?.newId?.() ?? v7();
      return need(controller?.command)(
        todayTaskCommand(routine, id, routineToday(now, zone), zone),
      );
    });
  };
  const setActive = (routine: RoutineEntity, active: boolean) =>
    run(() =>
      active
        ? need(controller?.resumeRoutine)(routine.id)
        : need(controller?.pauseRoutine)(routine.id),
    );
  const handlers: RoutineRowHandlers = {
    open: (routine) => setDetailsId(routine.id),
    createToday,
    toggleStar: (routine) =>
      void run(() => need(controller?.patchRoutine)(routine.id, { starred: !routine.starred })),
    edit: openEdit,
    remove: (routine) => setDeletingId(routine.id),
    setActive: (routine, active) => void setActive(routine, active),
    setPriority: (routine, priority) =>
      void run(() => need(controller?.patchRoutine)(routine.id, { priority })),
  };

  // ---- deep links ------------------------------------------------------------------------------
  const addressKey = useRef<string | null>(null);
  const latestAddress = useRef({ workspace, live, openEdit });
  useLayoutEffect(() => {
    latestAddress.current = { workspace, live, openEdit };
  });
  const checkAddress = useCallback(() => {
    const params = new URLSearchParams(window.location.search);
    const editId = params.get('editRoutineId');
    const id = editId ?? params.get('routineId');
    if (!id) {
      addressKey.current = null;
      return;
    }
    const edit = editId !== null || params.get('action') === 'edit';
    const current = latestAddress.current;
    const key = `${current.workspace.email}:${id}:${editId ?? ''}:${params.get('action') ?? ''}`;
    if (key === addressKey.current) return;
    const routine = current.live(id);
    if (!routine) return;
    addressKey.current = key;
    if (edit) current.openEdit(routine);
    else setDetailsId(routine.id);
  }, []);
  useEffect(() => {
    // The address lives outside React; acting on it once it names a routine is this effect's job.
    checkAddress();
  }, [checkAddress, workspace.routines]);
  useEffect(() => {
    const onPopState = () => {
      addressKey.current = null;
      checkAddress();
    };
    window.addEventListener('popstate', onPopState);
    return () => window.removeEventListener('popstate', onPopState);
  }, [checkAddress]);

  // ---- card order ------------------------------------------------------------------------------
  const boardRef = useRef<HTMLDivElement>(null);
  const shownIds = useMemo(() => cards.map((card) => card.id), [cards]);
  const reorderable = grouping === 'list' && onGridCardOrderChange !== undefined;
  const storeOrder = (order: readonly string[]) =>
    onGridCardOrderChange?.(commitCardOrder(gridCardOrder, order));
  const cardName = (id: string) => cards.find((card) => card.id === id)?.name ?? id;
  const announceMove = (id: string, order: readonly string[]) =>
    setAnnouncement(
      fill(t('tasks.listMoved', '{{name}} moved to position {{position}}.'), {
        name: cardName(id),
        position: order.indexOf(id) + 1,
      }),
    );
  const sortable = useSortableCards({
    grid: boardRef,
    keys: shownIds,
    scope: `${workspace.email}:${grouping}`,
    onCommit: storeOrder,
    onFinish: (id, order, canceled) => {
      if (canceled) setAnnouncement(t('tasks.dragCanceled', 'Reorder canceled.'));
      else announceMove(id, order);
    },
  });
  const moveCard = (id: string, step: number) => {
    const order = stepCardOrder(shownIds, id, step);
    if (!order) return;
    storeOrder(order);
    announceMove(id, order);
  };
  const cardsInOrder = sortable.previewKeys
    ? sortable.previewKeys
        .map((id) => cards.find((card) => card.id === id))
        .filter((card) => card !== undefined)
    : cards;

  // ---- header ----------------------------------------------------------------------------------
  const fewerPriorities = priorities.length < TASK_PRIORITIES.length;
  const activeFilters =
    (listSelectionActive ? 1 : 0) +
    (listFilter !== 'active' ? 1 : 0) +
    (status !== 'active' ? 1 : 0) +
    (frequency !== 'all' ? 1 : 0) +
    (fewerPriorities ? 1 : 0);
  const frequencyOptions = [
    { value: 'all', label: t('routines.allFrequencies', 'All frequencies') },
    { value: 'daily', label: t('routines.daily', 'Daily') },
    { value: 'weekly', label: t('routines.weekly', 'Weekly') },
    { value: 'monthly', label: t('routines.monthly', 'Monthly') },
    { value: 'custom', label: t('routines.custom', 'Custom') },
  ];
  const statusOptions = [
    { value: 'active', label: t('common.active', 'Active') },
    { value: 'all', label: t('common.all', 'All') },
    { value: 'paused', label: t('reminderEntries.inactive', 'Inactive') },
  ];
  const starredLabel = t('routines.starredOnly', 'Starred routines only');
  const canCreate = controller?.createRoutine !== undefined;

  const renderRows = (routines: readonly RoutineEntity[], showList: boolean) => (
    <ul className="routine-list">
      {routines.map((routine) => (
        <RoutineRow
          key={routine.id}
          routine={routine}
          openTasks={counts.get(routine.id) ?? 0}
          next={nextRoutineDate(routine, today)}
          listName={showList ? listName(routine) : undefined}
          dateFormat={dateFormat}
          timeFormat={timeFormat}
          busy={busy}
          handlers={handlers}
        />
      ))}
    </ul>
  );

  const details = live(detailsId);
  if (detailsId !== null && !details) setDetailsId(null);
  const edited = editor.kind === 'edit' ? live(editor.id) : undefined;
  if (editor.kind === 'edit' && !edited) setEditor({ kind: 'closed' });
  const deleting = live(deletingId);

  return (
    <section className="routines-content" aria-label={t('nav.routines', 'Routines')}>
      <output className="sr-only" aria-live="polite">
        {announcement}
      </output>
      <header className="page-header" data-tour="collection-actions">
        <div className="page-actions">
          <div className="page-actions-primary">
            <fieldset
              className="display-mode"
              aria-label={t('routines.layout', 'Routines layout')}
              data-tour="content-layout"
            >
              {(
                [
                  ['list', t('routines.groupByList', 'Group by list'), <List key="i" size={16} />],
                  [
                    'cadence',
                    t('routines.groupByFrequency', 'Group by frequency'),
                    <Rows3 key="i" size={16} />,
                  ],
                ] as const
              ).map(([value, label, icon]) => (
                <button
                  key={value}
                  type="button"
                  aria-label={label}
                  title={label}
                  aria-pressed={grouping === value}
                  className={grouping === value ? 'is-active' : undefined}
                  onClick={() => setGrouping(value)}
                >
                  {icon}
                </button>
              ))}
            </fieldset>
            <PageSearch
              value={search}
              onChange={setSearch}
              placeholder={t('routines.searchRoutines', 'Search routines...')}
              ariaLabel={t('common.search', 'Search')}
            />
          </div>
          <PageFilters
            compact={compactFilters}
            activeCount={activeFilters}
            onClear={() => {
              onClearListFilters?.();
              setStatus('active');
              setFrequency('all');
              setPriorities([...TASK_PRIORITIES]);
            }}
          >
            <PriorityFilter selected={priorities} onChange={setPriorities} />
            {listPicker}
            <SearchableSelect
              label={t('routines.status', 'Routine status')}
              options={statusOptions}
              value={status}
              iconOnly
              searchable={false}
              triggerIcon={<Filter size={16} />}
              active={status !== 'active'}
              onChange={(value) => setStatus(value as RoutineStatusFilter)}
            />
            <SearchableSelect
              label={t('routines.frequencyFilter', 'Routine frequency')}
              options={frequencyOptions}
              value={frequency}
              iconOnly
              searchable={false}
              triggerIcon={<Repeat size={16} />}
              active={frequency !== 'all'}
              onChange={(value) => setFrequency(value as RoutineFrequency | 'all')}
            />
          </PageFilters>
          <div className="collection-star-action">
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
          </div>
        </div>
        <CreateButton
          label={t('routines.createRoutine', 'Create routine')}
          disabled={!canCreate}
          onClick={() => openCreate()}
        />
      </header>
      {error ? (
        <p role="alert" className="routines-error">
          {error}
        </p>
      ) : null}
      {grouping === 'list' ? (
        cards.length === 0 ? (
          <EmptyState
            icon={<Repeat size={28} />}
            title={t('routines.noRoutinesFound', 'No routines found')}
            description={t(
              'routines.noRoutinesHint',
              'There are no routines matching your current filters or in any active list.',
            )}
          />
        ) : (
          <div className="routine-board" ref={boardRef} data-tour="routine-cards">
            {cardsInOrder.map((card) => {
              const name = card.name;
              const createLabel = fill(t('routines.createIn', 'Create routine in {{name}}'), {
                name,
              });
              return (
                <section
                  key={card.id}
                  className={
                    sortable.draggingKey === card.id
                      ? 'routine-card sortable-card-placeholder'
                      : 'routine-card'
                  }
                  inert={sortable.draggingKey === card.id}
                  data-card-id={card.id}
                  aria-label={name}
                >
                  <header className="routine-card-header">
                    <h2 className="routine-card-title">
                      <span>{name}</span>
                      <span className="routine-card-count">{card.routines.length}</span>
                    </h2>
                    <div className="routine-card-actions">
                      {reorderable ? (
                        <span title={t('routines.dragHint', 'Drag to reorder this list')}>
                          <CardDragHandle
                            label={fill(t('routines.dragToReorder', 'Drag to reorder {{name}}'), {
                              name,
                            })}
                            onPointerDown={(event) => sortable.start(event, card.id)}
                            onMove={(step) => moveCard(card.id, step)}
                          />
                        </span>
                      ) : null}
                      {card.id !== DEFAULT_CARD_ID ? (
                        <button
                          type="button"
                          className="icon-button"
                          aria-label={createLabel}
                          title={createLabel}
                          disabled={!canCreate}
                          onClick={() => openCreate(card.listId)}
                        >
                          <Plus aria-hidden="true" size={16} />
                        </button>
                      ) : null}
                    </div>
                  </header>
                  {card.routines.length === 0 ? (
                    <p className="routine-card-empty">
                      {t('routines.noRoutinesInList', 'No routines in this list')}
                    </p>
                  ) : (
                    renderRows(card.routines, false)
                  )}
                </section>
              );
            })}
          </div>
        )
      ) : (
        <div className="routine-board" data-tour="routine-cards">
          {FREQUENCIES.map((cadence) => {
            const routines = visible.filter((routine) => routine.frequency === cadence);
            const createLabel = fill(
              t('routines.createFrequency', 'Create {{frequency}} routine'),
              {
                frequency: cadence,
              },
            );
            return (
              <section key={cadence} className="routine-card" aria-label={cadence}>
                <header className="routine-card-header">
                  <h2 className="routine-card-title">
                    <span>{frequencyTitle(t, cadence)}</span>
                    <span className="routine-card-count">{routines.length}</span>
                  </h2>
                  <div className="routine-card-actions">
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={createLabel}
                      title={createLabel}
                      disabled={!canCreate}
                      onClick={() => openCreate(null, cadence)}
                    >
                      <Plus aria-hidden="true" size={16} />
                    </button>
                  </div>
                </header>
                {routines.length === 0 ? (
                  <p className="routine-card-empty">
                    {fill(t('routines.noFrequencyRoutines', 'No {{frequency}} routines'), {
                      frequency: cadence,
                    })}
                  </p>
                ) : (
                  renderRows(routines, true)
                )}
              </section>
            );
          })}
        </div>
      )}
      {details ? (
        <RoutineDetailsModal
          routine={details}
          workspace={workspace}
          zone={zone}
          now={now}
          openTasks={counts.get(details.id) ?? 0}
          busy={busy}
          onClose={() => setDetailsId(null)}
          onEdit={() => openEdit(details)}
          onActiveChange={(active) => void setActive(details, active)}
          onStarChange={(starred) =>
            run(() => need(controller?.patchRoutine)(details.id, { starred }))
          }
        />
      ) : null}
      {editor.kind === 'create' || edited ? (
        <RoutineEditorModal
          key={editor.kind === 'closed' ? 0 : editor.serial}
          routine={edited ?? null}
          initialListId={editor.kind === 'create' ? editor.listId : null}
          initialFrequency={editor.kind === 'create' ? editor.frequency : null}
          workspace={workspace}
          controller={controller}
          onClose={() => setEditor({ kind: 'closed' })}
        />
      ) : null}
      <ConfirmDialog
        isOpen={deleting !== undefined}
        title={t('routines.deleteRoutine', 'Delete routine')}
        message={`${t('routines.deleteRoutine', 'Delete routine')} "${deleting?.title ?? ''}"?`}
        confirmLabel={t('common.delete', 'Delete')}
        variant="danger"
        loading={busy}
        onConfirm={() => {
          const routine = deleting;
          setDeletingId(null);
          if (routine) void run(() => need(controller?.deleteRoutine)(routine.id));
        }}
        onCancel={() => setDeletingId(null)}
      />
    </section>
  );
}

function frequencyTitle(t: (key: string, fallback: string) => string, cadence: RoutineFrequency) {
  if (cadence === 'daily') return t('routines.dailyRoutines', 'Daily routines');
  if (cadence === 'weekly') return t('routines.weeklyRoutines', 'Weekly routines');
  if (cadence === 'monthly') return t('routines.monthlyRoutines', 'Monthly routines');
  return t('routines.customRoutines', 'Custom routines');
}
