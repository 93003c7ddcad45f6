// The read-only panel of one task: its properties, reminders and subtasks, a star and an edit button.
import { CheckSquare } from 'lucide-react';
import { EntityDetails } from '../../content/entity-details';
import { useLanguage } from '../../i18n/language';
import { EntityDetailProperty } from '../../kit/kit-pieces';
import {
  completionTiming,
  dueInText,
  isOverdue,
  overdueText,
  reminderOffsetLabel,
  subtasksOf,
  taskReminderItem,
  type CompletionTiming,
  type DueValue,
  type TagEntity,
  type TaskEntity,
} from '../../model';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { PriorityDot, usePriorityLabel } from '../../content/task-form/task-priority';
import './task-details-view.css';

export interface TaskDetailsViewProps {
  task: TaskEntity;
  workspace: Pick<ReadyWorkspace, 'tasks' | 'lists' | 'tags' | 'reminders' | 'routines'>;
  /** Shows a date or an instant in the account's zone and the user's date and time formats. */
  formatDate: (value: DueValue | string) => string;
  now: string | number;
  timezone: string;
  onClose: () => void;
  onEdit?: () => void;
  onStarChange?: (starred: boolean) => Promise<unknown> | unknown;
}

export function TaskDetailsView({
  task,
  workspace,
  formatDate,
  now,
  timezone,
  onClose,
  onEdit,
  onStarChange,
}: TaskDetailsViewProps) {
  const { t } = useLanguage();
  const priorityLabel = usePriorityLabel();

  const timingText = (timing: CompletionTiming) => {
    if (timing.kind === 'onTime') return t('tasks.timing.onTime', 'On time');
    const count = timing.amount === 0 ? '<1' : String(timing.amount);
    const duration =
      timing.unit === 'day'
        ? t('tasks.timing.day', '{{count}}d')
        : timing.unit === 'hour'
          ? t('tasks.timing.hour', '{{count}}h')
          : t('tasks.timing.minute', '{{count}}m');
    const template =
      timing.kind === 'late'
        ? t('tasks.timing.late', '{{duration}} late')
        : t('tasks.timing.early', '{{duration}} early');
    return template.replace('{{duration}}', duration.replace('{{count}}', count));
  };

  const list = task.listId === null ? null : workspace.lists.find((l) => l.id === task.listId);
  const listText =
    list === null || list === undefined
      ? t('tasks.myTasks', 'My tasks')
      : list.archivedAt !== null
        ? `${list.name} (${t('common.archived', 'Archived')})`
        : list.name;

  const tagsById = new Map(workspace.tags.map((tag) => [tag.id, tag]));
  const tags = task.tagIds
    .map((id) => tagsById.get(id))
    .filter((tag): tag is TagEntity => tag !== undefined && tag.deletedAt === null);
  const routine =
    task.routineId === null ? undefined : workspace.routines.find((r) => r.id === task.routineId);
  const parent =
    task.parentTaskId === null
      ? undefined
      : workspace.tasks.find((candidate) => candidate.id === task.parentTaskId);
  const reminders = workspace.reminders.filter(
    (reminder) =>
      reminder.triggerKind !== 'list_daily' &&
      reminder.taskId === task.id &&
      reminder.deletedAt === null,
  );
  const subtasks = subtasksOf(workspace.tasks, task.id);
  const completed = task.status === 'completed';
  const timing = completed ? completionTiming(task.due, task.completedAt, timezone) : null;

  return (
    <EntityDetails
      title={t('tasks.taskDetails', 'Task details')}
      icon={<CheckSquare size={18} />}
      name={task.title}
      starred={task.starred}
      onStarChange={onStarChange}
      description={task.description}
      onClose={onClose}
      onEdit={onEdit}
      editLabel={t('tasks.editTask', 'Edit task')}
      className="task-details-view"
    >
      <dl className="task-details-properties">
        <EntityDetailProperty label={t('tasks.list', 'List')}>{listText}</EntityDetailProperty>
        {task.priority !== 'none' ? (
          <EntityDetailProperty label={t('common.priority', 'Priority')}>
            <span className="task-details-priority">
              <PriorityDot priority={task.priority} />
              {priorityLabel(task.priority)}
            </span>
          </EntityDetailProperty>
        ) : null}
        {task.due !== null ? (
          <EntityDetailProperty label={t('tasks.deadline', 'Deadline')}>
            <span>{formatDate(task.due)}</span>
            {!completed ? (
              isOverdue(task.due, now, timezone) ? (
                <span className="task-details-note is-warning">
                  {overdueText(task.due, now, timezone)}
                </span>
              ) : (
                <span className="task-details-note">{dueInText(task.due, now, timezone)}</span>
              )
            ) : null}
          </EntityDetailProperty>
        ) : null}
        <EntityDetailProperty label={t('common.status', 'Status')}>
          {completed ? (
            <>
              <span className="task-details-badge is-completed">
                {t('common.completed', 'Completed')}
              </span>
              {timing ? (
                <span
                  className={`task-details-badge task-timing-badge${timing.kind === 'late' ? ' is-warning' : ''}`}
                >
                  {timingText(timing)}
                </span>
              ) : null}
              {task.completedAt !== null ? (
                <span className="task-details-note">{formatDate(task.completedAt)}</span>
              ) : null}
            </>
          ) : (
            <span className="task-details-badge">{t('common.open', 'Open')}</span>
          )}
        </EntityDetailProperty>
        {tags.length > 0 ? (
          <EntityDetailProperty label={t('notes.tags', 'Tags')}>
            <span className="task-details-tags">
              {tags.map((tag) => (
                <span key={tag.id} className="tag-chip" title={tag.name}>
                  <span className="tag-chip-name">{tag.name}</span>
                </span>
              ))}
            </span>
          </EntityDetailProperty>
        ) : null}
        {routine ? (
          <EntityDetailProperty label={t('nav.routines', 'Routines')}>
            {routine.title}
          </EntityDetailProperty>
        ) : null}
        {parent ? (
          <EntityDetailProperty label={t('tasks.subtaskOf', 'Subtask of')}>
            {parent.title}
          </EntityDetailProperty>
        ) : null}
        {task.scheduled !== null ? (
          <EntityDetailProperty label={t('tasks.workOn', 'Work on')}>
            {formatDate(task.scheduled)}
          </EntityDetailProperty>
        ) : null}
        {reminders.length > 0 ? (
          <EntityDetailProperty label={t('tasks.reminders', 'Reminders')}>
            <ul className="task-details-reminders">
              {reminders.map((reminder) => {
                const when =
                  reminder.triggerKind === 'absolute' && reminder.fixedTriggerAt !== null
                    ? formatDate(reminder.fixedTriggerAt)
                    : reminder.offsetMinutes === 0 || reminder.offsetMinutes === null
                      ? t('tasks.atDeadline', 'At the deadline')
                      : reminderOffsetLabel(reminder.offsetMinutes);
                const paused = taskReminderItem(reminder, workspace) === null;
                return (
                  <li key={reminder.id}>
                    {paused ? `${when} (${t('common.paused', 'Paused')})` : when}
                  </li>
                );
              })}
            </ul>
          </EntityDetailProperty>
        ) : null}
      </dl>
      {subtasks.length > 0 ? (
        <section className="task-details-subtasks">
          <h3>{t('tasks.subtasks', 'Subtasks')}</h3>
          <ul>
            {subtasks.map((subtask) => (
              <li key={subtask.id}>
                <bdi>{subtask.title}</bdi>
                {` - ${
                  subtask.status === 'completed'
                    ? t('common.completed', 'Completed')
                    : t('common.open', 'Open')
                }`}
              </li>
            ))}
          </ul>
        </section>
      ) : null}
    </EntityDetails>
  );
}
