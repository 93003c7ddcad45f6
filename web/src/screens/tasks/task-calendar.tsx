// The calendar layout of the tasks screen: a month as a six-week grid of task counts, the
// undated-tasks footer, and the dialog that lists one day's tasks by list.
import { Bell, CalendarDays, ChevronLeft, ChevronRight, Plus } from 'lucide-react';
import { Fragment, useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { DateField } from '../../kit/date-field';
import { EmptyState } from '../../kit/kit-pieces';
import { DialogHeader } from '../../kit/modal-dialog';
import { NativeDialog } from '../../kit/native-dialog';
import { type ArchiveFilter, type ListEntity, type TaskEntity } from '../../model';
import { MY_TASKS_CARD_ID, boardCards, type BoardCard } from './task-board';
import {
  FIRST_DATE,
  FIRST_MONTH,
  LAST_DATE,
  LAST_MONTH,
  enteredDate,
  longDateLabel,
  monthGridDays,
  monthLabel,
  monthOf,
  parseMonth,
  shiftMonth,
  tasksByDay,
  undatedCount,
} from './task-calendar-dates';
import { PriorityDot } from '../../content/task-form/task-priority';
import './task-calendar.css';
import '../../kit/list-card.css';

const WEEKDAY_HEADINGS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

export interface TaskCalendarProps {
  /** The screen's task set, in its order. */
  tasks: readonly TaskEntity[];
  includeCompleted?: boolean;
  /** The month shown, "YYYY-MM". */
  month: string;
  onMonthChange(month: string): void;
  today: string;
  timezone: string;
  onDayClick(day: string): void;
}

export function TaskCalendar({
  tasks,
  includeCompleted = false,
  month: wanted,
  onMonthChange,
  today,
  timezone,
  onDayClick,
}: TaskCalendarProps) {
  // A month outside years 1 to 9999 (or not a month at all) shows today's.
  const month = parseMonth(wanted) ? wanted : monthOf(today);
  const title = monthLabel(month);
  const days = useMemo(() => monthGridDays(month), [month]);
  const placed = useMemo(
    () => tasksByDay(tasks, timezone, includeCompleted, today),
    [tasks, timezone, includeCompleted, today],
  );
  const weeks = Array.from({ length: 6 }, (_, row) => days.slice(row * 7, row * 7 + 7));

  return (
    <section className="task-calendar" aria-label="Task calendar">
      <header className="calendar-header">
        <h2 className="calendar-title" aria-live="polite">
          {title}
        </h2>
        <CalendarControls
          month={month}
          today={today}
          onMonthChange={onMonthChange}
          onDayClick={onDayClick}
        />
      </header>
      <table className="calendar-grid" aria-label={title}>
        <thead>
          <tr>
            {WEEKDAY_HEADINGS.map((name) => (
              <th key={name} scope="col">
                {name}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {weeks.map((week, row) => (
            <tr key={row}>
              {week.map((day, column) =>
                day === null ? (
                  <td key={`none-${column}`} className="calendar-none" />
                ) : (
                  <td key={day}>
                    <CalendarDay
                      day={day}
                      tasks={placed.get(day) ?? NO_TASKS}
                      outside={monthOf(day) !== month}
                      isToday={day === today}
                      onClick={onDayClick}
                    />
                  </td>
                ),
              )}
            </tr>
          ))}
        </tbody>
      </table>
      <UndatedTasksFooter tasks={tasks} />
    </section>
  );
}

const NO_TASKS: TaskEntity[] = [];

function CalendarControls({
  month,
  today,
  onMonthChange,
  onDayClick,
}: {
  month: string;
  today: string;
  onMonthChange(month: string): void;
  onDayClick(day: string): void;
}) {
  const [entry, setEntry] = useState(today);
  const goToId = useId();
  const latest = useRef({ month, onMonthChange });
  useEffect(() => {
    latest.current = { month, onMonthChange };
  });

  const entered = enteredDate(entry);
  return (
    <div className="calendar-controls">
      <div className="calendar-go-to">
        <label htmlFor={goToId}>Go to date</label>
        <DateField
          id={goToId}
          min={FIRST_DATE}
          max={LAST_DATE}
          value={entry}
          onChange={(date) => {
            setEntry(date);
            commitEntry(date, latest.current);
          }}
        />
      </div>
      <button
        type="button"
        className="secondary-button"
        disabled={entry === ''}
        onClick={() => {
          if (entered === null) return;
          commitEntry(entered, latest.current);
          onDayClick(entered);
        }}
      >
        Open day
      </button>
      <button
        type="button"
        className="secondary-button"
        onClick={() => {
          if (monthOf(today) !== month) onMonthChange(monthOf(today));
        }}
      >
        This month
      </button>
      <button
        type="button"
        className="icon-button"
        aria-label="Previous month"
        title="Previous month"
        disabled={month === FIRST_MONTH}
        onClick={() => onMonthChange(shiftMonth(month, -1))}
      >
        <ChevronLeft aria-hidden="true" size={18} />
      </button>
      <button
        type="button"
        className="icon-button"
        aria-label="Next month"
        title="Next month"
        disabled={month === LAST_MONTH}
        onClick={() => onMonthChange(shiftMonth(month, 1))}
      >
        <ChevronRight aria-hidden="true" size={18} />
      </button>
    </div>
  );
}

function commitEntry(
  text: string,
  { month, onMonthChange }: { month: string; onMonthChange(month: string): void },
) {
  const date = enteredDate(text);
  if (date !== null && monthOf(date) !== month) onMonthChange(monthOf(date));
}

function CalendarDay({
  day,
  tasks,
  outside,
  isToday,
  onClick,
}: {
  day: string;
  tasks: readonly TaskEntity[];
  outside: boolean;
  isToday: boolean;
  onClick(day: string): void;
}) {
  const count = tasks.length;
  const classes = ['calendar-day', outside && 'calendar-outside', isToday && 'calendar-today']
    .filter(Boolean)
    .join(' ');
  return (
    <button
      type="button"
      className={classes}
      aria-current={isToday ? 'date' : undefined}
      aria-label={`${longDateLabel(day)}, ${count} ${count === 1 ? 'task' : 'tasks'}`}
      onClick={() => onClick(day)}
    >
      <span className="calendar-day-top">
        <span className="calendar-day-number">{Number(day.slice(8, 10))}</span>
        {count > 0 ? <span className="calendar-day-count">{count}</span> : null}
      </span>
      {count > 0 ? (
        <span className="calendar-day-tasks" aria-hidden="true">
          {tasks.slice(0, 2).map((task) => (
            <span
              key={task.id}
              className={
                task.status === 'completed'
                  ? 'calendar-task calendar-task-completed'
                  : 'calendar-task'
              }
            >
              {task.priority === 'none' ? null : <PriorityDot priority={task.priority} />}
              <span className="calendar-task-title">{task.title}</span>
            </span>
          ))}
          {count > 2 ? <span className="calendar-more">{`+${count - 2} more`}</span> : null}
        </span>
      ) : null}
    </button>
  );
}

/** The caption under the calendar counting the tasks it cannot place. */
export function UndatedTasksFooter({ tasks }: { tasks: readonly TaskEntity[] }) {
  const count = useMemo(() => undatedCount(tasks), [tasks]);
  if (count === 0) return null;
  return (
    <p className="calendar-undated">
      {`${count} undated ${count === 1 ? 'task remains' : 'tasks remain'} in All tasks.`}
    </p>
  );
}

export interface CalendarDayDialogProps {
  /** The selected day; the dialog is open exactly while it is set (in the calendar layout). */
  day: string | null;
  /** The screen's task set, in its order. */
  tasks: readonly TaskEntity[];
  lists: readonly ListEntity[];
  listFilter: ArchiveFilter;
  hiddenListIds: readonly string[];
  timezone: string;
  today: string;
  sorted(tasks: TaskEntity[], cardId: string): TaskEntity[];
  renderTask(task: TaskEntity, day: string): ReactNode;
  renderCompleted(tasks: TaskEntity[], cardId: string, day: string): ReactNode;
  busy: boolean;
  /** The controller can create tasks. */
  canCreate: boolean;
  /** The controller can run commands (list reminders). */
  canCommand: boolean;
  /** The toolbar's "Create task": busy, no `create`, or no shown card unarchived. */
  createDisabled: boolean;
  /** The screen's error, shown here instead of above the layout while the dialog is open. */
  error: string;
  /** Opens the editor for a new task on the day; in a list when `listId` is given. */
  onCreateTask(day: string, listId?: string | null): void;
  listReminderEnabled(listId: string | null): boolean;
  onListReminder(list: { id: string | null; name: string }): void;
  onClose(): void;
}

export function CalendarDayDialog({
  day,
  tasks,
  lists,
  listFilter,
  hiddenListIds,
  timezone,
  today,
  sorted,
  renderTask,
  renderCompleted,
  busy,
  canCreate,
  canCommand,
  createDisabled,
  error,
  onCreateTask,
  listReminderEnabled,
  onListReminder,
  onClose,
}: CalendarDayDialogProps) {
  const { t } = useLanguage();
  const dayTasks = useMemo(
    () => (day === null ? NO_TASKS : (tasksByDay(tasks, timezone, true, today).get(day) ?? [])),
    [day, tasks, timezone, today],
  );
  const cards = useMemo(() => {
    const { cards: shown, groups } = boardCards(lists, dayTasks, listFilter, hiddenListIds, []);
    return shown
      .map((card) => ({ card, tasks: groups.get(card.id) ?? NO_TASKS }))
      .filter((entry) => entry.tasks.length > 0);
  }, [lists, dayTasks, listFilter, hiddenListIds]);
  const openCount = dayTasks.filter((task) => task.status === 'open').length;
  const completedCount = dayTasks.length - openCount;

  return (
    <NativeDialog
      isOpen={day !== null}
      modal
      className="task-dialog calendar-tasks-dialog"
      aria-label="Tasks for selected day"
      onRequestClose={onClose}
    >
      <div className="calendar-tasks-surface">
        <DialogHeader
          title={day === null ? 'Tasks for this day' : longDateLabel(day)}
          icon={<CalendarDays size={18} />}
          onClose={onClose}
        />
        <div className="calendar-tasks-toolbar">
          <span>{`${openCount} to do · ${completedCount} completed`}</span>
          <button
            type="button"
            className="primary-button"
            disabled={createDisabled || day === null}
            onClick={() => day !== null && onCreateTask(day)}
          >
            <Plus aria-hidden="true" size={16} />
            {t('tasks.createTask', 'Create task')}
          </button>
        </div>
        {error ? (
          <p className="form-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="calendar-tasks-body talvor-scroll">
          {day !== null && cards.length > 0 ? (
            cards.map(({ card, tasks: cardTasks }) => (
              <DayCard
                key={card.id}
                day={day}
                card={card}
                tasks={cardTasks}
                name={card.id === MY_TASKS_CARD_ID ? t('tasks.myTasks', 'My tasks') : card.name}
                sorted={sorted}
                renderTask={renderTask}
                renderCompleted={renderCompleted}
                addDisabled={busy || !canCreate || card.archived}
                reminderDisabled={busy || !canCommand || card.archived}
                reminderEnabled={listReminderEnabled(card.listId)}
                onAdd={() => onCreateTask(day, card.listId)}
                onReminder={onListReminder}
              />
            ))
          ) : (
            <EmptyState
              icon={<CalendarDays size={28} />}
              title="A little room in your day"
              description="Add a task for this date or adjust your filters."
            />
          )}
        </div>
      </div>
    </NativeDialog>
  );
}

function DayCard({
  day,
  card,
  tasks,
  name,
  sorted,
  renderTask,
  renderCompleted,
  addDisabled,
  reminderDisabled,
  reminderEnabled,
  onAdd,
  onReminder,
}: {
  day: string;
  card: BoardCard;
  tasks: TaskEntity[];
  name: string;
  sorted(tasks: TaskEntity[], cardId: string): TaskEntity[];
  renderTask(task: TaskEntity, day: string): ReactNode;
  renderCompleted(tasks: TaskEntity[], cardId: string, day: string): ReactNode;
  addDisabled: boolean;
  reminderDisabled: boolean;
  reminderEnabled: boolean;
  onAdd(): void;
  onReminder(list: { id: string | null; name: string }): void;
}) {
  const { t } = useLanguage();
  const ordered = sorted(tasks, card.id);
  const open = ordered.filter((task) => task.status === 'open');
  const completed = ordered.filter((task) => task.status !== 'open');
  const addLabel = `Add task to ${name} on this day`;
  const reminderLabel = `Reminders for ${name} on this day`;
  return (
    <section
      className="list-card calendar-day-card"
      data-list-color={card.color ?? undefined}
      aria-label={`${name} day tasks`}
    >
      <header className="list-card-header">
        <h3 className="list-card-title">
          <span className="list-card-name">{name}</span>
          {card.archived ? (
            <span className="list-card-badge">{t('common.archived', 'Archived')}</span>
          ) : null}
        </h3>
        <div className="list-card-actions">
          <button
            type="button"
            className="icon-button list-card-add"
            aria-label={addLabel}
            title="Add task"
            disabled={addDisabled}
            onClick={onAdd}
          >
            <Plus aria-hidden="true" size={16} />
          </button>
          <button
            type="button"
            className={reminderEnabled ? 'icon-button reminder-enabled' : 'icon-button'}
            aria-label={reminderLabel}
            title="List reminder"
            disabled={reminderDisabled}
            onClick={() => onReminder({ id: card.listId, name })}
          >
            <Bell aria-hidden="true" size={16} />
          </button>
        </div>
      </header>
      <p className="calendar-day-card-count">{`To do (${open.length})`}</p>
      {open.length > 0 ? (
        <ul className="task-list">
          {open.map((task) => (
            <Fragment key={task.id}>{renderTask(task, day)}</Fragment>
          ))}
        </ul>
      ) : null}
      {completed.length > 0 ? renderCompleted(completed, card.id, day) : null}
    </section>
  );
}
