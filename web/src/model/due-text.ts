// The English texts that describe due values and reminder offsets, the timing of a completion
// against its due value, and the display of dates and times in a chosen format.

import { DAY_MS, daysBetween, parseTimestamp, timestampToMillis } from './calendar';
import type { DueValue } from './primitives';
import { localClock, localDate } from './time-zones';

type Instant = string | number;
const millis = (instant: Instant) =>
  typeof instant === 'number' ? instant : timestampToMillis(instant);

const HOUR_MS = 3_600_000;
const MINUTE_MS = 60_000;

const plural = (n: number, unit: string) => `${n} ${unit}${n === 1 ? '' : 's'}`;

/** "{prefix} 3 days", "{prefix} 1 hour", or "{prefix} less than a minute". */
export function durationText(prefix: string, spanMs: number): string {
  if (spanMs < MINUTE_MS) return `${prefix} less than a minute`;
  if (spanMs >= DAY_MS) return `${prefix} ${plural(Math.floor(spanMs / DAY_MS), 'day')}`;
  if (spanMs >= HOUR_MS) return `${prefix} ${plural(Math.floor(spanMs / HOUR_MS), 'hour')}`;
  return `${prefix} ${plural(Math.floor(spanMs / MINUTE_MS), 'minute')}`;
}

/** How long an overdue value is overdue. */
export function overdueText(due: DueValue, now: Instant, zone: string): string {
  if (due.kind === 'date') {
    return `Overdue by ${plural(daysBetween(due.date, localDate(now, zone)), 'day')}`;
  }
  return durationText('Overdue by', millis(now) - timestampToMillis(due.at));
}

/** How long until a value that is not overdue is due. */
export function dueInText(due: DueValue, now: Instant, zone: string): string {
  if (due.kind === 'date') {
    const days = daysBetween(localDate(now, zone), due.date);
    return days === 0 ? 'Due today' : `Due in ${plural(days, 'day')}`;
  }
  const span = timestampToMillis(due.at) - millis(now);
  return span === 0 ? 'Due now' : durationText('Due in', span);
}

export interface CompletionTiming {
  kind: 'onTime' | 'late' | 'early';
  amount: number;
  unit: 'day' | 'hour' | 'minute';
}

/** How early or late a completion came against its due value; null without both. */
export function completionTiming(
  due: DueValue | null | undefined,
  completedAt: Instant | null | undefined,
  zone: string,
): CompletionTiming | null {
  if (!due || completedAt === null || completedAt === undefined) return null;
  const kindOf = (span: number): CompletionTiming['kind'] =>
    span === 0 ? 'onTime' : span > 0 ? 'late' : 'early';
  if (due.kind === 'date') {
    const days = daysBetween(due.date, localDate(completedAt, zone));
    return { kind: kindOf(days), amount: Math.abs(days), unit: 'day' };
  }
  const span = millis(completedAt) - timestampToMillis(due.at);
  const size = Math.abs(span);
  const [unit, unitMs] =
    size >= DAY_MS
      ? (['day', DAY_MS] as const)
      : size >= HOUR_MS
        ? (['hour', HOUR_MS] as const)
        : (['minute', MINUTE_MS] as const);
  return { kind: kindOf(span), amount: Math.floor(size / unitMs), unit };
}

/** The label of a reminder that fires the given minutes before a deadline. */
export function reminderOffsetLabel(minutes: number): string {
  if (minutes === 0) return 'At deadline';
  if (minutes === 60) return '1 hour before';
  if (minutes === 15 || minutes === 30) return `${minutes} minutes before`;
  if (minutes % 1440 === 0) return `${plural(minutes / 1440, 'day')} before`;
  if (minutes % 60 === 0) return `${plural(minutes / 60, 'hour')} before`;
  return `${plural(minutes, 'minute')} before`;
}

export type DateFormat = 'DD/MM/YYYY' | 'MM/DD/YYYY' | 'YYYY-MM-DD';
export type TimeFormat = '24h' | '12h';

/** A time of day for display: "14:30" in 24-hour form, "2:30 PM" in 12-hour form. */
export function formatClockTime(hour: number, minute: number, timeFormat: TimeFormat): string {
  const minutes = String(minute).padStart(2, '0');
  return timeFormat === '24h'
    ? `${String(hour).padStart(2, '0')}:${minutes}`
    : `${hour % 12 === 0 ? 12 : hour % 12}:${minutes} ${hour < 12 ? 'AM' : 'PM'}`;
}

function arrangeDate(date: string, format: DateFormat): string {
  const [year, month, day] = [date.slice(0, 4), date.slice(5, 7), date.slice(8, 10)];
  if (format === 'DD/MM/YYYY') return `${day}/${month}/${year}`;
  if (format === 'MM/DD/YYYY') return `${month}/${day}/${year}`;
  return date;
}

/**
 * A date or instant for display: a calendar date rearranged without any zone, an instant as its
 * date and time in the zone, and a text that is neither shown as it is.
 */
export function formatDateTime(
  value: DueValue | string | null | undefined,
  zone = 'UTC',
  dateFormat: DateFormat = 'DD/MM/YYYY',
  timeFormat: TimeFormat = '24h',
): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value !== 'string' && value.kind === 'date')
    return arrangeDate(value.date, dateFormat);
  const text = typeof value === 'string' ? value : value.at;
  if (/^\d{4}-\d{2}-\d{2}$/.test(text)) return arrangeDate(text, dateFormat);
  const ms = parseTimestamp(text)?.ms ?? Date.parse(text);
  if (!Number.isFinite(ms)) return text;
  const clock = localClock(ms, zone);
  return `${arrangeDate(clock.date, dateFormat)} ${formatClockTime(clock.hour, clock.minute, timeFormat)}`;
}
