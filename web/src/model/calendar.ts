// Calendar dates, clock times and UTC time stamps as plain integers: day numbers and
// milliseconds are computed by hand so that years 1 to 9999 never pass through Date.UTC,
// which maps years 0 to 99 onto 1900 to 1999.

export const DAY_MS = 86_400_000;

export interface CivilDate {
  year: number;
  month: number;
  day: number;
}

export function isLeapYear(year: number): boolean {
  return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
}

const MONTH_LENGTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function daysInMonth(year: number, month: number): number {
  return month === 2 && isLeapYear(year) ? 29 : MONTH_LENGTHS[month - 1];
}

/** Days since 1970-01-01 of a proleptic Gregorian date (any year, no Date involved). */
export function daysFromCivil(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const shiftedMonth = month > 2 ? month - 3 : month + 9;
  const dayOfYear = Math.floor((153 * shiftedMonth + 2) / 5) + day - 1;
  const dayOfEra =
    yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

export function civilFromDays(days: number): CivilDate {
  const z = days + 719_468;
  const era = Math.floor(z / 146_097);
  const dayOfEra = z - era * 146_097;
  const yearOfEra = Math.floor(
    (dayOfEra -
      Math.floor(dayOfEra / 1460) +
      Math.floor(dayOfEra / 36_524) -
      Math.floor(dayOfEra / 146_096)) /
      365,
  );
  const dayOfYear =
    dayOfEra - (365 * yearOfEra + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100));
  const shiftedMonth = Math.floor((5 * dayOfYear + 2) / 153);
  const day = dayOfYear - Math.floor((153 * shiftedMonth + 2) / 5) + 1;
  const month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  return { year: yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function formatCivilDate({ year, month, day }: CivilDate): string {
  return `${String(year).padStart(4, '0')}-${pad2(month)}-${pad2(day)}`;
}

const CALENDAR_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

export function parseCalendarDate(text: string): CivilDate | null {
  const match = CALENDAR_DATE.exec(text);
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

export function isCalendarDate(value: unknown): value is string {
  return typeof value === 'string' && parseCalendarDate(value) !== null;
}

/** Day number of a calendar date; a text that is not one is a programming error here. */
export function calendarDateToDays(date: string): number {
  const civil = parseCalendarDate(date);
  if (!civil) throw new RangeError(`Invalid calendar date: ${date}`);
  return daysFromCivil(civil.year, civil.month, civil.day);
}

export function daysToCalendarDate(days: number): string {
  return formatCivilDate(civilFromDays(days));
}

export function addDays(date: string, days: number): string {
  return daysToCalendarDate(calendarDateToDays(date) + days);
}

/** Weekday of a date, Sunday 0 to Saturday 6. */
export function weekdayOf(date: string): number {
  return weekdayOfDays(calendarDateToDays(date));
}

export function weekdayOfDays(days: number): number {
  // 1970-01-01 was a Thursday.
  return (((days + 4) % 7) + 7) % 7;
}

/** Monday of the date's week; weeks run Monday to Sunday. */
export function mondayOf(date: string): string {
  return addDays(date, -((weekdayOf(date) + 6) % 7));
}

/** Whole days from one date to another (negative when `to` is earlier). */
export function daysBetween(from: string, to: string): number {
  return calendarDateToDays(to) - calendarDateToDays(from);
}

/** The date `months` months on, on the same day or the last day of a shorter month. */
export function addMonthsClamped(date: string, months: number): string {
  const civil = parseCalendarDate(date);
  if (!civil) throw new RangeError(`Invalid calendar date: ${date}`);
  const index = civil.year * 12 + (civil.month - 1) + months;
  const year = Math.floor(index / 12);
  const month = index - year * 12 + 1;
  return formatCivilDate({ year, month, day: Math.min(civil.day, daysInMonth(year, month)) });
}

const CLOCK_TIME = /^(?:[01]\d|2[0-3]):[0-5]\d$/;

export function isClockTime(value: unknown): value is string {
  return typeof value === 'string' && CLOCK_TIME.test(value);
}

/** Hour and minute of an "HH:MM" text. */
export function parseClockTime(text: string): { hour: number; minute: number } | null {
  if (!CLOCK_TIME.test(text)) return null;
  return { hour: Number(text.slice(0, 2)), minute: Number(text.slice(3, 5)) };
}

/** Milliseconds since 1970-01-01T00:00:00Z of UTC clock fields. */
export function utcMillis(
  year: number,
  month: number,
  day: number,
  hour = 0,
  minute = 0,
  second = 0,
  millisecond = 0,
): number {
  return (
    daysFromCivil(year, month, day) * DAY_MS +
    ((hour * 60 + minute) * 60 + second) * 1000 +
    millisecond
  );
}

const TIMESTAMP = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?Z$/;

export interface ParsedTimestamp {
  /** Whole milliseconds since 1970, the fraction cut after three digits. */
  ms: number;
  /** Digits of the fraction beyond the millisecond, without trailing zeros. */
  finer: string;
}

export function parseTimestamp(text: string): ParsedTimestamp | null {
  const match = TIMESTAMP.exec(text);
  if (!match) return null;
  const date = parseCalendarDate(`${match[1]}-${match[2]}-${match[3]}`);
  const hour = Number(match[4]);
  const minute = Number(match[5]);
  const second = match[6] === undefined ? 0 : Number(match[6]);
  if (!date || hour > 23 || minute > 59 || second > 59) return null;
  const fraction = match[7] ?? '';
  const millisecond = Number(fraction.slice(0, 3).padEnd(3, '0'));
  return {
    ms: utcMillis(date.year, date.month, date.day, hour, minute, second, millisecond),
    finer: fraction.slice(3).replace(/0+$/, ''),
  };
}

export function isTimestamp(value: unknown): value is string {
  // Checked on every stored entity, so the fields are read without computing the instant.
  if (typeof value !== 'string') return false;
  const match = TIMESTAMP.exec(value);
  if (!match) return false;
  const month = Number(match[2]);
  const day = Number(match[3]);
  return (
    month >= 1 &&
    month <= 12 &&
    day >= 1 &&
    day <= daysInMonth(Number(match[1]), month) &&
    Number(match[4]) <= 23 &&
    Number(match[5]) <= 59 &&
    (match[6] === undefined || Number(match[6]) <= 59)
  );
}

/** Milliseconds of a time stamp; NaN for a text that is not one. */
export function timestampToMillis(text: string): number {
  return parseTimestamp(text)?.ms ?? Number.NaN;
}

/**
 * Orders two time stamps by the instant they name. Text order would put "10:00Z" after
 * "10:00:00.000Z" although both are the same instant. A text that is not a time stamp sorts
 * before every time stamp.
 */
export function compareTimestamps(a: string, b: string): number {
  const left = parseTimestamp(a);
  const right = parseTimestamp(b);
  if (!left || !right) return left ? 1 : right ? -1 : 0;
  if (left.ms !== right.ms) return left.ms < right.ms ? -1 : 1;
  const width = Math.max(left.finer.length, right.finer.length);
  const l = left.finer.padEnd(width, '0');
  const r = right.finer.padEnd(width, '0');
  return l < r ? -1 : l > r ? 1 : 0;
}

/** The system's own time stamp form, YYYY-MM-DDTHH:MM:SS.mmmZ. */
export function millisToTimestamp(ms: number): string {
  return new Date(ms).toISOString();
}

/** The UTC calendar date of an instant in milliseconds. */
export function utcDateOfMillis(ms: number): string {
  return daysToCalendarDate(Math.floor(ms / DAY_MS));
}
