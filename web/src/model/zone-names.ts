// Time-zone names the platform's date formatter knows, and the formatter each zone reads with.

const FORMATTER_CACHE_LIMIT = 256;
const formatters = new Map<string, Intl.DateTimeFormat | null>();

/** A formatter of all clock fields in the zone, or null when the platform does not know it. */
export function zoneFormatter(zone: string): Intl.DateTimeFormat | null {
  const cached = formatters.get(zone);
  if (cached !== undefined) return cached;
  let formatter: Intl.DateTimeFormat | null;
  try {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      calendar: 'gregory',
      numberingSystem: 'latn',
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    });
  } catch {
    formatter = null;
  }
  // Zone names come from user input as well, so the cache must not grow without bound.
  if (formatters.size >= FORMATTER_CACHE_LIMIT) formatters.clear();
  formatters.set(zone, formatter);
  return formatter;
}

/** Text of at most 100 characters that the platform accepts as a time zone. */
export function isTimeZoneName(value: unknown): value is string {
  return typeof value === 'string' && value.length <= 100 && zoneFormatter(value) !== null;
}

const IANA_FORM = /^[A-Za-z_]+(?:\/[A-Za-z0-9_+.-]+)+$/;

/** A time-zone name that is "UTC" or has the area/location form of the IANA database. */
export function isIanaTimeZoneName(value: unknown): value is string {
  return isTimeZoneName(value) && (value === 'UTC' || IANA_FORM.test(value));
}
