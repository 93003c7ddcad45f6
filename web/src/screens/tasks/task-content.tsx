// The tasks module: its notices until the workspace is ready, then the screen laid out from its
// hooks: the board, week or calendar, the details, the editor, the list dialogs and confirmations.
import { Inbox, ListTodo } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { closeOpenMenus, useCloseMenusOnOutside } from '../../kit/actions-menu';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { ContentProgress, EmptyState } from '../../kit/kit-pieces';
import { useBeforeNavigate, usePanelPresentation } from '../../kit/panel-host';
import { useNow } from '../../kit/use-now';
import { UserMessageError } from '../../kit/user-message';
import {
  TASK_PRIORITIES,
  formatDateTime,
  type DateFormat,
  type TaskEntity,
  type TimeFormat,
} from '../../model';
import type {
  ReadyWorkspace,
  WorkspaceController,
  WorkspaceState,
} from '../../store/workspace-contract';
import { EntityNameEditor } from '../manager/entity-name-editor';
import type { TaskContentInputs } from '../screen-props';
import {
  MY_TASKS_CARD_ID,
  completedGroupScope,
  showsPlannedFor,
  sortCardTasks,
  taskFailureText,
} from './task-board';
import { ListNotificationsDialog } from './list-notifications-dialog';
import { SyncReviewDialog } from './sync-review-dialog';
import { CalendarDayDialog, TaskCalendar } from './task-calendar';
import { monthOf } from './task-calendar-dates';
import { TaskWeekView, useSyncedMarker, type TaskWeekViewProps } from './task-week-view';
import { TaskDetailsView } from './task-details-view';
import { BoardRow, CompletedGroup, EMPTY_TASKS, ListCard, type RowContext } from './board-card';
import './task-content.css';
import { useCompletedSelection } from './use-completed-selection';
import { useListNaming } from './use-list-naming';
import { useTaskConfirmations } from './use-task-confirmations';
import { useTaskEditorState } from './use-task-editor-state';
import { useShownTasks } from './use-shown-tasks';
import { TaskEditorPanel } from './task-editor-panel';
import { need, useTaskActions, useTaskRun } from './task-actions';
import { useCardOrder } from './use-card-order';
import { useTaskRequests } from './use-task-requests';

export { StatCard, TaskRow, MenuChoiceGroup } from './task-row';

export interface TaskContentProps extends Omit<TaskContentInputs, 'loading'> {
  workspace?: WorkspaceState;
  controller?: WorkspaceController;
  /** A new non-zero serial opens the editor for a new task. */
  createRequest: number;
  onCreateHandled(): void;
}

const SYSTEM_ZONE = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
})();

export function TaskContent(props: TaskContentProps) {
  const { workspace, controller } = props;
  if (!workspace) {
    return (
      <div className="task-content">
        <p className="content-notice">Desktop local storage and login are not connected yet.</p>
        <EmptyState
          icon={<ListTodo size={28} />}
          title="A little room to focus"
          description="Your tasks will appear here once setup is complete."
        />
      </div>
    );
  }
  if (workspace.kind === 'loading') {
    return (
      <div className="task-content">
        <p className="content-notice" role="status">
          {workspace.message}
        </p>
        <ContentProgress fill />
      </div>
    );
  }
  if (workspace.kind === 'signed-out' || workspace.kind === 'error') {
    return (
      <div className="task-content">
        <UnavailableWorkspace workspace={workspace} controller={controller} />
      </div>
    );
  }
  if (!controller) return null;
  return <ReadyTaskContent {...props} workspace={workspace} controller={controller} />;
}

