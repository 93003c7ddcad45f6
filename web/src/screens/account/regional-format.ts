// The regional card's arithmetic: the time zone choices and their labels, and the preview of the
// current moment in a zone with the chosen date and time formats.
import type { DateFormat, TimeFormat } from '../../model';

export const DATE_FORMATS: readonly DateFormat[] = ['YYYY-MM-DD', 'DD/MM/YYYY', 'MM/DD/YYYY'];
export const TIME_FORMATS: readonly TimeFormat[] = ['24h', '12h'];
export const DEFAULT_DATE_FORMAT: DateFormat = 'DD/MM/YYYY';
export const DEFAULT_TIME_FORMAT: TimeFormat = '24h';

export function isDateFormat(value: unknown): value is DateFormat {
  return (DATE_FORMATS as readonly unknown[]).includes(value);
}

export function isTimeFormat(value: unknown): value is TimeFormat {
  return (TIME_FORMATS as readonly unknown[]).includes(value);
}

/** Throws for a zone the web view does not know, which is how a zone is checked before saving. */
export function checkZone(zone: string): void {
  new Intl.DateTimeFormat('en-US', { timeZone: zone }).format(0);
}

export function systemZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

function listedZones(): readonly string[] {
  const intl = Intl as typeof Intl & { supportedValuesOf?: (key: string) => string[] };
  try {
    return intl.supportedValuesOf?.('timeZone') ?? [];
  } catch {
    return [];
  }
}

/** "UTC", the current zone, then every zone the web view lists; each once, in that order. */
export function timezoneChoices(current: string, listed: readonly string[] = listedZones()) {
  return [...new Set(['UTC', current, ...listed])];
}

/** "(GMT+7) Asia/Ho Chi Minh": the zone's short offset name now, then its name with spaces. */
export function timezoneLabel(zone: string, at: Date = new Date()): string {
  try {
    const offset =
      new Intl.DateTimeFormat('en-US', { timeZone: zone, timeZoneName: 'shortOffset' })
        .formatToParts(at)
        .find((part) => part.type === 'timeZoneName')?.value || 'GMT';
    return `(${offset}) ${zone.replaceAll('_', ' ')}`;
  } catch {
    return zone;
  }
}

/** The moment as the preview shows it, or null when the zone or formats cannot be used. */
export function previewText(
  at: Date,
  zone: string,
  dateFormat: DateFormat,
  timeFormat: TimeFormat,
): string | null {
  try {
    const parts = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
    }).formatToParts(at);
    const part = (type: string) => parts.find((item) => item.type === type)?.value ?? '';
    const [year, month, day] = [part('year'), part('month'), part('day')];
    const date =
      dateFormat === 'DD/MM/YYYY'
        ? `${day}/${month}/${year}`
        : dateFormat === 'MM/DD/YYYY'
          ? `${month}/${day}/${year}`
          : `${year}-${month}-${day}`;
    const time = new Intl.DateTimeFormat(
      'en-US',
      timeFormat === '24h'
        ? { timeZone: zone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }
        : { timeZone: zone, hour: 'numeric', minute: '2-digit', hour12: true },
    )
      .format(at)
      // Newer ICU data puts a narrow no-break space before AM and PM.
      .replace(/[\u202f\u00a0]/g, ' ');
    return `${date}  ${time}`;
  } catch {
    return null;
  }
}
