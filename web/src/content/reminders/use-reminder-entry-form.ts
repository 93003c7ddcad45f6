// The reminder entry editor's form: its values, the custom repeat being typed, what has changed,
// and the setters the fields use.
import { useState } from 'react';
import { canonicalJson, type ReminderEntryEntity } from '../../model';
import { entryFormState, newFormState, type ReminderEntryFormState } from './reminder-entry-form';
import {
  customRepeatOf,
  intervalsOfCustom,
  repeatChoice,
  type RepeatUnit,
} from './reminder-schedule';

export interface ReminderEntryFormOptions {
  entry?: ReminderEntryEntity;
  initialValues?: Partial<ReminderEntryFormState>;
  timezone: string;
}

export function useReminderEntryForm({ entry, initialValues, timezone }: ReminderEntryFormOptions) {
  // Both fixed for one opening of the editor.
  const [base] = useState(() => (entry ? entryFormState(entry, timezone) : newFormState(timezone)));
  const [start] = useState<ReminderEntryFormState>(() => ({ ...base, ...initialValues }));
  const [form, setForm] = useState<ReminderEntryFormState>(start);
  const [custom, setCustom] = useState(() => repeatChoice(start) === 'custom');
  const [customCount, setCustomCount] = useState(() => String(customRepeatOf(start).count));
  const [customUnit, setCustomUnit] = useState<RepeatUnit>(() => customRepeatOf(start).unit);

  const dirty = canonicalJson(form) !== canonicalJson(entry ? base : start);
  const customValid = !custom || intervalsOfCustom(Number(customCount), customUnit) !== null;

  const set = (patch: Partial<ReminderEntryFormState>) =>
    setForm((current) => ({ ...current, ...patch }));

  // Setting months clears days only where the form carries the member.
  const setIntervals = (intervalMonths: number | null, intervalDays: number | null) =>
    setForm((current) => {
      const next = { ...current, intervalMonths };
      if (intervalDays !== null || 'intervalDays' in current) next.intervalDays = intervalDays;
      return next;
    });

  const chooseRepeat = (choice: string) => {
    if (choice === 'custom') {
      const start = customRepeatOf(form);
      setCustom(true);
      setCustomCount(String(start.count));
      setCustomUnit(start.unit);
      const intervals = intervalsOfCustom(start.count, start.unit)!;
      setIntervals(intervals.intervalMonths, intervals.intervalDays);
      return;
    }
    setCustom(false);
    setIntervals(choice === 'once' ? null : Number(choice), null);
  };

  const changeCustom = (count: string, unit: RepeatUnit) => {
    setCustomCount(count);
    setCustomUnit(unit);
    const intervals = intervalsOfCustom(Number(count), unit);
    if (intervals) setIntervals(intervals.intervalMonths, intervals.intervalDays);
  };

  return {
    base,
    form,
    set,
    dirty,
    custom,
    customCount,
    customUnit,
    customValid,
    chooseRepeat,
    changeCustom,
  };
}

export type ReminderEntryForm = ReturnType<typeof useReminderEntryForm>;