function UnavailableWorkspace({
  workspace,
  controller,
}: {
  workspace: Extract<WorkspaceState, { kind: 'signed-out' | 'error' }>;
  controller?: WorkspaceController;
}) {
  const [busy, setBusy] = useState(false);
  const signIn = async () => {
    if (busy || !controller) return;
    setBusy(true);
    try {
      await Promise.resolve(controller.signIn());
    } finally {
      setBusy(false);
    }
  };
  const signInButton = (
    <button
      type="button"
      className="primary-button"
      disabled={busy || !controller}
      onClick={() => void signIn()}
    >
      {controller?.signInLabel ?? 'Sign in with Google'}
    </button>
  );
  if (workspace.kind === 'signed-out') {
    return (
      <EmptyState
        icon={<ListTodo size={28} />}
        title="Welcome to Talvor"
        description="Sign in once online to initialize this PC. Your tasks will then work locally."
        action={signInButton}
      />
    );
  }
  return (
    <EmptyState
      icon={<ListTodo size={28} />}
      title="Workspace unavailable"
      description={workspace.message}
      action={
        <div className="task-content-actions">
          {signInButton}
          <button type="button" className="secondary-button" onClick={() => location.reload()}>
            Reload workspace
          </button>
        </div>
      }
    />
  );
}

