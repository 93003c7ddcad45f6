// The due date and repeat texts of a reminder entry on a result card, worded as the reminders
// screen words them (that screen sits above this layer, so its helpers cannot be imported here).
import {
  localDate,
  reminderEntryDueDate,
  reminderEntryOccurrenceFor,
  type ReminderEntryEntity,
} from '../../model';
import type { Translate } from './result-items';

type Schedule = Pick<
  ReminderEntryEntity,
  'anchorDate' | 'intervalMonths' | 'intervalDays' | 'occurrence' | 'timezone'
>;

function todayIn(now: number, zone: string): string {
  try {
    return localDate(now, zone);
  } catch {
    return localDate(now, 'UTC');
  }
}

/** The due date of the occurrence current on the given zone's today. */
export function entryDueDate(entry: Schedule, now: number, zone: string): string {
  return reminderEntryDueDate(entry, reminderEntryOccurrenceFor(entry, todayIn(now, zone)));
}

export function entryRepeatText(
  t: Translate,
  schedule: Pick<ReminderEntryEntity, 'intervalMonths' | 'intervalDays'>,
): string {
  const every = t('reminderEntries.every', 'Every');
  const days = schedule.intervalDays ?? null;
  if (days !== null) {
    return days % 7 === 0
      ? `${every} ${days / 7} ${t('reminderEntries.weeks', 'weeks')}`
      : `${every} ${days} ${t('reminderEntries.days', 'days')}`;
  }
  const months = schedule.intervalMonths;
  if (months === null) return t('reminderEntries.once', 'Once');
  if (months % 12 === 0) {
    const years = months / 12;
    const unit =
      years === 1 ? t('reminderEntries.year', 'year') : t('reminderEntries.years', 'years');
    return `${every} ${years} ${unit}`;
  }
  const unit =
    months === 1 ? t('reminderEntries.month', 'month') : t('reminderEntries.months', 'months');
  return `${every} ${months} ${unit}`;
}
