// The reminder entry editor's form: its values, the custom repeat being typed, the date and time
// texts that are no date or time yet, what has changed, and the setters the fields use.
import { useMemo, useState } from 'react';
import { withHeldText } from '../../kit/held-text';
import { canonicalJson, type ReminderEntryEntity } from '../../model';
import { entryFormState, newFormState, type ReminderEntryFormState } from './reminder-entry-form';
import {
  REPEAT_LIMITS,
  customRepeatOf,
  intervalsOfCustom,
  repeatChoice,
  type RepeatUnit,
} from './reminder-schedule';

/** The fields whose text may read as no date or time yet (a time without AM or PM, say). */
export type ReminderHeldField = 'anchorDate' | 'time';

/** What those fields hold that reads as no date or time; a field whose value says it all is left
 * out. */
export type ReminderHeldTexts = Partial<Record<ReminderHeldField, string>>;

/** What the editor's recovery draft keeps. */
export interface ReminderEntryDraftState {
  form: ReminderEntryFormState;
  custom: boolean;
  customCount: string;
  customUnit: RepeatUnit;
  /** Absent in a draft written before the texts were kept. */
  held?: ReminderHeldTexts;
}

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
  // A date typed without separators, or a time without AM or PM, is no value yet, but is what the
  // person typed.
  const [held, setHeld] = useState<ReminderHeldTexts>({});

  const dirty =
    canonicalJson({ form, held }) !== canonicalJson({ form: entry ? base : start, held: {} });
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

  // The values a recovery draft kept, with the custom repeat as it was being typed.
  const state = useMemo<ReminderEntryDraftState>(
    () => ({ form, custom, customCount, customUnit, held }),
    [form, custom, customCount, customUnit, held],
  );
  const replace = (kept: ReminderEntryDraftState) => {
    setForm({ ...start, ...kept.form, timezone: start.timezone });
    setCustom(kept.custom === true);
    if (typeof kept.customCount === 'string') setCustomCount(kept.customCount);
    if (kept.customUnit in REPEAT_LIMITS) setCustomUnit(kept.customUnit);
    setHeld(kept.held ?? {});
  };

  /** What a date or time field takes to keep its text that is no date or time yet. */
  const heldTextOf = (field: ReminderHeldField) => ({
    heldText: held[field] ?? '',
    onHeldTextChange: (text: string) => setHeld((current) => withHeldText(current, field, text)),
  });

  return {
    base,
    form,
    state,
    replace,
    set,
    dirty,
    custom,
    customCount,
    customUnit,
    customValid,
    chooseRepeat,
    changeCustom,
    heldTextOf,
  };
}

export type ReminderEntryForm = ReturnType<typeof useReminderEntryForm>;
