// The focus view of an opened notification: the tasks and reminder entries it still points to,
// each a way into its screen, or the success text of a test notification.
import { Bell, CalendarClock } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ModalDialog } from '../../kit/modal-dialog';
import { formatDateTime, type DateFormat, type TimeFormat } from '../../model';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { PriorityDot } from '../../kit/priority-dot';
import './notification-center.css';

export interface NotificationFocusViewProps {
  title: string;
  test: boolean;
  tasks: readonly ReadyWorkspace['tasks'][number][];
  reminderEntries: readonly ReadyWorkspace['reminderEntries'][number][];
  reminderOccurrences: readonly { reminderEntryId: string; dueDate: string }[];
  unavailable: boolean;
  timezone: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
  notice: string;
  onClose: () => void;
  onOpenTask: (id: string) => void;
  onViewAll: () => void;
  onOpenReminder: (id: string) => void;
  onViewReminders: () => void;
}

export function NotificationFocusView({
  title,
  test,
  tasks,
  reminderEntries,
  reminderOccurrences,
  unavailable,
  timezone,
  dateFormat,
  timeFormat,
  notice,
  onClose,
  onOpenTask,
  onViewAll,
  onOpenReminder,
  onViewReminders,
}: NotificationFocusViewProps) {
  const { t } = useLanguage();
  const show = (value: Parameters<typeof formatDateTime>[0]) =>
    formatDateTime(value, timezone, dateFormat, timeFormat);

  if (test) {
    return (
      <ModalDialog
        isOpen
        onClose={onClose}
        title={title}
        icon={<Bell size={20} />}
        size="sm"
        className="notification-focus-view"
        actions={
          <button type="button" className="primary-button" onClick={onClose}>
            {t('common.done', 'Done')}
          </button>
        }
      >
        <p>
          {t(
            'notifications.desktopTestOpened',
            'Your notifications are working. Talvor opened successfully.',
          )}
        </p>
      </ModalDialog>
    );
  }

  const nothing = tasks.length === 0 && reminderEntries.length === 0;
  return (
    <ModalDialog
      isOpen
      onClose={onClose}
      title={title}
      icon={<Bell size={20} />}
      size="md"
      className="notification-focus-view"
      actions={
        <>
          <button type="button" className="secondary-button" onClick={onClose}>
            {t('common.close', 'Close')}
          </button>
          {reminderEntries.length > 0 ? (
            <button type="button" className="primary-button" onClick={onViewReminders}>
              {t('reminderEntries.viewAll', 'View all reminders')}
            </button>
          ) : null}
          {tasks.length > 0 || reminderEntries.length === 0 ? (
            <button type="button" className="primary-button" onClick={onViewAll}>
              {t('notifications.viewAllTasks', 'View all tasks')}
            </button>
          ) : null}
        </>
      }
    >
      {notice ? (
        <p className="notification-focus-notice" role="alert">
          {notice}
        </p>
      ) : null}
      {tasks.length > 0 ? (
        <>
          <p className="notification-focus-count">
            {byCount(
              tasks.length,
              t('notifications.tasksInReminderOne', '{n} task in this reminder'),
              t('notifications.tasksInReminder', '{n} tasks in this reminder'),
            ).replace('{n}', String(tasks.length))}
          </p>
          <ul className="notification-focus-list">
            {tasks.map((task) => (
              <li key={task.id}>
                <button
                  type="button"
                  className="notification-focus-item"
                  onClick={() => onOpenTask(task.id)}
                >
                  <PriorityDot priority={task.priority} />
                  <span className="notification-focus-title">{task.title}</span>
                  <span className="notification-focus-due">
                    {task.status === 'completed'
                      ? t('common.completed', 'Completed')
                      : task.due
                        ? show(task.due)
                        : t('tasks.noDueDate', 'No due date')}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </>
      ) : null}
      {reminderEntries.length > 0 ? (
        <ul className="notification-focus-list">
          {reminderEntries.map((entry) => {
            const occurrence = reminderOccurrences.find(
              (candidate) => candidate.reminderEntryId === entry.id,
            );
            return (
              <li key={entry.id}>
                <button
                  type="button"
                  className="notification-focus-item"
                  onClick={() => onOpenReminder(entry.id)}
                >
                  <CalendarClock aria-hidden="true" size={16} className="notification-kind-icon" />
                  <span className="notification-focus-title">{entry.title}</span>
                  {occurrence ? (
                    <span className="notification-focus-due">{show(occurrence.dueDate)}</span>
                  ) : null}
                </button>
              </li>
            );
          })}
        </ul>
      ) : null}
      {unavailable || nothing ? (
        <p className="notification-focus-unavailable">
          {t(
            'notifications.someItemsUnavailable',
            'Some items are no longer available. They may have been completed, deleted or archived.',
          )}
        </p>
      ) : null}
    </ModalDialog>
  );
}
