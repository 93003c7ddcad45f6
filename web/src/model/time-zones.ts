// Named time zones through the platform's date formatter: zone checks, the local date of an
// instant and the translation of a wall-clock time in a zone into an instant.

import {
  formatCivilDate,
  millisToTimestamp,
  parseCalendarDate,
  parseClockTime,
  timestampToMillis,
  utcMillis,
  type CivilDate,
} from './calendar';
import type { DueValue } from './primitives';
import { zoneFormatter } from './zone-names';

interface ZoneClock extends CivilDate {
  hour: number;
  minute: number;
  second: number;
}

function zoneClock(ms: number, formatter: Intl.DateTimeFormat): ZoneClock {
  const clock: ZoneClock = { year: 0, month: 0, day: 0, hour: 0, minute: 0, second: 0 };
  let beforeChrist = false;
  for (const part of formatter.formatToParts(ms)) {
    switch (part.type) {
      case 'year':
        clock.year = Number(part.value);
        break;
      case 'month':
        clock.month = Number(part.value);
        break;
      case 'day':
        clock.day = Number(part.value);
        break;
      case 'hour':
        clock.hour = Number(part.value) % 24;
        break;
      case 'minute':
        clock.minute = Number(part.value);
        break;
      case 'second':
        clock.second = Number(part.value);
        break;
      case 'era':
        beforeChrist = part.value.startsWith('B');
        break;
    }
  }
  if (beforeChrist) clock.year = 1 - clock.year;
  return clock;
}

function clockAsUtc(clock: ZoneClock): number {
  return utcMillis(clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second);
}

function instantMillis(instant: string | number): number {
  const ms = typeof instant === 'number' ? instant : timestampToMillis(instant);
  if (!Number.isFinite(ms)) throw new RangeError(`Invalid instant: ${String(instant)}`);
  return ms;
}

/** The calendar date that an instant falls on in the zone. Throws for an unknown zone. */
export function localDate(instant: string | number, zone: string): string {
  const formatter = zoneFormatter(zone);
  if (!formatter) throw new RangeError(`Invalid timezone: ${zone}`);
  return formatCivilDate(zoneClock(instantMillis(instant), formatter));
}

/** Hour and minute of an instant on the zone's wall clock. Throws for an unknown zone. */
export function localClock(
  instant: string | number,
  zone: string,
): { date: string; hour: number; minute: number } {
  const formatter = zoneFormatter(zone);
  if (!formatter) throw new RangeError(`Invalid timezone: ${zone}`);
  const clock = zoneClock(instantMillis(instant), formatter);
  return { date: formatCivilDate(clock), hour: clock.hour, minute: clock.minute };
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function wallText(ms: number, formatter: Intl.DateTimeFormat): { text: string; asUtc: number } {
  const clock = zoneClock(ms, formatter);
  return {
    text: `${formatCivilDate(clock)}T${pad2(clock.hour)}:${pad2(clock.minute)}:${pad2(clock.second)}Z`,
    asUtc: clockAsUtc(clock),
  };
}

/**
 * The instant at which the zone's clocks show the date and time, searched from three probes
 * around it so that offset changes within a day and a half are seen. Null when the zone skips
 * that wall time (clocks going forward), when the zone is unknown, or when the inputs are not a
 * date and a time. A wall time that occurs twice gives the earlier instant.
 */
export function wallTimeToInstant(date: string, time: string, zone: string): string | null {
  const civil = parseCalendarDate(date);
  const clock = parseClockTime(time);
  const formatter = zoneFormatter(zone);
  if (!civil || !clock || !formatter) return null;
  const reference = utcMillis(civil.year, civil.month, civil.day, clock.hour, clock.minute);
  const wanted = `${date}T${time}:00Z`;
  let best: number | null = null;
  for (const probeHours of [-36, 0, 36]) {
    const probe = reference + probeHours * 3_600_000;
    const candidate = reference - (wallText(probe, formatter).asUtc - probe);
    if (wallText(candidate, formatter).text !== wanted) continue;
    if (best === null || candidate < best) best = candidate;
  }
  return best === null ? null : millisToTimestamp(best);
}

/**
 * A due value from a date field and a time field, taking the zone's offset at the same clock
 * reading in UTC; near an offset change this may be an hour off, which the editors accept.
 * Null when the fields or the zone cannot be read.
 */
export function wallTimeToDueValue(date: string, time: string, zone: string): DueValue | null {
  if (time.trim() === '') return { kind: 'date', date: date.trim() };
  const civil = parseCalendarDate(date);
  const clock = parseClockTime(time);
  const formatter = zoneFormatter(zone);
  if (!civil || !clock || !formatter) return null;
  const fields = utcMillis(civil.year, civil.month, civil.day, clock.hour, clock.minute);
  const offset = clockAsUtc(zoneClock(fields, formatter)) - fields;
  return { kind: 'datetime', at: millisToTimestamp(fields - offset) };
}

/** The local calendar date of a due value in the zone, or null without one. */
export function localDateOfDue(due: DueValue | null | undefined, zone: string): string | null {
  if (!due) return null;
  return due.kind === 'date' ? due.date : localDate(due.at, zone);
}
