// When reminders fire: task reminders, the daily digests of list reminders and the occurrences
// of reminder entries, each as a delivery item whose version names the firing.

import {
  addDays,
  addMonthsClamped,
  compareTimestamps,
  daysBetween,
  millisToTimestamp,
  parseCalendarDate,
  timestampToMillis,
} from './calendar';
import type { ListEntity, ReminderEntity, ReminderEntryEntity, TaskEntity } from './entities';
import type { Projection } from './projection';
import { isVisibleTask } from './task-rules';
import { localDate, localDateOfDue, wallTimeToInstant } from './time-zones';

export interface TaskDeliveryItem {
  at: string;
  version: string;
  /** The task, or null for a list's digest. */
  taskId: string | null;
  taskIds: string[];
  title: string;
}

export interface ReminderEntryDeliveryItem {
  at: string;
  version: string;
  reminderEntryId: string;
  dueDate: string;
  title: string;
}

type Instant = string | number;
const millis = (instant: Instant) =>
  typeof instant === 'number' ? instant : timestampToMillis(instant);

/**
 * The firing of a task reminder, or null when nothing fires. `taskOf` finds a task by id, for a
 * caller that looks up many (the projection's list is searched otherwise).
 */
export function taskReminderItem(
  reminder: ReminderEntity,
  projection: Pick<Projection, 'tasks' | 'lists'>,
  taskOf: (id: string) => TaskEntity | undefined = (id) =>
    projection.tasks.find((candidate) => candidate.id === id),
): TaskDeliveryItem | null {
  if (reminder.triggerKind === 'list_daily' || reminder.taskId === null) return null;
  if (reminder.deletedAt !== null) return null;
  const task = taskOf(reminder.taskId);
  if (!task || task.status !== 'open' || !isVisibleTask(task, projection.lists)) return null;
  let at: string;
  if (reminder.triggerKind === 'absolute') {
    if (reminder.fixedTriggerAt === null) return null;
    at = reminder.fixedTriggerAt;
  } else {
    if (task.due?.kind !== 'datetime' || reminder.offsetMinutes === null) return null;
    at = millisToTimestamp(timestampToMillis(task.due.at) - reminder.offsetMinutes * 60_000);
    // A reminder made after its own firing time would only notify about the past.
    if (compareTimestamps(at, reminder.createdAt) < 0) return null;
  }
  return {
    at,
    version: JSON.stringify([
      reminder.id,
      reminder.triggerKind,
      reminder.fixedTriggerAt,
      reminder.offsetMinutes,
      at,
    ]),
    taskId: task.id,
    taskIds: [task.id],
    title: task.title,
  };
}

/** The daily digest of a list reminder due today, or null when nothing fires. */
export function listReminderItem(
  reminder: ReminderEntity,
  projection: Pick<Projection, 'tasks' | 'lists'>,
  now: Instant,
): TaskDeliveryItem | null {
  if (reminder.triggerKind !== 'list_daily' || reminder.deletedAt !== null) return null;
  if (!reminder.dailyTime || !reminder.timezone) return null;
  let list: ListEntity | undefined;
  if (reminder.listId !== null) {
    list = projection.lists.find((candidate) => candidate.id === reminder.listId);
    if (!list || list.deletedAt !== null || list.archivedAt !== null) return null;
  }
  const zone = reminder.timezone;
  let today: string;
  try {
    today = localDate(millis(now), zone);
  } catch {
    return null;
  }
  const taskIds = projection.tasks
    .filter(
      (task: TaskEntity) =>
        task.status === 'open' &&
        task.listId === reminder.listId &&
        isVisibleTask(task, projection.lists) &&
        task.due !== null &&
        localDateOfDue(task.due, zone)! <= today,
    )
    .map((task) => task.id);
  if (taskIds.length === 0) return null;
  const at = wallTimeToInstant(today, reminder.dailyTime, zone);
  if (at === null) return null;
  return {
    at,
    version: JSON.stringify([
      reminder.id,
      'list_daily',
      reminder.listId,
      reminder.dailyTime,
      reminder.timezone,
      today,
    ]),
    taskId: null,
    taskIds,
    title: list ? list.name : 'My tasks',
  };
}

type ScheduleFields = Pick<
  ReminderEntryEntity,
  'anchorDate' | 'intervalMonths' | 'intervalDays' | 'occurrence'
>;

const isRepeating = (entry: ScheduleFields) =>
  (entry.intervalDays ?? null) !== null || entry.intervalMonths !== null;

/** The due date of occurrence k: the anchor plus k intervals, clamped to shorter months. */
export function reminderEntryDueDate(entry: ScheduleFields, occurrence: number): string {
  const days = entry.intervalDays ?? null;
  if (days !== null) return addDays(entry.anchorDate, days * occurrence);
  return addMonthsClamped(entry.anchorDate, (entry.intervalMonths ?? 0) * occurrence);
}

