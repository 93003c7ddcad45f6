// The subset of RRULE recurrence rules that routines use: parsing, building, whether a date
// matches, the next occurrence, and the recurrence step of assistant routine actions.

import {
  calendarDateToDays,
  civilFromDays,
  daysToCalendarDate,
  parseCalendarDate,
  weekdayOfDays,
} from './calendar';

/** The repeat kinds a routine is built from; the routine schema holds the same four. */
type RuleFrequency = 'daily' | 'weekly' | 'monthly' | 'custom';

export type RRuleFrequency = 'DAILY' | 'WEEKLY' | 'MONTHLY';

export interface ParsedRRule {
  freq: RRuleFrequency;
  interval: number;
  /** Distinct weekdays, Sunday 0 to Saturday 6, ascending; empty without BYDAY. */
  byWeekday: number[];
  /** Distinct days of the month, ascending; empty without BYMONTHDAY. */
  byMonthDay: number[];
  byHour?: number;
  byMinute?: number;
}

const WEEKDAY_CODES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];
const KEYS = new Set(['FREQ', 'INTERVAL', 'BYDAY', 'BYMONTHDAY', 'BYHOUR', 'BYMINUTE']);
const DIGITS = /^[0-9]+$/;

function numberList(value: string, min: number, max: number): number[] | null {
  const numbers: number[] = [];
  for (const item of value.split(',')) {
    if (!DIGITS.test(item)) return null;
    const n = Number(item);
    if (n < min || n > max) return null;
    numbers.push(n);
  }
  return numbers;
}

const distinctAscending = (values: number[]) => [...new Set(values)].sort((a, b) => a - b);

/** The parsed rule, or null when the text is not a rule of the subset. */
export function parseRRule(text: string): ParsedRRule | null {
  const rest = text.startsWith('RRULE:') ? text.slice('RRULE:'.length) : text;
  if (rest === '') return null;
  const parts = new Map<string, string>();
  for (const part of rest.split(';')) {
    const equals = part.indexOf('=');
    if (equals < 0) return null;
    const key = part.slice(0, equals);
    const value = part.slice(equals + 1);
    if (!KEYS.has(key) || parts.has(key) || value === '') return null;
    parts.set(key, value);
  }
  const freq = parts.get('FREQ');
  if (freq !== 'DAILY' && freq !== 'WEEKLY' && freq !== 'MONTHLY') return null;
  const rule: ParsedRRule = { freq, interval: 1, byWeekday: [], byMonthDay: [] };

  const hour = parts.get('BYHOUR');
  if (hour !== undefined) {
    const hours = numberList(hour, 0, 23);
    if (!hours) return null;
    rule.byHour = hours[0];
  }
  const minute = parts.get('BYMINUTE');
  if (minute !== undefined) {
    const minutes = numberList(minute, 0, 59);
    if (!minutes) return null;
    rule.byMinute = minutes[0];
  }
  const interval = parts.get('INTERVAL');
  if (interval !== undefined) {
    if (!DIGITS.test(interval)) return null;
    rule.interval = Number(interval);
    if (rule.interval < 1 || rule.interval > 1000) return null;
  }
  const byDay = parts.get('BYDAY');
  if (byDay !== undefined) {
    if (freq !== 'WEEKLY') return null;
    const weekdays: number[] = [];
    for (const code of byDay.split(',')) {
      const weekday = WEEKDAY_CODES.indexOf(code);
      if (weekday < 0) return null;
      weekdays.push(weekday);
    }
    rule.byWeekday = distinctAscending(weekdays);
  }
  const byMonthDay = parts.get('BYMONTHDAY');
  if (byMonthDay !== undefined) {
    if (freq !== 'MONTHLY') return null;
    const days = numberList(byMonthDay, 1, 31);
    if (!days) return null;
    rule.byMonthDay = distinctAscending(days);
  }
  return rule;
}

