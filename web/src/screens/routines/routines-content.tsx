// The routines module: the account's routines on list or frequency cards with their filters, the
// task made by hand for today, and the details, editor and delete confirmation they open.
import { useCallback, useMemo, type ReactNode, type RefObject } from 'react';
import { useLanguage } from '../../i18n/language';
import { useCloseMenusOnOutside } from '../../kit/actions-menu';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { useNow } from '../../kit/use-now';
import type { DateFormat, RoutineEntity, TimeFormat } from '../../model';
import type {
  ReadyWorkspace,
  WorkspaceController,
  WorkspaceState,
} from '../../store/workspace-contract';
import { RoutineEditorModal } from '../../content/task-form/routine-editor-modal';
import { RoutineFrequencyBoard, RoutineListBoard, type RoutineRowsContext } from './routine-boards';
import { RoutineDetailsModal } from './routine-details-modal';
import { openGeneratedCounts, routineToday, type ListFilter } from './routine-schedule';
import { RoutinesHeader } from './routines-header';
import { useRoutineActions } from './use-routine-actions';
import { useRoutineAddress } from './use-routine-address';
import { useRoutineCards } from './use-routine-cards';
import { useRoutineEditor } from './use-routine-editor';
import { useRoutineFilters } from './use-routine-filters';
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

const SYSTEM_ZONE = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
})();

const EMPTY: readonly string[] = [];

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
  useCloseMenusOnOutside();
  const zone = workspace.timezone ?? SYSTEM_ZONE;
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const timeFormat: TimeFormat = workspace.preferences?.timeFormat ?? '24h';
  const myTasks = t('tasks.myTasks', 'My tasks');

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
  const listName = (routine: RoutineEntity) => {
    const list =
      routine.listId === null
        ? undefined
        : workspace.lists.find((item) => item.id === routine.listId && item.deletedAt === null);
    return list ? list.name : myTasks;
  };

  const filters = useRoutineFilters({
    routines: workspace.routines,
    listFilter,
    listSelectionActive,
    onClearListFilters,
  });
  const actions = useRoutineActions({ controller, counts, now, zone, live, t });
  const opened = useRoutineEditor({
    live,
    clearError: actions.clearError,
    onCreateRoutineRef,
    createRequest,
    onCreateHandled,
  });
  useRoutineAddress({
    email: workspace.email,
    routines: workspace.routines,
    live,
    openEdit: opened.openEdit,
    showDetails: opened.showDetails,
  });
  const { boardRef, ...cards } = useRoutineCards({
    lists: workspace.lists,
    visible: filters.visible,
    listFilter,
    hiddenListIds,
    gridCardOrder,
    onGridCardOrderChange,
    defaultName: myTasks,
    scope: `${workspace.email}:${filters.grouping}`,
    grouping: filters.grouping,
    t,
  });

  const rows: RoutineRowsContext = {
    counts,
    today: routineToday(now, zone),
    dateFormat,
    timeFormat,
    busy: actions.busy,
    listName,
    handlers: {
      open: opened.showDetails,
      createToday: actions.createToday,
      toggleStar: (routine) => void actions.setStarred(routine, !routine.starred),
      edit: opened.openEdit,
      remove: actions.askDelete,
      setActive: (routine, active) => void actions.setActive(routine, active),
      setPriority: actions.setPriority,
    },
  };
  const canCreate = controller?.createRoutine !== undefined;
  const { details, editor } = opened;
  const deleting = actions.deleting;

  return (
    <section className="routines-content" aria-label={t('nav.routines', 'Routines')}>
      <output className="sr-only" aria-live="polite">
        {cards.announcement}
      </output>
      <RoutinesHeader
        filters={filters}
        listPicker={listPicker}
        compactFilters={compactFilters}
        canCreate={canCreate}
        onCreate={() => opened.openCreate()}
      />
      {actions.error ? (
        <p role="alert" className="routines-error">
          {actions.error}
        </p>
      ) : null}
      <p role="status" className={actions.notice ? 'routines-notice' : 'sr-only'}>
        {actions.notice}
      </p>
      {filters.grouping === 'list' ? (
        <RoutineListBoard
          cards={cards}
          boardRef={boardRef}
          rows={rows}
          canCreate={canCreate}
          onCreate={(listId) => opened.openCreate(listId)}
        />
      ) : (
        <RoutineFrequencyBoard
          visible={filters.visible}
          rows={rows}
          canCreate={canCreate}
          onCreate={(frequency) => opened.openCreate(null, frequency)}
        />
      )}
      {details ? (
        <RoutineDetailsModal
          routine={details}
          workspace={workspace}
          zone={zone}
          now={now}
          openTasks={counts.get(details.id) ?? 0}
          busy={actions.busy}
          onClose={opened.closeDetails}
          onEdit={() => opened.openEdit(details)}
          onActiveChange={(active) => void actions.setActive(details, active)}
          onStarChange={(starred) => actions.setStarred(details, starred)}
        />
      ) : null}
      {editor ? (
        <RoutineEditorModal
          key={editor.key}
          routine={editor.routine}
          initialListId={editor.listId}
          initialFrequency={editor.frequency}
          workspace={workspace}
          controller={controller}
          onClose={opened.closeEditor}
        />
      ) : null}
      <ConfirmDialog
        isOpen={deleting !== undefined}
        title={t('routines.deleteRoutine', 'Delete routine')}
        message={`${t('routines.deleteRoutine', 'Delete routine')} "${deleting?.title ?? ''}"?`}
        confirmLabel={t('common.delete', 'Delete')}
        variant="danger"
        loading={actions.busy}
        onConfirm={actions.confirmDelete}
        onCancel={actions.cancelDelete}
      />
    </section>
  );
}
