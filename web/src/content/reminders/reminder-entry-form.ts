// The reminder entry editor's values: the form's members, its opening values from an entry or for
// a new one, and the form as the entry input is checked.
import type { ReminderEntryEntity } from '../../model';

/** The form's members; `daysBefore` is null while its field is empty. */
export interface ReminderEntryFormState {
  groupId: string | null;
  title: string;
  description: string;
  starred?: boolean;
  anchorDate: string;
  intervalMonths: number | null;
  intervalDays?: number | null;
  daysBefore: number | null;
  time: string;
  timezone: string;
}

export const MIN_DATE = '1900-01-01';
export const MAX_DATE = '2200-12-31';

export function entryFormState(
  entry: ReminderEntryEntity,
  timezone: string,
): ReminderEntryFormState {
  const state: ReminderEntryFormState = {
    groupId: entry.groupId ?? null,
    title: entry.title,
    description: entry.description,
    anchorDate: entry.anchorDate,
    intervalMonths: entry.intervalMonths,
    daysBefore: entry.daysBefore,
    time: entry.time,
    timezone,
  };
  if (entry.starred !== undefined) state.starred = entry.starred;
  if (entry.intervalDays !== undefined) state.intervalDays = entry.intervalDays;
  return state;
}

export function newFormState(timezone: string): ReminderEntryFormState {
  return {
    groupId: null,
    title: '',
    description: '',
    anchorDate: '',
    intervalMonths: 12,
    daysBefore: 7,
    time: '09:00',
    timezone,
  };
}

/** The form without its absent members, as a `ReminderEntryInput` is checked. */
export function withoutAbsent(state: ReminderEntryFormState): Record<string, unknown> {
  return Object.fromEntries(Object.entries(state).filter(([, value]) => value !== undefined));
}
