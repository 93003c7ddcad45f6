// The body of each kind of dashboard widget: its tasks, lists, notes or reminders, a few rows each.
import { Bell, ListTodo, NotebookText } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { formatDateTime, localDate, type TaskEntity } from '../../model';
import { stateText } from '../../content/reminders/reminder-schedule';
import { TaskRow } from '../tasks/task-row';
import type { WidgetCardProps } from './dashboard-widgets';

const WIDGET_ROWS = 5;
const ENTRY_ROWS = 3;

export function WidgetBody({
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
