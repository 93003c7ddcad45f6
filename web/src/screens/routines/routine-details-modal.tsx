// The read-only panel of one routine: its list, schedule, reminder, backlog and active period,
// with the star, the Active switch and the way into the editor.
import { CalendarDays, Clock, Flag, Folder, ListChecks, Repeat, Bell } from 'lucide-react';
import { EntityDetails } from '../../content/entity-details';
import { useLanguage } from '../../i18n/language';
import { ActiveToggle, EntityDetailProperty } from '../../kit/kit-pieces';
import { PriorityDot, priorityWord } from '../../kit/priority-dot';
import { formatTimeText } from '../../kit/time-field';
import {
  formatDateTime,
  reminderOffsetLabel,
  routineScheduledTime,
  type DateFormat,
  type RoutineEntity,
} from '../../model';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { ROUTINE_BACKLOG_LIMIT, nextRoutineDate, routineToday } from './routine-schedule';
import { useFrequencyName } from './routine-row';
import './routines-content.css';

export interface RoutineDetailsModalProps {
  routine: RoutineEntity;
  workspace: Pick<ReadyWorkspace, 'lists' | 'timezone' | 'preferences'>;
  /** The account's zone, or the PC's. */
  zone: string;
  now: string | number;
  openTasks: number;
  busy?: boolean;
  onClose(): void;
  onEdit?(): void;
  onActiveChange?(active: boolean): void;
  onStarChange?(starred: boolean): Promise<unknown> | unknown;
}

export function RoutineDetailsModal({
  routine,
  workspace,
  zone,
  now,
  openTasks,
  busy = false,
  onClose,
  onEdit,
  onActiveChange,
  onStarChange,
}: RoutineDetailsModalProps) {
  const { t } = useLanguage();
  const frequencyName = useFrequencyName();
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const showDate = (date: string) => formatDateTime(date, zone, dateFormat);
  const list =
    routine.listId === null
      ? undefined
      : workspace.lists.find((item) => item.id === routine.listId && item.deletedAt === null);
  const time = routineScheduledTime(routine.cron);
  const next = nextRoutineDate(routine, routineToday(now, zone));
  const reminder =
    routine.remindAtDue === false || time === null
      ? t('tasks.noReminder', 'No reminder')
      : routine.windowMinutes > 0
        ? reminderOffsetLabel(routine.windowMinutes)
        : t('routines.atScheduledTime', 'At the scheduled time');
  const full = openTasks >= ROUTINE_BACKLOG_LIMIT;

  return (
    <EntityDetails
      title={t('routines.details', 'Routine details')}
      icon={<Repeat size={18} />}
      name={routine.title}
      starred={routine.starred}
      onStarChange={onStarChange}
      description={routine.description}
      onClose={onClose}
      onEdit={onEdit}
      editLabel={t('routines.editRoutine', 'Edit routine')}
      busy={busy}
      className="routine-details"
      bodyActions={
        onActiveChange ? (
          <ActiveToggle
            value={!routine.paused}
            label={t('common.active', 'Active')}
            busy={busy}
            onChange={onActiveChange}
          />
        ) : null
      }
    >
      <dl className="routine-details-properties">
        <EntityDetailProperty label={t('tasks.list', 'List')} icon={<Folder size={14} />}>
          {list ? list.name : t('tasks.myTasks', 'My tasks')}
        </EntityDetailProperty>
        {onActiveChange ? null : (
          <EntityDetailProperty label={t('common.status', 'Status')}>
            {routine.paused
              ? t('reminderEntries.inactive', 'Inactive')
              : t('common.active', 'Active')}
          </EntityDetailProperty>
        )}
        <EntityDetailProperty
          label={t('routines.frequency', 'Frequency')}
          icon={<Repeat size={14} />}
        >
          {frequencyName(routine.frequency)}
        </EntityDetailProperty>
        {time !== null ? (
          <EntityDetailProperty
            label={t('routines.scheduledTime', 'Scheduled time')}
            icon={<Clock size={14} />}
          >
            {formatTimeText(time, workspace.preferences?.timeFormat ?? '24h')}
          </EntityDetailProperty>
        ) : null}
        <EntityDetailProperty label={t('common.priority', 'Priority')} icon={<Flag size={14} />}>
          <span className="routine-details-priority">
            <PriorityDot priority={routine.priority} />
            {priorityWord(routine.priority)}
          </span>
        </EntityDetailProperty>
        {next !== null ? (
          <EntityDetailProperty
            label={t('routines.upcoming', 'Upcoming')}
            icon={<CalendarDays size={14} />}
          >
            {showDate(next)}
          </EntityDetailProperty>
        ) : null}
        <EntityDetailProperty label={t('routines.reminder', 'Reminder')} icon={<Bell size={14} />}>
          {reminder}
        </EntityDetailProperty>
        <EntityDetailProperty
          label={t('routines.openTasks', 'Open tasks')}
          icon={<ListChecks size={14} />}
        >
          <span className={full ? 'routine-details-backlog is-full' : 'routine-details-backlog'}>
            {`${openTasks}/${ROUTINE_BACKLOG_LIMIT}`}
            {full ? ` · ${t('routines.backlogFull', 'Backlog full (7/7 open)')}` : ''}
          </span>
        </EntityDetailProperty>
        <EntityDetailProperty
          label={t('routines.activePeriod', 'Active Period')}
          icon={<CalendarDays size={14} />}
        >
          {`${showDate(routine.activeFrom)} – ${
            routine.activeUntil
              ? showDate(routine.activeUntil)
              : t('routines.indefinite', 'Indefinite')
          }`}
        </EntityDetailProperty>
      </dl>
    </EntityDetails>
  );
}
