// The reminders screen's derived values: an entry's current due date, its state and repeat texts,
// which entries a filter shows and in what order, and the editor's repeat choices.
import {
  daysBetween,
  localDate,
  reminderEntryDueDate,
  reminderEntryOccurrenceFor,
  type ReminderEntryEntity,
} from '../../model';
import { byCount } from '../../i18n/plural';

export type Translate = (key: string, english: string) => string;

export type StatusFilter = 'active' | 'all' | 'archived';
export type ReminderSort = 'due' | 'updated' | 'created' | 'title';
/** "all", the empty text for uncategorized, or a reminder category id. */
export type CategoryFilter = string;
export const ALL_CATEGORIES = 'all';
export const UNCATEGORIZED = '';

type Schedule = Pick<
  ReminderEntryEntity,
  'anchorDate' | 'intervalMonths' | 'intervalDays' | 'occurrence'
>;

/** The local date of `now` in `zone`; an unknown zone falls back to UTC rather than failing. */
export function todayIn(now: string | number, zone: string): string {
  try {
    return localDate(now, zone);
  } catch {
    return localDate(now, 'UTC');
  }
}

/** The due date of the occurrence current on the entry's today (a one-time entry: its anchor). */
export function currentDueDate(
  entry: Schedule & Pick<ReminderEntryEntity, 'timezone'>,
  now: string | number,
): string {
  const today = todayIn(now, entry.timezone);
  return reminderEntryDueDate(entry, reminderEntryOccurrenceFor(entry, today));
}

export function stateText(
  t: Translate,
  entry: ReminderEntryEntity,
  now: string | number,
  dueDate = currentDueDate(entry, now),
): string {
  if (entry.archivedAt !== null) return t('reminderEntries.inactive', 'Inactive');
  if (entry.completedAt !== null) return t('reminderEntries.done', 'Done');
  const days = Math.round(daysBetween(todayIn(now, entry.timezone), dueDate));
  if (days === 0) return t('reminderEntries.dueToday', 'Due today');
  if (days === 1) return t('reminderEntries.oneDayLeft', 'In 1 day');
  if (days === -1) return t('reminderEntries.oneDayAgo', '1 day ago');
  const template =
    days < 0
      ? t('reminderEntries.daysAgo', '{days} days ago')
      : t('reminderEntries.daysLeft', 'In {days} days');
  return template.replace('{days}', String(Math.abs(days)));
}

/** Overdue: active, and due before the entry's today. */
export function isOverdueEntry(entry: ReminderEntryEntity, now: string | number): boolean {
  return isActiveEntry(entry) && currentDueDate(entry, now) < todayIn(now, entry.timezone);
}

export const isActiveEntry = (entry: ReminderEntryEntity) =>
  entry.archivedAt === null && entry.completedAt === null;

export function repeatText(
  t: Translate,
  schedule: Pick<ReminderEntryEntity, 'intervalMonths' | 'intervalDays'>,
): string {
  const every = t('reminderEntries.every', 'Every');
  const days = schedule.intervalDays ?? null;
  if (days !== null) {
    if (days % 7 === 0) {
      const weeks = days / 7;
      const unit = byCount(
        weeks,
        t('reminderEntries.weeksOne', 'week'),
        t('reminderEntries.weeks', 'weeks'),
      );
      return `${every} ${weeks} ${unit}`;
    }
    const unit = byCount(
      days,
      t('reminderEntries.daysOne', 'day'),
      t('reminderEntries.days', 'days'),
    );
    return `${every} ${days} ${unit}`;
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

export interface ReminderFilters {
  starredOnly: boolean;
  category: CategoryFilter;
  status: StatusFilter;
  search: string;
}

export function visibleEntries(
  entries: readonly ReminderEntryEntity[],
  filters: ReminderFilters,
): ReminderEntryEntity[] {
  const needle = filters.search.toLowerCase();
  return entries.filter((entry) => {
    if (entry.deletedAt !== null) return false;
    if (filters.starredOnly && entry.starred !== true) return false;
    if (filters.category !== ALL_CATEGORIES && (entry.groupId ?? '') !== filters.category) {
      return false;
    }
    const active = isActiveEntry(entry);
    if (filters.status === 'active' && !active) return false;
    if (filters.status === 'archived' && active) return false;
    return `${entry.title} ${entry.description}`.toLowerCase().includes(needle);
  });
}

const byId = (a: ReminderEntryEntity, b: ReminderEntryEntity) =>
  a.id < b.id ? -1 : a.id > b.id ? 1 : 0;

export function sortEntries(
  entries: readonly ReminderEntryEntity[],
  sort: ReminderSort,
  now: string | number,
  locale?: string,
): ReminderEntryEntity[] {
  const collator = new Intl.Collator(locale);
  const dueDates = new Map(entries.map((entry) => [entry.id, currentDueDate(entry, now)]));
  const compare = (a: ReminderEntryEntity, b: ReminderEntryEntity): number => {
    switch (sort) {
      case 'title':
        return collator.compare(a.title, b.title);
      case 'updated':
        return b.updatedAt.localeCompare(a.updatedAt);
      case 'created':
        return b.createdAt.localeCompare(a.createdAt);
      case 'due':
        return dueDates.get(a.id)!.localeCompare(dueDates.get(b.id)!);
    }
  };
  return [...entries].sort((a, b) => compare(a, b) || byId(a, b));
}

// ---- the editor's repeat choices ---------------------------------------------------------------

export const REPEAT_PRESETS = [1, 3, 6, 12, 24, 36] as const;
export type RepeatUnit = 'days' | 'weeks' | 'months' | 'years';
export const REPEAT_LIMITS: Readonly<Record<RepeatUnit, number>> = {
  days: 3660,
  weeks: 522,
  months: 120,
  years: 10,
};

type Intervals = { intervalMonths: number | null; intervalDays?: number | null };

/** The repeat select's value: "once", a preset's months as text, or "custom". */
export function repeatChoice(intervals: Intervals): string {
  const days = intervals.intervalDays ?? null;
  if (days !== null) return 'custom';
  if (intervals.intervalMonths === null) return 'once';
  return (REPEAT_PRESETS as readonly number[]).includes(intervals.intervalMonths)
    ? String(intervals.intervalMonths)
    : 'custom';
}

/** The custom repeat's count and unit for the form's interval; one-time starts at 1 month. */
export function customRepeatOf(intervals: Intervals): { count: number; unit: RepeatUnit } {
  const days = intervals.intervalDays ?? null;
  if (days !== null) {
    return days % 7 === 0 ? { count: days / 7, unit: 'weeks' } : { count: days, unit: 'days' };
  }
  const months = intervals.intervalMonths;
  if (months === null) return { count: 1, unit: 'months' };
  return months % 12 === 0
    ? { count: months / 12, unit: 'years' }
    : { count: months, unit: 'months' };
}

/** The intervals of a custom count and unit, or null when the count is out of its bounds. */
export function intervalsOfCustom(
  count: number,
  unit: RepeatUnit,
): { intervalMonths: number | null; intervalDays: number | null } | null {
  if (!Number.isInteger(count) || count < 1 || count > REPEAT_LIMITS[unit]) return null;
  if (unit === 'days') return { intervalMonths: null, intervalDays: count };
  if (unit === 'weeks') return { intervalMonths: null, intervalDays: count * 7 };
  if (unit === 'months') return { intervalMonths: count, intervalDays: null };
  return { intervalMonths: count * 12, intervalDays: null };
}