function ReadyTaskContent({
  workspace,
  controller,
  view,
  displayMode,
  gridColumns,
  weekColumns,
  onWeekColumnsChange,
  starredOnly,
  listFilter,
  selectedPriorities,
  hiddenListIds,
  searchQuery,
  sorts,
  onSortsChange,
  gridCardOrder,
  onGridCardOrderChange,
  calendarMonth,
  onCalendarMonthChange,
  onCreateRef,
  createRequest,
  onCreateHandled,
  onCreateListRef,
  notificationRequest,
  onNotificationHandled,
  reviewRequest,
  onReviewHandled,
}: TaskContentProps & { workspace: ReadyWorkspace; controller: WorkspaceController }) {
  const { t } = useLanguage();
  const now = useNow();
  const zone = workspace.timezone ?? SYSTEM_ZONE;
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const timeFormat: TimeFormat = workspace.preferences?.timeFormat ?? '24h';
  const docked = usePanelPresentation() === 'dock';
  const beforeNavigate = useBeforeNavigate();
  useCloseMenusOnOutside();

  const { busy, setBusy, busyRef, error, setError, run } = useTaskRun();
  const { confirmation, setConfirmation } = useTaskConfirmations();
  const [selectedTaskId, setSelectedTaskId] = useState<string | null>(null);
  const [selectedDay, setSelectedDay] = useState<string | null>(null);
  const {
    namingList,
    setNamingList,
    namedList,
    listReminderFor,
    setListReminderFor,
    notificationsOpen,
    setNotificationsOpen,
  } = useListNaming(workspace.lists);

  const { taskSet, board, scopeKey, listRemindersOn, today, matchesPreview } = useShownTasks({
    workspace,
    view,
    displayMode,
    starredOnly,
    listFilter,
    selectedPriorities,
    hiddenListIds,
    searchQuery,
    gridCardOrder,
    calendarMonth,
    now,
    zone,
    selectedDay,
  });

  const { selection, setSelection } = useCompletedSelection(scopeKey, workspace.tasks, () =>
    setConfirmation(null),
  );

  const editorState = useTaskEditorState({
    workspace,
    controller,
    zone,
    hiddenListIds,
    docked,
    beforeNavigate,
    setSelectedDay,
    setSelectedTaskId,
    setError,
    setBusy,
    busyRef,
  });
  const { editor, openEditor } = editorState;

  const { latest, rowHandlers, cardHandlers } = useTaskActions({
    workspace,
    controller,
    sorts,
    onSortsChange,
    openEditor,
    run,
    t,
    docked,
    selection,
    setSelection,
    setConfirmation,
    setSelectedDay,
    setSelectedTaskId,
    setNamingList,
    setListReminderFor,
    setError,
  });

  const closeDetails = useTaskRequests({
    workspace,
    controller,
    onCreateRef,
    onCreateListRef,
    createRequest,
    onCreateHandled,
    notificationRequest,
    onNotificationHandled,
    openEditor,
    latest,
    selectedTaskId,
    setSelectedTaskId,
    setNamingList,
    setNotificationsOpen,
  });

  // ---- the board -------------------------------------------------------------------------------
  const { boardRef, announcement, sortable, drag, cardsInOrder } = useCardOrder({
    board,
    t,
    gridCardOrder,
    onGridCardOrderChange,
    scopeKey,
  });

  const canDelete = controller.delete !== undefined;
  const rowContext = useMemo<RowContext>(
    () => ({
      timezone: zone,
      now,
      dateFormat,
      timeFormat,
      busy,
      canDelete,
      handlers: rowHandlers,
    }),
    [zone, now, dateFormat, timeFormat, busy, canDelete, rowHandlers],
  );
  const fewerPriorities = selectedPriorities.length < TASK_PRIORITIES.length;

  const selectedTask =
    selectedTaskId === null
      ? null
      : (workspace.tasks.find((task) => task.id === selectedTaskId && task.deletedAt === null) ??
        null);
  const starFromDetails = async (starred: boolean) => {
    if (!selectedTask) return;
    try {
      await need(controller.patch)(selectedTask.id, { starred });
    } catch (failure) {
      // Shown in the details, in the same words as any other failed change of this screen.
      throw new UserMessageError(taskFailureText(failure));
    }
  };

  // ---- the week and calendar layouts ----------------------------------------------------------
  const sortedFor = (tasks: TaskEntity[], cardId: string) =>
    sortCardTasks(tasks, sorts[cardId] ?? 'created', zone);
  const renderDayTask = (task: TaskEntity, day: string) => (
    <BoardRow
      key={task.id}
      task={task}
      rows={rowContext}
      canCreate={controller.create !== undefined}
      showPlanned={showsPlannedFor(task, day, zone)}
    />
  );
  const renderDayCompleted = (tasks: TaskEntity[], cardId: string, day: string) => {
    const groupScope = completedGroupScope(scopeKey, cardId, day);
    return (
      <CompletedGroup
        key={`completed-${cardId}`}
        tasks={tasks}
        drawn
        scope={groupScope}
        selected={selection?.scope === groupScope ? selection.ids : null}
        rows={rowContext}
        canCreate={controller.create !== undefined}
        handlers={cardHandlers}
      />
    );
  };
  const createDisabled =
    busy ||
    editor.open ||
    controller.create === undefined ||
    !board.cards.some((card) => !card.archived);
  const dayDialogOpen = displayMode === 'calendar' && selectedDay !== null;

  return (
    <div className="task-content" data-tour="task-content">
      <output className="sr-only" aria-live="polite">
        {announcement}
      </output>
      <SyncReviewDialog
        key={workspace.email}
        workspace={workspace}
        controller={controller}
        openRequest={reviewRequest}
        onOpenHandled={onReviewHandled}
      />
      {error && !dayDialogOpen ? (
        <p className="form-error" role="alert">
          {error}
        </p>
      ) : null}
      {namingList && (namingList.id === null || namedList) ? (
        <EntityNameEditor
          list={namedList ?? null}
          controller={controller}
          onClose={() => setNamingList(null)}
        />
      ) : null}
      {listReminderFor ? (
        <ListNotificationsDialog
          scope={listReminderFor}
          workspace={workspace}
          controller={controller}
          onClose={() => setListReminderFor(null)}
        />
      ) : null}
      {notificationsOpen ? (
        <ListNotificationsDialog
          scope="all"
          workspace={workspace}
          controller={controller}
          onClose={() => setNotificationsOpen(false)}
        />
      ) : null}
      {displayMode === 'week' ? (
        <WeekLayout
          tasks={taskSet}
          columns={weekColumns}
          onColumnsChange={onWeekColumnsChange}
          externalColumns
          today={today}
          timezone={zone}
          dateFormat={dateFormat}
          timeFormat={timeFormat}
          offline={workspace.offline}
          controller={controller}
          accountKey={workspace.email}
          workspace={workspace}
          renderTask={renderDayTask}
          renderCompleted={renderDayCompleted}
          sorted={sortedFor}
          matchesPreview={matchesPreview}
          onCreateTask={(day) => void openEditor(null, day)}
          createDisabled={createDisabled}
        />
      ) : displayMode === 'calendar' ? (
        <TaskCalendar
          tasks={taskSet}
          includeCompleted
          month={calendarMonth}
          onMonthChange={onCalendarMonthChange}
          today={today}
          timezone={zone}
          onDayClick={(day) => {
            closeOpenMenus();
            onCalendarMonthChange(monthOf(day));
            setSelectedDay(day);
          }}
        />
      ) : board.cards.length === 0 ? (
        <EmptyState
          icon={<Inbox size={28} />}
          title={t('tasks.noTasksFound', 'No tasks found')}
          description={t(
            'tasks.tryAnotherFilter',
            'Try another priority filter or create a new task.',
          )}
        />
      ) : (
        <div className="list-board" data-columns={gridColumns} ref={boardRef}>
          {cardsInOrder.map((card, index) => {
            const groupScope = completedGroupScope(scopeKey, card.id, null);
            return (
              <ListCard
                key={card.id}
                card={card}
                eager={index < gridColumns}
                tasks={board.groups.get(card.id) ?? EMPTY_TASKS}
                sort={sorts[card.id] ?? 'created'}
                rows={rowContext}
                canCreate={controller.create !== undefined}
                canCommand={controller.command !== undefined}
                remindersOn={listRemindersOn.has(card.id)}
                dragging={sortable.draggingKey === card.id}
                drag={drag}
                fewerPriorities={fewerPriorities}
                handlers={cardHandlers}
                scope={groupScope}
                selected={selection?.scope === groupScope ? selection.ids : null}
              />
            );
          })}
        </div>
      )}
      <CalendarDayDialog
        day={displayMode === 'calendar' ? selectedDay : null}
        tasks={taskSet}
        lists={workspace.lists}
        listFilter={listFilter}
        hiddenListIds={hiddenListIds}
        timezone={zone}
        today={today}
        sorted={sortedFor}
        renderTask={renderDayTask}
        renderCompleted={renderDayCompleted}
        busy={busy}
        canCreate={controller.create !== undefined}
        canCommand={controller.command !== undefined}
        createDisabled={createDisabled}
        error={error}
        onCreateTask={(day, listId) =>
          void openEditor(null, day, listId === undefined ? {} : { listId })
        }
        listReminderEnabled={(listId) => listRemindersOn.has(listId ?? MY_TASKS_CARD_ID)}
        onListReminder={(list) => {
          closeOpenMenus();
          setListReminderFor(list);
        }}
        onClose={() => {
          closeOpenMenus();
          setSelectedDay(null);
        }}
      />
      {selectedTask ? (
        <TaskDetailsView
          task={selectedTask}
          workspace={workspace}
          formatDate={(value) => formatDateTime(value, zone, dateFormat, timeFormat)}
          now={now}
          timezone={zone}
          onClose={closeDetails}
          onEdit={() => void openEditor(selectedTask)}
          onStarChange={controller.patch ? starFromDetails : undefined}
        />
      ) : null}
      {editor.open ? (
        <TaskEditorPanel
          editorState={editorState}
          workspace={workspace}
          controller={controller}
          zone={zone}
          docked={docked}
          busy={busy}
          error={error}
        />
      ) : null}
      <ConfirmDialog
        isOpen={confirmation !== null}
        title={confirmation?.title ?? ''}
        message={confirmation?.message ?? ''}
        confirmLabel={confirmation?.confirmLabel}
        variant={confirmation?.variant}
        loading={busy}
        onConfirm={() => {
          const waiting = confirmation;
          setConfirmation(null);
          if (waiting) void run(waiting.action);
        }}
        onCancel={() => setConfirmation(null)}
      />
    </div>
  );
}

/** The week, with the marker of the service's copy that its forecasts are fetched against. */
function WeekLayout({
  workspace,
  ...props
}: Omit<TaskWeekViewProps, 'syncMarker'> & { workspace: ReadyWorkspace }) {
  const syncMarker = useSyncedMarker(workspace.tasks, workspace.routines, workspace.pending);
  return <TaskWeekView {...props} syncMarker={syncMarker} />;
}
