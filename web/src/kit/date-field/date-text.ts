// The text of a calendar date in the account's date format: shown in the date field and read back
// from what the user types.
import { formatCivilDate, parseCalendarDate } from '../../model/calendar';
import { formatDateTime, type DateFormat } from '../../model/due-text';

export const DEFAULT_DATE_FORMAT: DateFormat = 'DD/MM/YYYY';

/** A `YYYY-MM-DD` value as the account shows it; an empty or malformed value shows as it is. */
export function formatDateText(value: string, format: DateFormat): string {
  return parseCalendarDate(value) ? formatDateTime(value, 'UTC', format) : value;
}

const ISO = /^(\d{4})\s*[-./\s]\s*(\d{1,2})\s*[-./\s]\s*(\d{1,2})$/;
const DAY_FIRST_OR_MONTH_FIRST = /^(\d{1,2})\s*[-./\s]\s*(\d{1,2})\s*[-./\s]\s*(\d{4})$/;

/**
 * Typed text as a `YYYY-MM-DD` value: the account's order with "/", "-", "." or spaces between
 * the parts, or ISO `YYYY-MM-DD` whatever the format. Blank text is '' and anything that is not a
 * real date is null, so a typing slip never becomes another day.
 */
export function parseDateText(text: string, format: DateFormat): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  let parts: [number, number, number] | null = null;
  const iso = ISO.exec(trimmed);
  if (iso) parts = [Number(iso[1]), Number(iso[2]), Number(iso[3])];
  const other = iso ? null : DAY_FIRST_OR_MONTH_FIRST.exec(trimmed);
  if (other) {
    // A year-first account reading a year-last text takes the day first, as most of the world.
    const [first, second, year] = [Number(other[1]), Number(other[2]), Number(other[3])];
    parts = format === 'MM/DD/YYYY' ? [year, first, second] : [year, second, first];
  }
  if (!parts) return null;
  const [year, month, day] = parts;
  if (year < 1) return null;
  const value = formatCivilDate({ year, month, day });
  return parseCalendarDate(value) ? value : null;
}
