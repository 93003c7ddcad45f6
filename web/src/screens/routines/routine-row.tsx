// The line of one routine on the routines screen: status, frequency, time, reminder, backlog
// limit and next date, with its menu of actions.
import { Bell, CalendarPlus, Pencil, Repeat, Star, Trash2 } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { ActionsMenu, closeOpenMenus, type MenuAction } from '../../kit/actions-menu';
import { ActiveToggle } from '../../kit/kit-pieces';
import { PriorityDot } from '../../kit/priority-dot';
import { formatTimeText } from '../../kit/time-field';
import {
  formatDateTime,
  routineScheduledTime,
  type DateFormat,
  type TimeFormat,
  type Priority,
  type RoutineEntity,
  type RoutineFrequency,
} from '../../model';
import { PriorityField } from '../../content/task-form/task-priority';
import { isRowActivation } from '../tasks/task-row';
import { ROUTINE_BACKLOG_LIMIT, shortReminderOffset } from './routine-schedule';
import { fill } from './routine-text';

export function useFrequencyName(): (frequency: RoutineFrequency) => string {
  const { t } = useLanguage();
  return (frequency) => {
    if (frequency === 'daily') return t('routines.daily', 'Daily');
    if (frequency === 'weekly') return t('routines.weekly', 'Weekly');
    if (frequency === 'monthly') return t('routines.monthly', 'Monthly');
    return t('routines.custom', 'Custom');
  };
}

export interface RoutineRowHandlers {
  open(routine: RoutineEntity): void;
  createToday(routine: RoutineEntity): void;
  toggleStar(routine: RoutineEntity): void;
  edit(routine: RoutineEntity): void;
  remove(routine: RoutineEntity): void;
  setActive(routine: RoutineEntity, active: boolean): void;
  setPriority(routine: RoutineEntity, priority: Priority): void;
}

export interface RoutineRowProps {
  routine: RoutineEntity;
  openTasks: number;
  /** The next occurrence, or null. */
  next: string | null;
  /** The list's name, shown when the rows are grouped by frequency. */
  listName?: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
  busy: boolean;
  handlers: RoutineRowHandlers;
}

export function RoutineRow({
  routine,
  openTasks,
  next,
  listName,
  dateFormat,
  timeFormat,
  busy,
  handlers,
}: RoutineRowProps) {
  const { t } = useLanguage();
  const frequencyName = useFrequencyName();
  const time = routineScheduledTime(routine.cron);
  const remindsAtDue = routine.remindAtDue !== false;
  const full = openTasks >= ROUTINE_BACKLOG_LIMIT;
  const actions: MenuAction[] = [
    {
      key: 'today',
      icon: <CalendarPlus aria-hidden="true" size={16} />,
      label: t('routines.generateToday', 'Create task for today'),
      onClick: () => handlers.createToday(routine),
    },
    {
      key: 'star',
      label: routine.starred
        ? t('notes.unstar', 'Remove star')
        : t('reminderEntries.star', 'Add star'),
      pressed: routine.starred,
      onClick: () => handlers.toggleStar(routine),
    },
    {
      key: 'edit',
      icon: <Pencil aria-hidden="true" size={16} />,
      label: t('routines.editRoutine', 'Edit routine'),
      onClick: () => handlers.edit(routine),
    },
    {
      key: 'delete',
      icon: <Trash2 aria-hidden="true" size={16} />,
      label: t('routines.deleteRoutine', 'Delete routine'),
      destructive: true,
      onClick: () => handlers.remove(routine),
    },
  ];

  return (
    <li
      className={routine.paused ? 'routine-row is-paused' : 'routine-row'}
      data-routine-id={routine.id}
      onClick={(event) => {
        if (!busy && isRowActivation(event)) handlers.open(routine);
      }}
    >
      <Repeat
        aria-hidden="true"
        size={16}
        className={routine.paused ? 'routine-row-icon is-muted' : 'routine-row-icon'}
      />
      <div className="routine-row-body">
        <button type="button" className="routine-row-title" onClick={() => handlers.open(routine)}>
          {routine.starred ? (
            <Star
              size={14}
              className="routine-row-star"
              fill="currentColor"
              aria-label={t('routines.starredRoutine', 'Starred routine')}
            />
          ) : null}
          {routine.priority !== 'none' ? <PriorityDot priority={routine.priority} /> : null}
          <span className="routine-row-name">{routine.title}</span>
        </button>
        <div className="routine-row-meta">
          <span className={routine.paused ? 'routine-chip is-inactive' : 'routine-chip is-active'}>
            {routine.paused
              ? t('reminderEntries.inactive', 'Inactive')
              : t('common.active', 'Active')}
          </span>
          <span className="routine-row-frequency">{frequencyName(routine.frequency)}</span>
          {time !== null ? (
            <span className="routine-row-time">
              {formatTimeText(time, timeFormat)}
              {remindsAtDue && routine.windowMinutes === 0 ? (
                <span className="routine-row-bell">
                  <Bell aria-hidden="true" size={12} />
                  <span className="sr-only">
                    {t('routines.atScheduledTime', 'At the scheduled time')}
                  </span>
                </span>
              ) : null}
            </span>
          ) : null}
          {full ? (
            <span
              className="routine-chip is-limit"
              title={t(
                'routines.limitReachedHint',
                'The limit of 7 uncompleted tasks is reached: new tasks are no longer created automatically.',
              )}
            >
              {fill(t('routines.limitChip', 'Limit ({{count}}/7 open)'), { count: openTasks })}
            </span>
          ) : null}
          {listName !== undefined ? <span className="routine-row-list">{listName}</span> : null}
          {next !== null ? (
            <span className="routine-row-next">
              <span className="sr-only">{`${t('routines.upcoming', 'Upcoming')}: `}</span>
              {formatDateTime(next, 'UTC', dateFormat)}
            </span>
          ) : null}
          {remindsAtDue && time !== null && routine.windowMinutes > 0 ? (
            <span className="routine-row-reminder">
              {fill(t('routines.reminderBeforeShort', '{{offset}} before'), {
                offset: shortReminderOffset(routine.windowMinutes),
              })}
            </span>
          ) : null}
        </div>
      </div>
      <ActionsMenu
        label={fill(t('routines.moreActions', 'More actions for {{title}}'), {
          title: routine.title,
        })}
        disabled={busy}
        actions={actions}
      >
        <div className="routine-menu-active">
          <ActiveToggle
            value={!routine.paused}
            label={`${t('common.active', 'Active')}: ${routine.title}`}
            showIcon={false}
            busy={busy}
            onChange={(active) => {
              closeOpenMenus();
              handlers.setActive(routine, active);
            }}
          />
        </div>
        <PriorityField
          compact
          name={`routine-priority-${routine.id}`}
          legend={t('common.priority', 'Priority')}
          value={routine.priority}
          disabled={busy}
          onChange={(priority) => handlers.setPriority(routine, priority)}
        />
      </ActionsMenu>
    </li>
  );
}
