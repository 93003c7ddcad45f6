// The line of one task as the board, the week and the dashboard show it, the summary tile, and the
// radio group that the card menus use for their choices.
import { ArrowRight, GitBranch, Pencil, Repeat, Star, Trash2 } from 'lucide-react';
import { memo, useState, type MouseEvent, type ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { ActionsMenu, closeOpenMenus, type MenuAction } from '../../kit/actions-menu';
import {
  dueInText,
  formatDateTime,
  isOverdue,
  overdueText,
  type DateFormat,
  type Priority,
  type TaskEntity,
  type TimeFormat,
} from '../../model';
import { PriorityDot, PriorityField, priorityWord } from '../../content/task-form/task-priority';
import './task-row.css';

const NOT_ROW_TARGETS =
  'button, a, input, select, textarea, label, summary, [role="button"], [role="menu"], [popover]';

/**
 * Whether a click on a row's body means "open this task": not cancelled, not on a control or
 * inside a popover, and not the end of a text selection.
 */
export function isRowActivation(event: Pick<MouseEvent, 'defaultPrevented' | 'target'>): boolean {
  if (event.defaultPrevented) return false;
  const target = event.target;
  if (!(target instanceof Element) || target.closest(NOT_ROW_TARGETS)) return false;
  const selection = typeof window.getSelection === 'function' ? window.getSelection() : null;
  return !selection || selection.isCollapsed || selection.toString() === '';
}

export interface TaskRowSelection {
  checked: boolean;
  onChange(checked: boolean): void;
}

export interface TaskRowProps {
  task: TaskEntity;
  timezone: string;
  now?: string | number;
  userDateFormat?: DateFormat;
  userTimeFormat?: TimeFormat;
  disabled?: boolean;
  selection?: TaskRowSelection;
  onToggleComplete?(task: TaskEntity): void;
  onSelectTask?(id: string): void;
  onToggleStar?(task: TaskEntity): void;
  onEditTask?(task: TaskEntity): void;
  onDeleteTask?(task: TaskEntity): void;
  onAddSubtask?(task: TaskEntity): void;
  onTogglePriority?(task: TaskEntity, priority: Priority): void;
  showActionsMenu?: boolean;
  showPlanned?: boolean;
  className?: string;
}

function TaskTimeLine({
  task,
  now,
  timezone,
  show,
  showPlanned,
  onSelect,
}: {
  task: TaskEntity;
  now: string | number;
  timezone: string;
  show: (value: NonNullable<TaskEntity['due']> | string) => string;
  showPlanned: boolean;
  onSelect?: () => void;
}) {
  const { t } = useLanguage();
  if (task.completedAt !== null) {
    return (
      <span className="task-row-time">{`${t('common.completed', 'Completed')} ${show(task.completedAt)}`}</span>
    );
  }
  if (task.due !== null && !showPlanned) {
    const deadline = show(task.due);
    if (task.status !== 'open') return <span className="task-row-time">{`Due ${deadline}`}</span>;
    const overdue = isOverdue(task.due, now, timezone);
    const text = overdue
      ? overdueText(task.due, now, timezone)
      : dueInText(task.due, now, timezone);
    return (
      <button
        type="button"
        className={overdue ? 'task-row-deadline overdue' : 'task-row-deadline'}
        aria-label={`${text}. Show deadline for ${task.title}`}
        title={`Deadline: ${deadline}`}
        onClick={onSelect}
      >
        {text}
      </button>
    );
  }
  if (task.scheduled !== null) {
    return (
      <span className="task-row-time">{`${t('tasks.workOn', 'Work on')} ${show(task.scheduled)}`}</span>
    );
  }
  return null;
}

function TaskRowView({
  task,
  timezone,
  now,
  userDateFormat,
  userTimeFormat,
  disabled = false,
  selection,
  onToggleComplete,
  onSelectTask,
  onToggleStar,
  onEditTask,
  onDeleteTask,
  onAddSubtask,
  onTogglePriority,
  showActionsMenu = false,
  showPlanned = false,
  className,
}: TaskRowProps) {
  const { t } = useLanguage();
  const completed = task.status === 'completed';
  const [shownAt] = useState(() => Date.now());
  const instant = now ?? shownAt;
  const show = (value: NonNullable<TaskEntity['due']> | string) =>
    formatDateTime(value, timezone, userDateFormat, userTimeFormat);
  const select = onSelectTask ? () => onSelectTask(task.id) : undefined;
  const classes = ['task-row', completed ? 'task-completed' : null, className]
    .filter(Boolean)
    .join(' ');

  const actions: MenuAction[] = [];
  if (showActionsMenu) {
    if (onAddSubtask) {
      actions.push({
        key: 'subtask',
        icon: <GitBranch aria-hidden="true" size={16} />,
        label: t('tasks.addSubtask', 'Add subtask'),
        disabled: task.status !== 'open',
        onClick: () => onAddSubtask(task),
      });
    }
    if (onToggleStar) {
      actions.push({
        key: 'star',
        label: task.starred
          ? t('tasks.unstarTask', 'Unstar task')
          : t('tasks.starTask', 'Star task'),
        pressed: task.starred,
        onClick: () => onToggleStar(task),
      });
    }
    if (onEditTask) {
      actions.push({
        key: 'edit',
        icon: <Pencil aria-hidden="true" size={16} />,
        label: t('tasks.editTask', 'Edit task'),
        onClick: () => onEditTask(task),
      });
    }
    if (onDeleteTask) {
      actions.push({
        key: 'delete',
        icon: <Trash2 aria-hidden="true" size={16} />,
        label: t('tasks.deleteTask', 'Delete task'),
        destructive: true,
        onClick: () => onDeleteTask(task),
      });
    }
  }

  return (
    <li
      className={classes}
      data-selectable={!disabled}
      data-task-id={task.id}
      onClick={(event) => {
        if (!disabled && select && isRowActivation(event)) select();
      }}
    >
      {selection ? (
        <input
          type="checkbox"
          className="task-row-select"
          aria-label={`${t('tasks.selectForDeletion', 'Select for deletion')}: ${task.title}`}
          checked={selection.checked}
          disabled={disabled}
          onChange={(event) => selection.onChange(event.target.checked)}
        />
      ) : null}
      <input
        type="checkbox"
        className="task-row-complete"
        aria-label={`Complete ${task.title}`}
        checked={completed}
        disabled={disabled}
        onChange={() => onToggleComplete?.(task)}
      />
      <div className="task-row-main">
        <button
          type="button"
          className="task-row-title"
          title={task.title}
          aria-description={`${priorityWord(task.priority)} priority`}
          onClick={select}
        >
          {task.priority !== 'none' ? <PriorityDot priority={task.priority} /> : null}
          {task.parentTaskId !== null ? (
            <GitBranch className="task-row-mark" aria-hidden="true" size={13} />
          ) : null}
          {task.starred ? (
            <Star className="task-row-star-mark" aria-hidden="true" size={13} fill="currentColor" />
          ) : null}
          {task.routineId !== null ? (
            <span className="task-row-mark" title="From routine">
              <Repeat aria-hidden="true" size={13} />
            </span>
          ) : null}
          <span className="task-row-title-text">{task.title}</span>
        </button>
        <TaskTimeLine
          task={task}
          now={instant}
          timezone={timezone}
          show={show}
          showPlanned={showPlanned}
          onSelect={select}
        />
      </div>
      {onToggleStar && !showActionsMenu ? (
        <button
          type="button"
          className="task-row-star"
          aria-label={task.starred ? 'Unstar' : 'Star'}
          aria-pressed={task.starred}
          disabled={disabled}
          onClick={() => onToggleStar(task)}
        >
          <Star aria-hidden="true" size={15} fill={task.starred ? 'currentColor' : 'none'} />
        </button>
      ) : null}
      {showActionsMenu ? (
        <ActionsMenu
          label={`More actions for ${task.title}`}
          actions={actions}
          disabled={disabled}
          footer={
            onTogglePriority ? (
              <PriorityField
                className="task-priority task-row-priority"
                compact
                name={`priority-${task.id}`}
                legend={t('common.priority', 'Priority')}
                value={task.priority}
                disabled={disabled}
                onChange={(priority) => {
                  closeOpenMenus();
                  onTogglePriority(task, priority);
                }}
              />
            ) : null
          }
        />
      ) : null}
    </li>
  );
}

/** One task; rows whose inputs did not change are not drawn again. */
export const TaskRow = memo(TaskRowView);

export interface StatCardProps {
  icon: ReactNode;
  iconClassName?: string;
  actionLabel?: string;
  value: ReactNode;
  label: ReactNode;
  hint?: ReactNode;
  alert?: boolean;
  onClick?: () => void;
  title?: string;
  className?: string;
}

export function StatCard({
  icon,
  iconClassName,
  actionLabel,
  value,
  label,
  hint,
  alert = false,
  onClick,
  title,
  className,
}: StatCardProps) {
  const classes = ['stat-card', alert ? 'stat-card-alert' : null, className]
    .filter(Boolean)
    .join(' ');
  return (
    <button type="button" className={classes} title={title} onClick={onClick}>
      <span className="stat-card-header">
        <span className={['stat-card-icon', iconClassName].filter(Boolean).join(' ')}>{icon}</span>
        {actionLabel ? (
          <span className="stat-card-action">
            {actionLabel}
            <ArrowRight aria-hidden="true" size={14} />
          </span>
        ) : null}
      </span>
      <strong className="stat-card-value">{value}</strong>
      <span className="stat-card-label">{label}</span>
      {hint ? <span className="stat-card-hint">{hint}</span> : null}
    </button>
  );
}

export interface MenuChoiceGroupProps<T extends string> {
  label: ReactNode;
  icon?: ReactNode;
  name: string;
  value: T;
  options: readonly { value: T; label: ReactNode }[];
  onChange(value: T): void;
  disabled?: boolean;
}

export function MenuChoiceGroup<T extends string>({
  label,
  icon,
  name,
  value,
  options,
  onChange,
  disabled = false,
}: MenuChoiceGroupProps<T>) {
  return (
    <fieldset className="menu-choice-group" disabled={disabled}>
      <legend>
        {icon}
        {label}
      </legend>
      {options.map((option) => (
        <label key={option.value} className="menu-choice">
          <input
            type="radio"
            name={name}
            value={option.value}
            checked={value === option.value}
            onChange={() => onChange(option.value)}
          />
          <span>{option.label}</span>
        </label>
      ))}
    </fieldset>
  );
}