export function isValidRRule(text: unknown): boolean {
  return typeof text === 'string' && parseRRule(text) !== null;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** A routine's scheduled time "HH:MM", or null when its rule carries no BYHOUR. */
export function routineScheduledTime(cron: string): string | null {
  const rule = parseRRule(cron);
  if (!rule || rule.byHour === undefined) return null;
  return `${pad2(rule.byHour)}:${pad2(rule.byMinute ?? 0)}`;
}

export interface RRuleOptions {
  interval?: number;
  byWeekday?: readonly number[];
  byMonthDay?: readonly number[];
  byHour?: number | null;
  byMinute?: number | null;
}

const isIntegerIn = (value: number, min: number, max: number) =>
  Number.isInteger(value) && value >= min && value <= max;

/** Builds a rule text; throws an Error with the reason when an option is out of range. */
export function buildRRule(frequency: RuleFrequency, options: RRuleOptions = {}): string {
  const interval = options.interval ?? 1;
  const weekdays = options.byWeekday ?? [];
  const monthDays = options.byMonthDay ?? [];
  const hour = options.byHour ?? null;
  const minute = options.byMinute ?? null;
  if (!isIntegerIn(interval, 1, 1000)) {
    throw new Error(`Invalid interval: ${interval}. Must be integer between 1 and 1000.`);
  }
  for (const weekday of weekdays) {
    if (!isIntegerIn(weekday, 0, 6)) {
      throw new Error(`Invalid byWeekday element: ${weekday}. Must be integer 0-6.`);
    }
  }
  for (const day of monthDays) {
    if (!isIntegerIn(day, 1, 31)) {
      throw new Error(`Invalid byMonthDay element: ${day}. Must be integer 1-31.`);
    }
  }
  if (hour !== null && !isIntegerIn(hour, 0, 23)) {
    throw new Error(`Invalid byHour: ${hour}. Must be integer between 0 and 23.`);
  }
  if (minute !== null && !isIntegerIn(minute, 0, 59)) {
    throw new Error(`Invalid byMinute: ${minute}. Must be integer between 0 and 59.`);
  }

  let freq: RRuleFrequency;
  if (frequency === 'custom') {
    freq = weekdays.length > 0 ? 'WEEKLY' : monthDays.length > 0 ? 'MONTHLY' : 'DAILY';
  } else {
    freq = frequency.toUpperCase() as RRuleFrequency;
  }
  const parts = [`FREQ=${freq}`];
  if (interval > 1) parts.push(`INTERVAL=${interval}`);
  if (freq === 'WEEKLY' && weekdays.length > 0) {
    parts.push(
      `BYDAY=${distinctAscending([...weekdays])
        .map((d) => WEEKDAY_CODES[d])
        .join(',')}`,
    );
  }
  if (freq === 'MONTHLY' && monthDays.length > 0) {
    parts.push(`BYMONTHDAY=${distinctAscending([...monthDays]).join(',')}`);
  }
  if (hour !== null) {
    parts.push(`BYHOUR=${hour}`, `BYMINUTE=${minute ?? 0}`);
  }
  return `RRULE:${parts.join(';')}`;
}

/** A matcher of day numbers (days since 1970) against a rule anchored on `activeFrom`. */
function dayMatcher(rule: ParsedRRule, activeFrom: string): (day: number) => boolean {
  const anchor = calendarDateToDays(activeFrom);
  const interval = rule.interval;
  switch (rule.freq) {
    case 'DAILY':
      return (day) => day - anchor >= 0 && (day - anchor) % interval === 0;
    case 'WEEKLY': {
      const weekdays =
        rule.byWeekday.length > 0 ? new Set(rule.byWeekday) : new Set([weekdayOfDays(anchor)]);
      // Weeks are counted in blocks of seven days from activeFrom, not from calendar weeks.
      return (day) =>
        day - anchor >= 0 &&
        Math.floor((day - anchor) / 7) % interval === 0 &&
        weekdays.has(weekdayOfDays(day));
    }
    case 'MONTHLY': {
      const start = civilFromDays(anchor);
      // Months without the day are skipped, never clamped to their last day.
      const monthDays = new Set(rule.byMonthDay.length > 0 ? rule.byMonthDay : [start.day]);
      return (day) => {
        const date = civilFromDays(day);
        const months = 12 * (date.year - start.year) + (date.month - start.month);
        return months >= 0 && months % interval === 0 && monthDays.has(date.day);
      };
    }
  }
}

/** Whether a date is one of the routine's days. */
export function routineMatchesDate(rule: ParsedRRule, activeFrom: string, date: string): boolean {
  return dayMatcher(rule, activeFrom)(calendarDateToDays(date));
}

export interface RoutineSchedule {
  cron: string;
  activeFrom: string;
  activeUntil: string | null;
}

const LAST_DAY = calendarDateToDays('9999-12-31');

/** The first day after `after` on which the routine occurs, or null; pausing is not considered. */
export function nextRoutineOccurrence(routine: RoutineSchedule, after: string): string | null {
  const rule = parseRRule(routine.cron);
  if (!rule || !parseCalendarDate(routine.activeFrom) || !parseCalendarDate(after)) return null;
  const matches = dayMatcher(rule, routine.activeFrom);
  const from = calendarDateToDays(routine.activeFrom);
  const afterDay = calendarDateToDays(after);
  const until =
    routine.activeUntil !== null && parseCalendarDate(routine.activeUntil)
      ? calendarDateToDays(routine.activeUntil)
      : LAST_DAY;
  const steps = Math.min(3660 * rule.interval, 36_600);
  let day = from > afterDay ? from : afterDay + 1;
  // Past 9999-12-31 there is no calendar date to name, so the search ends there too.
  for (let step = 0; step < steps; step += 1, day += 1) {
    if (day > until || day > LAST_DAY) return null;
    if (matches(day)) return daysToCalendarDate(day);
  }
  return null;
}

/** The members of an assistant routine action that the recurrence step reads and writes. */
export interface RecurrenceData {
  cron?: string;
  frequency?: RuleFrequency;
  time?: string | null;
  due_time?: string | null;
  [member: string]: unknown;
}

export type SettledRecurrence<T> = Omit<T, 'time' | 'due_time' | 'cron' | 'frequency'> & {
  cron?: string;
  frequency?: RuleFrequency;
};

export interface ExistingRoutineRule {
  frequency: RuleFrequency;
  cron: string;
}

/**
 * Settles the rule of an assistant routine action against the routine it updates, if any:
 * builds a rule for a changed frequency, derives the frequency from a given rule, and folds a
 * clock time into BYHOUR and BYMINUTE. Works on a copy; throws "INVALID_ROUTINE_RECURRENCE".
 */
export function routineRecurrenceFromActionData<T extends RecurrenceData>(
  data: T,
  existing?: ExistingRoutineRule | null,
): SettledRecurrence<T> {
  const result: RecurrenceData = { ...data };
  const hasCron = result.cron !== undefined;
  if (!hasCron && result.frequency === 'custom' && !existing?.cron) {
    throw new Error('INVALID_ROUTINE_RECURRENCE');
  }
  if (
    !hasCron &&
    result.frequency !== undefined &&
    result.frequency !== 'custom' &&
    result.frequency !== existing?.frequency
  ) {
    const existingRule = existing ? parseRRule(existing.cron) : null;
    result.cron =
      existingRule?.byHour !== undefined
        ? buildRRule(result.frequency, {
            byHour: existingRule.byHour,
            byMinute: existingRule.byMinute ?? 0,
          })
        : buildRRule(result.frequency);
  }
  const ruleInForce = result.cron ?? existing?.cron;
  const parsed = ruleInForce === undefined ? null : parseRRule(ruleInForce);
  if (ruleInForce === undefined || !parsed) throw new Error('INVALID_ROUTINE_RECURRENCE');
  if (result.cron !== undefined && result.frequency === undefined) {
    result.frequency =
      parsed.interval > 1 ? 'custom' : (parsed.freq.toLowerCase() as RuleFrequency);
  }
  const time = 'time' in result ? result.time : result.due_time;
  if ('time' in result || 'due_time' in result) {
    // A BYHOUR value may be a comma list; its commas go with its digits.
    let cron = ruleInForce.replace(/;BYHOUR=[0-9,]*/g, '').replace(/;BYMINUTE=[0-9,]*/g, '');
    if (time !== null && time !== undefined) {
      cron += `;BYHOUR=${Number(time.slice(0, 2))};BYMINUTE=${Number(time.slice(3, 5))}`;
    }
    result.cron = cron;
  }
  delete result.time;
  delete result.due_time;
  return result as SettledRecurrence<T>;
}
