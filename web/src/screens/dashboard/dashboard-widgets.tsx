// The dashboard's widget cards (header, customize controls and body of each kind) and its row of
// summary tiles; the gallery draws the same cards from sample data without their controls.
import {
  AlertTriangle,
  ArrowRight,
  Bell,
  CalendarCheck,
  CalendarClock,
  ChevronLeft,
  ChevronRight,
  EyeOff,
  ListTodo,
  Maximize2,
  Minimize2,
  NotebookText,
} from 'lucide-react';
import type { PointerEvent as ReactPointerEvent, ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { ContentCardHeader } from '../../kit/content-card-header';
import { CardDragHandle } from '../../kit/sortable-cards';
import {
  formatDateTime,
  localDate,
  type DateFormat,
  type TaskEntity,
  type TimeFormat,
} from '../../model';
import { stateText } from '../../content/reminders/reminder-schedule';
import { StatCard, TaskRow } from '../tasks/task-row';
import type { WidgetEntry, WidgetKey } from './dashboard-layout';
import type { DashboardSummary } from './dashboard-summary';

type Translate = (key: string, english: string) => string;

export const WIDGET_TITLE_KEYS: Partial<Record<WidgetKey, string>> = {
  agenda: 'dashboard.upcomingTasks',
  starred: 'dashboard.starredAndHighPriority',
  lists: 'dashboard.myTaskLists',
  metrics: 'dashboard.summaryMetrics',
  notes: 'dashboard.recentNotes',
  reminders: 'dashboard.upcomingReminders',
};

export const widgetTitle = (t: Translate, entry: WidgetEntry) => {
  const key = WIDGET_TITLE_KEYS[entry.key];
  return key ? t(key, entry.title) : entry.title;
};

const WIDGET_ROWS = 5;
const ENTRY_ROWS = 3;

export interface WidgetDisplay {
  now: string;
  zone: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
}

/** What a live widget can do; the gallery's previews have none of it. */
export interface WidgetActions {
  busy: boolean;
  onNavigate(module: 'tasks' | 'notes' | 'reminders'): void;
  onToggleComplete(task: TaskEntity): void;
  onToggleStar(task: TaskEntity): void;
  onOpenTask(id: string): void;
  onOpenNote(id: string): void;
  onOpenReminder(id: string): void;
}

export interface WidgetControls {
  dragLabel: string;
  onDragStart(event: ReactPointerEvent<HTMLButtonElement>): void;
  onMove(step: -1 | 1): void;
  customizing: boolean;
  first: boolean;
  last: boolean;
  onToggleWidth(): void;
  onHide(): void;
}

export interface WidgetCardProps {
  entry: WidgetEntry;
  summary: DashboardSummary;
  display: WidgetDisplay;
  actions?: WidgetActions;
  controls?: WidgetControls;
  placeholder?: boolean;
}

const VIEW_ALL: Record<string, 'tasks' | 'notes' | 'reminders'> = {
  agenda: 'tasks',
  starred: 'tasks',
  lists: 'tasks',
  notes: 'notes',
  reminders: 'reminders',
};

export function WidgetCard({
  entry,
  summary,
  display,
  actions,
  controls,
  placeholder,
}: WidgetCardProps) {
  const { t } = useLanguage();
  const title = widgetTitle(t, entry);
  const titleId = `dashboard-widget-${entry.key}${controls ? '' : '-preview'}`;
  const span = controls ? entry.colSpan : 1;
  const classes = ['dashboard-widget-card', 'overview-widget-card', `widget-col-${span}`];
  if (placeholder) classes.push('is-placeholder', 'sortable-card-placeholder');
  const count = widgetCount(entry.key, summary);
  const viewAllLabel = `${t('common.viewAll', 'View all')}: ${title}`;
  const target = VIEW_ALL[entry.key];

  const buttons: ReactNode[] = [];
  if (target) {
    buttons.push(
      <button
        key="view-all"
        type="button"
        className="icon-button dashboard-widget-view-all"
        aria-label={viewAllLabel}
        title={viewAllLabel}
        disabled={!actions}
        onClick={() => actions?.onNavigate(target)}
      >
        <ArrowRight aria-hidden="true" size={16} />
      </button>,
    );
  }
  if (controls?.customizing) {
    const widthLabel =
      entry.colSpan === 1
        ? t('dashboard.expandWidget', 'Expand to full width (2 columns)')
        : t('dashboard.collapseWidget', 'Collapse to 1 column');
    const control = (
      key: string,
      label: string,
      icon: ReactNode,
      onClick: () => void,
      disabled = false,
    ) => (
      <button
        key={key}
        type="button"
        className="icon-button dashboard-widget-control"
        aria-label={label}
        title={label}
        disabled={disabled}
        onClick={onClick}
      >
        {icon}
      </button>
    );
    buttons.push(
      control(
        'width',
        widthLabel,
        entry.colSpan === 1 ? (
          <Maximize2 size={15} aria-hidden="true" />
        ) : (
          <Minimize2 size={15} aria-hidden="true" />
        ),
        controls.onToggleWidth,
      ),
      control(
        'back',
        t('dashboard.moveBackward', 'Move backward'),
        <ChevronLeft size={16} aria-hidden="true" />,
        () => controls.onMove(-1),
        controls.first,
      ),
      control(
        'forward',
        t('dashboard.moveForward', 'Move forward'),
        <ChevronRight size={16} aria-hidden="true" />,
        () => controls.onMove(1),
        controls.last,
      ),
      control(
        'hide',
        t('dashboard.hideWidget', 'Hide widget'),
        <EyeOff size={15} aria-hidden="true" />,
        controls.onHide,
      ),
    );
  }

  return (
    <section
      className={classes.join(' ')}
      data-card-id={controls ? entry.key : undefined}
      aria-labelledby={titleId}
      inert={placeholder || undefined}
    >
      <ContentCardHeader
        level={2}
        leading={
          controls ? (
            <CardDragHandle
              label={controls.dragLabel}
              onPointerDown={controls.onDragStart}
              onMove={(step) => controls.onMove(step < 0 ? -1 : 1)}
            />
          ) : undefined
        }
        title={
          <span id={titleId} className="dashboard-widget-title">
            {title}
          </span>
        }
        count={<span className="dashboard-widget-count">{count}</span>}
        actions={buttons}
      />
      <div className="dashboard-widget-body">
        <WidgetBody entry={entry} summary={summary} display={display} actions={actions} />
      </div>
    </section>
  );
}

function widgetCount(key: WidgetKey, summary: DashboardSummary): number {
  switch (key) {
    case 'agenda':
      return summary.nearestTasks.length;
    case 'starred':
      return summary.priorityAndStarredTasks.length;
    case 'lists':
      return summary.lists.length + 1;
    case 'notes':
      return summary.recentNotes.length;
    case 'reminders':
      return summary.upcomingReminders.length;
    default:
      return 0;
  }
}

function WidgetBody({
  entry,
  summary,
  display,
  actions,
}: Pick<WidgetCardProps, 'entry' | 'summary' | 'display' | 'actions'>) {
  const { t } = useLanguage();
  const { now, zone, dateFormat, timeFormat } = display;
  const empty = (text: string) => <p className="dashboard-compact-empty">{text}</p>;
  const taskList = (tasks: readonly TaskEntity[], emptyText: string) =>
    tasks.length === 0 ? (
      empty(emptyText)
    ) : (
      <ul className="task-list card-task-list">
        {tasks.slice(0, WIDGET_ROWS).map((task) => (
          <TaskRow
            key={task.id}
            task={task}
            timezone={zone}
            now={now}
            userDateFormat={dateFormat}
            userTimeFormat={timeFormat}
            disabled={!actions || actions.busy}
            onToggleComplete={actions?.onToggleComplete}
            onSelectTask={actions?.onOpenTask}
            onToggleStar={actions?.onToggleStar}
          />
        ))}
      </ul>
    );

  switch (entry.key) {
    case 'agenda':
      return taskList(
        summary.nearestTasks,
        t('dashboard.noUpcomingDeadlines', 'No tasks with upcoming deadlines.'),
      );
    case 'starred':
      return taskList(
        summary.priorityAndStarredTasks,
        t('dashboard.noPriorityTasks', 'No starred or high-priority tasks.'),
      );
    case 'lists': {
      const rows = [
        {
          id: 'default',
          name: t('tasks.myTasks', 'My tasks'),
          count: summary.defaultListCount,
          color: null,
        },
        ...summary.lists.map(({ list, count }) => ({
          id: list.id,
          name: list.name,
          count,
          color: list.color,
        })),
      ];
      return (
        <div className="dashboard-compact-rows">
          {rows.map((row) => (
            <button
              key={row.id}
              type="button"
              className="dashboard-compact-row"
              data-color={row.color ?? undefined}
              disabled={!actions}
              onClick={() => actions?.onNavigate('tasks')}
            >
              <ListTodo className="dashboard-row-icon" aria-hidden="true" size={16} />
              <span className="dashboard-row-title">{row.name}</span>
              <span className="dashboard-row-meta">{row.count}</span>
            </button>
          ))}
        </div>
      );
    }
    case 'notes':
      if (summary.recentNotes.length === 0) return empty(t('dashboard.noNotes', 'No notes yet.'));
      return (
        <div className="dashboard-compact-rows dashboard-note-rows">
          {summary.recentNotes.slice(0, ENTRY_ROWS).map((note) => (
            <button
              key={note.id}
              type="button"
              className="dashboard-compact-row dashboard-entry-row"
              disabled={!actions}
              onClick={() => actions?.onOpenNote(note.id)}
            >
              <NotebookText className="dashboard-row-icon" aria-hidden="true" size={16} />
              <span className="dashboard-row-title">
                {note.title.trim() || t('notes.untitled', 'Untitled note')}
              </span>
              <time
                className="dashboard-row-meta"
                dateTime={note.updatedAt}
                title={formatDateTime(note.updatedAt, zone, dateFormat, timeFormat)}
              >
                {formatDateTime(localDate(note.updatedAt, zone), zone, dateFormat, timeFormat)}
              </time>
            </button>
          ))}
        </div>
      );
    case 'reminders':
      if (summary.upcomingReminders.length === 0) {
        return empty(t('dashboard.noReminders', 'No active reminders.'));
      }
      return (
        <div className="dashboard-compact-rows dashboard-reminder-rows">
          {summary.upcomingReminders.slice(0, ENTRY_ROWS).map(({ entry: reminder, dueDate }) => (
            <button
              key={reminder.id}
              type="button"
              className="dashboard-compact-row dashboard-entry-row"
              disabled={!actions}
              onClick={() => actions?.onOpenReminder(reminder.id)}
            >
              <Bell className="dashboard-row-icon" aria-hidden="true" size={16} />
              <span className="dashboard-row-text">
                <span className="dashboard-row-title">{reminder.title}</span>
                <span className="dashboard-row-subtitle">
                  {stateText(t, reminder, now, dueDate)}
                </span>
              </span>
              <time className="dashboard-row-meta" dateTime={dueDate}>
                {formatDateTime(dueDate, zone, dateFormat, timeFormat)}
              </time>
            </button>
          ))}
        </div>
      );
    default:
      return null;
  }
}

export interface SummaryTilesProps {
  summary: DashboardSummary;
  onNavigate?(module: 'tasks' | 'reminders'): void;
}

export function SummaryTiles({ summary, onNavigate }: SummaryTilesProps) {
  const { t } = useLanguage();
  const view = t('common.view', 'View');
  const today = summary.todayTasks.length;
  const overdue = summary.overdueTasks.length;
  return (
    <div className="overview-stats-grid">
      <StatCard
        icon={<CalendarCheck size={18} aria-hidden="true" />}
        actionLabel={view}
        value={today}
        label={t('dashboard.tasksForToday', 'Tasks for Today')}
        hint={
          today === 0
            ? t('dashboard.allCaughtUp', 'All caught up')
            : t('dashboard.dueOrScheduled', 'Due or scheduled')
        }
        title={t('dashboard.viewTodayTasks', "View today's tasks in Tasks module")}
        onClick={() => onNavigate?.('tasks')}
      />
      <StatCard
        icon={<AlertTriangle size={18} aria-hidden="true" />}
        iconClassName={overdue > 0 ? 'overview-stat-alert-icon' : undefined}
        actionLabel={view}
        value={overdue}
        label={t('dashboard.overdueTasks', 'Overdue Tasks')}
        hint={
          overdue === 0
            ? t('dashboard.zeroOverdue', 'Zero overdue')
            : t('dashboard.requiresAttention', 'Requires attention')
        }
        alert={overdue > 0}
        title={t('dashboard.viewOverdueTasks', 'View overdue tasks in Tasks module')}
        onClick={() => onNavigate?.('tasks')}
      />
      <StatCard
        icon={<CalendarClock size={18} aria-hidden="true" />}
        actionLabel={view}
        value={summary.upcomingTasks.length}
        label={t('dashboard.upcomingTasks', 'Upcoming Tasks')}
        hint={t('dashboard.dueIn7Days', 'Due in next 7 days')}
        title={t('dashboard.viewUpcomingTasks', 'View upcoming tasks')}
        onClick={() => onNavigate?.('tasks')}
      />
      <StatCard
        icon={<Bell size={18} aria-hidden="true" />}
        actionLabel={view}
        value={summary.remindersDueSoon.length}
        label={t('dashboard.remindersDueSoon', 'Reminders · 7 days')}
        hint={t('dashboard.dueIn7Days', 'Due in next 7 days')}
        onClick={() => onNavigate?.('reminders')}
      />
    </div>
  );
}
