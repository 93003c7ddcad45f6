// The read-only panel of one reminder entry: its schedule, notification and category, with the
// star, the Active switch and the way into the editor.
import { BellRing, CalendarDays, Clock, Repeat } from 'lucide-react';
import { EntityDetails } from '../../content/entity-details';
import { useLanguage } from '../../i18n/language';
import { ActiveToggle, CategoryProperty, EntityDetailProperty } from '../../kit/kit-pieces';
import { formatDateTime, type DateFormat, type ReminderEntryEntity } from '../../model';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import {
  currentDueDate,
  isActiveEntry,
  repeatText,
  stateText,
} from '../../content/reminders/reminder-schedule';
import './reminders-content.css';

export interface ReminderEntryDetailsProps {
  entry: ReminderEntryEntity;
  workspace: Pick<ReadyWorkspace, 'reminderGroups' | 'timezone' | 'preferences'>;
  now: string | number;
  busy?: boolean;
  error?: string;
  onClose(): void;
  onEdit?(): void;
  onActiveChange?(active: boolean): void;
  onStarChange?(starred: boolean): Promise<unknown> | unknown;
}

export function ReminderEntryDetails({
  entry,
  workspace,
  now,
  busy = false,
  error,
  onClose,
  onEdit,
  onActiveChange,
  onStarChange,
}: ReminderEntryDetailsProps) {
  const { t } = useLanguage();
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const zone = workspace.timezone ?? 'UTC';
  const showDate = (date: string) => formatDateTime(date, zone, dateFormat);
  const category =
    entry.groupId === null || entry.groupId === undefined
      ? undefined
      : workspace.reminderGroups.find((group) => group.id === entry.groupId);
  const dueDate = currentDueDate(entry, now);
  const completed = entry.completedAt !== null;
  const completedHint = t(
    'reminderEntries.completedHint',
    'Change the date to schedule this reminder again.',
  );

  return (
    <EntityDetails
      title={t('reminderEntries.details', 'Reminder')}
      icon={<BellRing size={18} />}
      name={entry.title}
      starred={entry.starred === true}
      onStarChange={onStarChange}
      description={entry.description}
      onClose={onClose}
      onEdit={onEdit}
      editLabel={t('reminderEntries.edit', 'Edit reminder')}
      busy={busy}
      className="reminder-entry-details"
      bodyActions={
        onActiveChange ? (
          <ActiveToggle
            value={isActiveEntry(entry)}
            label={t('common.active', 'Active')}
            busy={busy}
            disabled={completed}
            title={completed ? completedHint : undefined}
            onChange={onActiveChange}
          />
        ) : null
      }
    >
      {completed ? <p className="reminder-entry-hint">{completedHint}</p> : null}
      <dl className="reminder-entry-properties">
        <CategoryProperty>
          {category && category.deletedAt === null
            ? category.name
            : t('notes.uncategorized', 'Uncategorized')}
        </CategoryProperty>
        <EntityDetailProperty
          label={t('reminderEntries.dueDate', 'Due date')}
          icon={<CalendarDays size={14} />}
        >
          <span>{showDate(dueDate)}</span>{' '}
          <span className="reminder-entry-state">{stateText(t, entry, now, dueDate)}</span>
        </EntityDetailProperty>
        <EntityDetailProperty
          label={t('reminderEntries.repeat', 'Repeat')}
          icon={<Repeat size={14} />}
        >
          {repeatText(t, entry)}
        </EntityDetailProperty>
        <EntityDetailProperty
          label={t('reminderEntries.notification', 'Notification')}
          icon={<Clock size={14} />}
        >
          {`${entry.daysBefore} ${t('reminderEntries.daysBeforeAt', 'day(s) before at')} ${entry.time}`}
        </EntityDetailProperty>
        <EntityDetailProperty
          label={t('reminderEntries.anchorDate', 'Original date')}
          icon={<CalendarDays size={14} />}
        >
          {showDate(entry.anchorDate)}
        </EntityDetailProperty>
      </dl>
      {error ? (
        <p role="alert" className="reminder-entry-error">
          {error}
        </p>
      ) : null}
    </EntityDetails>
  );
}