/** The first occurrence due on or after the date; a one-time entry keeps its own. */
export function reminderEntryOccurrenceFor(entry: ScheduleFields, date: string): number {
  if (!isRepeating(entry)) return entry.occurrence;
  const days = entry.intervalDays ?? null;
  let intervals: number;
  if (days !== null) {
    intervals = daysBetween(entry.anchorDate, date) / days;
  } else {
    const anchor = parseCalendarDate(entry.anchorDate)!;
    const target = parseCalendarDate(date)!;
    const months = 12 * (target.year - anchor.year) + (target.month - anchor.month);
    intervals = months / entry.intervalMonths!;
  }
  let occurrence = Math.max(0, Math.trunc(intervals));
  if (reminderEntryDueDate(entry, occurrence) < date) occurrence += 1;
  return occurrence;
}

/** The entry with its occurrence moved to the one current on the zone's today. */
export function reminderEntryNow<T extends ReminderEntryEntity>(entry: T, now: Instant): T {
  return {
    ...entry,
    occurrence: reminderEntryOccurrenceFor(entry, localDate(millis(now), entry.timezone)),
  };
}

/** The notification of one occurrence, or null when its wall time does not exist. */
export function reminderEntryFiring(
  entry: ReminderEntryEntity,
  occurrence: number,
): ReminderEntryDeliveryItem | null {
  const dueDate = reminderEntryDueDate(entry, occurrence);
  const notificationDay = addDays(dueDate, -entry.daysBefore);
  const at = wallTimeToInstant(notificationDay, entry.time, entry.timezone);
  if (at === null) return null;
  const identity: unknown[] = [
    'reminderEntry',
    entry.id,
    entry.anchorDate,
    entry.intervalMonths,
    occurrence,
    entry.daysBefore,
    entry.time,
    entry.timezone,
    at,
  ];
  if ((entry.intervalDays ?? null) !== null) identity.push(entry.intervalDays);
  return {
    at,
    version: JSON.stringify(identity),
    reminderEntryId: entry.id,
    dueDate,
    title: entry.title,
  };
}

const HOUR_MS = 3_600_000;

/**
 * When the zone's next day begins after `now` (ms): the day of list digests and repeating entries.
 * Where the zone's clocks skip midnight, or the zone cannot be read, an hour on.
 */
export function nextDayStart(now: number, zone: string): number {
  try {
    const start = wallTimeToInstant(addDays(localDate(now, zone), 1), '00:00', zone);
    const at = start === null ? NaN : timestampToMillis(start);
    return at > now ? at : now + HOUR_MS;
  } catch {
    return now + HOUR_MS;
  }
}

/** The occurrence of a repeating entry that reminderEntryItem looks at on the zone's `today`. */
function currentOccurrence(entry: ReminderEntryEntity, today: string): number {
  const horizon = addDays(today, entry.daysBefore);
  const occurrence = reminderEntryOccurrenceFor(entry, horizon);
  return occurrence > 0 && reminderEntryDueDate(entry, occurrence) > horizon
    ? occurrence - 1
    : occurrence;
}

/**
 * The earliest instant after `now` (ms) at which reminderEntryItem may answer otherwise for the
 * entry, or null when it answers the same from now on: within one day of the entry's zone, its
 * answer moves only when one of the two firings it looks at comes.
 */
export function reminderEntryNextChange(entry: ReminderEntryEntity, now: number): number | null {
  if (entry.deletedAt !== null || entry.archivedAt !== null || entry.completedAt !== null) {
    return null;
  }
  const later = (item: ReminderEntryDeliveryItem | null) => {
    const at = item === null ? NaN : timestampToMillis(item.at);
    return at > now ? at : Infinity;
  };
  if (!isRepeating(entry)) {
    const at = later(reminderEntryFiring(entry, entry.occurrence));
    return at === Infinity ? null : at;
  }
  let today: string;
  try {
    today = localDate(now, entry.timezone);
  } catch {
    return null;
  }
  const occurrence = currentOccurrence(entry, today);
  return Math.min(
    later(reminderEntryFiring(entry, occurrence)),
    occurrence > 0 ? later(reminderEntryFiring(entry, occurrence - 1)) : Infinity,
    nextDayStart(now, entry.timezone),
  );
}

/**
 * The firing of a reminder entry that is due at `now`: the last occurrence whose notification
 * has come and whose due date has not passed. The stored occurrence of a repeating entry plays
 * no part.
 */
export function reminderEntryItem(
  entry: ReminderEntryEntity,
  now: Instant,
): ReminderEntryDeliveryItem | null {
  if (entry.deletedAt !== null || entry.archivedAt !== null || entry.completedAt !== null) {
    return null;
  }
  const notBeforeCreation = (item: ReminderEntryDeliveryItem | null) =>
    item !== null && compareTimestamps(item.at, entry.createdAt) >= 0 ? item : null;
  if (!isRepeating(entry)) return notBeforeCreation(reminderEntryFiring(entry, entry.occurrence));

  const nowMs = millis(now);
  let today: string;
  try {
    today = localDate(nowMs, entry.timezone);
  } catch {
    return null;
  }
  const occurrence = currentOccurrence(entry, today);
  let item = reminderEntryFiring(entry, occurrence);
  if (item !== null && timestampToMillis(item.at) > nowMs && occurrence > 0) {
    item = reminderEntryFiring(entry, occurrence - 1);
  }
  if (item === null || item.dueDate < today) return null;
  return notBeforeCreation(item);
}
