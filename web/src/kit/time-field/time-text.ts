// The text of a time of day in the account's time format: shown in the time field and read back
// from what the user types.
import { formatClockTime, type TimeFormat } from '../../model/due-text';

export const DEFAULT_TIME_FORMAT: TimeFormat = '24h';

const VALUE = /^([01]\d|2[0-3]):([0-5]\d)$/;

/** An `HH:MM` value as the account shows it; an empty or malformed value shows as it is. */
export function formatTimeText(value: string, format: TimeFormat): string {
  const match = VALUE.exec(value);
  return match ? formatClockTime(Number(match[1]), Number(match[2]), format) : value;
}

// "14:30", "9.05", "1430", "930", each with an optional AM/PM; or an hour with AM/PM alone.
const WITH_MINUTES = /^(\d{1,2})\s*[:.]\s*(\d{2})\s*([ap])?$/;
const RUN_OF_DIGITS = /^(\d{1,2})(\d{2})\s*([ap])?$/;
const HOUR_ONLY = /^(\d{1,2})\s*([ap])$/;

/**
 * Whether a 12-hour account's text leaves AM or PM to a guess: an hour from 1 to 12 without AM
 * or PM, unless written with a leading zero as 24-hour times are ("02:30"). Read as a 24-hour
 * time, "2:30" meant for the afternoon would become 2:30 at night.
 */
export function needsMeridiem(text: string, format: TimeFormat): boolean {
  if (format !== '12h') return false;
  const trimmed = text.trim();
  const parts = WITH_MINUTES.exec(trimmed) ?? RUN_OF_DIGITS.exec(trimmed);
  if (!parts || parts[3] !== undefined || Number(parts[2]) > 59) return false;
  const hour = Number(parts[1]);
  return hour >= 1 && hour <= 12 && !parts[1].startsWith('0');
}

/**
 * Typed text as an `HH:MM` value, read in either time format whatever the account's: a 24-hour
 * time, or a 12-hour one with AM or PM ("12 AM" is midnight). Blank text is '' and anything that
 * is not a time of day is null, so a typing slip never becomes another time.
 */
export function parseTimeText(text: string): string | null {
  // "p.m.", "PM" and "pm" all end in the same single letter.
  const trimmed = text
    .trim()
    .toLowerCase()
    .replace(/\s*([ap])\.?\s*m\.?$/, '$1');
  if (trimmed === '') return '';
  const parts = WITH_MINUTES.exec(trimmed) ?? RUN_OF_DIGITS.exec(trimmed);
  const hourOnly = parts ? null : HOUR_ONLY.exec(trimmed);
  if (!parts && !hourOnly) return null;
  let hour = Number(parts ? parts[1] : hourOnly![1]);
  const minute = parts ? Number(parts[2]) : 0;
  const meridiem = parts ? parts[3] : hourOnly![2];
  if (minute > 59) return null;
  if (meridiem) {
    if (hour < 1 || hour > 12) return null;
    hour = (hour % 12) + (meridiem === 'p' ? 12 : 0);
  } else if (hour > 23) return null;
  return `${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}`;
}
