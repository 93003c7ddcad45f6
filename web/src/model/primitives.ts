// The primitive value types that every record of the web interface shares: ids, time stamps,
// calendar dates, clock times, due values, feed positions, colours, priorities and zones.

import { z } from 'zod';
import { isCalendarDate, isClockTime, isTimestamp } from './calendar';
import { isIanaTimeZoneName, isTimeZoneName } from './zone-names';

const VERSION_7_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const RFC_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const NIL_UUID = '00000000-0000-0000-0000-000000000000';
const MAX_UUID = 'ffffffff-ffff-ffff-ffff-ffffffffffff';

export function isUuid(value: unknown): value is string {
  return (
    typeof value === 'string' &&
    (RFC_UUID.test(value) || value === NIL_UUID || value.toLowerCase() === MAX_UUID)
  );
}

/** Every entity, operation and device id: a version 7 UUID. */
export const Id = z.string().regex(VERSION_7_UUID, 'Invalid id');
export type Id = z.infer<typeof Id>;

/** Any RFC 9562 UUID, including the nil and the maximum UUID: account ids. */
export const Uuid = z.string().refine(isUuid, 'Invalid UUID');
export const UserId = Uuid;

// A hand-written check: the library's own date-time format accepts offsets and other shapes
// that the web service does not write.
export const Timestamp = z.string().refine(isTimestamp, 'Invalid timestamp');
export type Timestamp = z.infer<typeof Timestamp>;

export const CalendarDate = z.string().refine(isCalendarDate, 'Invalid date');
export type CalendarDate = z.infer<typeof CalendarDate>;

export const ClockTime = z.string().refine(isClockTime, 'Invalid time');
export type ClockTime = z.infer<typeof ClockTime>;

export const DueValue = z.discriminatedUnion('kind', [
  z.strictObject({ kind: z.literal('date'), date: CalendarDate }),
  z.strictObject({ kind: z.literal('datetime'), at: Timestamp }),
]);
export type DueValue = z.infer<typeof DueValue>;

export const Sequence = z.string().regex(/^(?:0|[1-9]\d{0,18})$/, 'Invalid sequence');
export type Sequence = z.infer<typeof Sequence>;

/** Orders two feed positions as unbounded integers (19 digits exceed a double). */
export function compareSequences(a: string, b: string): number {
  const left = BigInt(a);
  const right = BigInt(b);
  return left < right ? -1 : left > right ? 1 : 0;
}

export const LIST_COLORS = [
  'slate',
  'rose',
  'orange',
  'amber',
  'lime',
  'green',
  'teal',
  'sky',
  'indigo',
  'violet',
] as const;
export const ListColor = z.enum(LIST_COLORS).nullable();
export type ListColor = z.infer<typeof ListColor>;

export const ACCENT_COLORS = ['indigo', 'blue', 'teal', 'green', 'rose', 'violet'] as const;
export const AccentColor = z.enum(ACCENT_COLORS);
export type AccentColor = z.infer<typeof AccentColor>;

export const PRIORITIES = ['none', 'low', 'medium', 'high'] as const;
export const Priority = z.enum(PRIORITIES);
export type Priority = z.infer<typeof Priority>;

export const TimeZoneName = z.string().refine(isTimeZoneName, 'Invalid timezone');

export const IanaTimeZoneName = z
  .string()
  .refine(isTimeZoneName, { message: 'Invalid timezone', abort: true })
  .refine(isIanaTimeZoneName, 'Choose an IANA timezone');
