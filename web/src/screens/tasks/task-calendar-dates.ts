// The dates of the week and calendar layouts: which day a task stands on, the month grid, month
// steps inside years 1 to 9999, the English date labels and the forecast filter of the screen.
import {
  addDays,
  calendarDateToDays,
  daysToCalendarDate,
  localDateOfDue,
  matchesArchiveFilter,
  parseCalendarDate,
  weekdayOf,
  type ArchiveFilter,
  type ListEntity,
  type Priority,
  type TaskEntity,
  type WeekPreviews,
} from '../../model';
import type { TaskView } from '../screen-props';
import { cardIdOf } from './task-board';

export type Forecast = WeekPreviews['previews'][number];

export const FIRST_DATE = '0001-01-01';
export const LAST_DATE = '9999-12-31';
export const FIRST_MONTH = '0001-01';
export const LAST_MONTH = '9999-12';
const FIRST_DAY_NUMBER = calendarDateToDays(FIRST_DATE);
const LAST_DAY_NUMBER = calendarDateToDays(LAST_DATE);

type DatedTask = Pick<TaskEntity, 'due' | 'scheduled'>;

/**
 * The day a task stands on: its work-on day until that day comes, then its deadline day; with
 * only one of the two, that one; with neither, none.
 */
export function taskCalendarDay(task: DatedTask, zone: string, today: string): string | null {
  const scheduled = localDateOfDue(task.scheduled, zone);
  const due = localDateOfDue(task.due, zone);
  if (scheduled !== null && due !== null && today >= scheduled) return due;
  return scheduled ?? due;
}

type PlacedTask = Pick<TaskEntity, 'due' | 'scheduled' | 'status' | 'deletedAt'>;

const counts = (task: PlacedTask, includeCompleted: boolean) =>
  task.deletedAt === null && (includeCompleted || task.status === 'open');

/** The tasks standing on a day, in the given order. */
export function tasksOnDay<T extends PlacedTask>(
  tasks: readonly T[],
  day: string,
  zone: string,
  includeCompleted: boolean,
  today: string,
): T[] {
  return tasks.filter(
    (task) => counts(task, includeCompleted) && taskCalendarDay(task, zone, today) === day,
  );
}

/**
 * Every counted task grouped by its day, each day in the given order: one pass for a whole week
 * or month, since reading a timed value in a zone goes through the platform's formatter.
 */
export function tasksByDay<T extends PlacedTask>(
  tasks: readonly T[],
  zone: string,
  includeCompleted: boolean,
  today: string,
): Map<string, T[]> {
  const days = new Map<string, T[]>();
  for (const task of tasks) {
    if (!counts(task, includeCompleted)) continue;
    const day = taskCalendarDay(task, zone, today);
    if (day === null) continue;
    const group = days.get(day);
    if (group) group.push(task);
    else days.set(day, [task]);
  }
  return days;
}

/** How many tasks have neither deadline nor work-on date. */
export function undatedCount(tasks: readonly DatedTask[]): number {
  return tasks.filter((task) => task.due === null && task.scheduled === null).length;
}

const MONTH_TEXT = /^(\d{4})-(\d{2})$/;

/** Year and month of a "YYYY-MM" text inside years 1 to 9999, or null. */
export function parseMonth(text: string): { year: number; month: number } | null {
  const match = MONTH_TEXT.exec(text);
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  if (year < 1 || month < 1 || month > 12) return null;
  return { year, month };
}

const monthText = (year: number, month: number) =>
  `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}`;

/** The month n months after a month, held inside 0001-01 and 9999-12. */
export function shiftMonth(month: string, n: number): string {
  const parsed = parseMonth(month);
  if (!parsed) throw new RangeError(`Invalid month: ${month}`);
  const index = parsed.year * 12 + parsed.month - 1 + n;
  const clamped = Math.min(Math.max(index, 12), 9999 * 12 + 11);
  const year = Math.floor(clamped / 12);
  return monthText(year, clamped - year * 12 + 1);
}

/** The month ("YYYY-MM") of a calendar date. */
export const monthOf = (date: string) => date.slice(0, 7);

/** A date entered by the user when it names a day of years 1 to 9999, else null. */
export function enteredDate(text: string): string | null {
  const date = parseCalendarDate(text);
  return date && date.year >= 1 ? text : null;
}

/**
 * The 42 days of a month's six-week grid, from the Monday on or before its first day. Days that
 * would fall outside years 1 to 9999 are null: the grid of 9999-12 ends with empty cells.
 */
export function monthGridDays(month: string): (string | null)[] {
  const parsed = parseMonth(month);
  if (!parsed) throw new RangeError(`Invalid month: ${month}`);
  const first = `${monthText(parsed.year, parsed.month)}-01`;
  const start = calendarDateToDays(first) - ((weekdayOf(first) + 6) % 7);
  return Array.from({ length: 42 }, (_, index) => {
    const day = start + index;
    return day < FIRST_DAY_NUMBER || day > LAST_DAY_NUMBER ? null : daysToCalendarDate(day);
  });
}

/** The seven days of the week that starts on a Monday; none past 9999-12-31. */
export function weekDays(first: string): string[] {
  const start = calendarDateToDays(first);
  const days: string[] = [];
  for (let day = start; day < start + 7 && day <= LAST_DAY_NUMBER; day += 1) {
    days.push(daysToCalendarDate(day));
  }
  return days;
}

/** The first day of the week n weeks on, or null when that week leaves years 1 to 9999. */
export function shiftWeek(first: string, n: number): string | null {
  const day = calendarDateToDays(first) + 7 * n;
  return day < FIRST_DAY_NUMBER || day > LAST_DAY_NUMBER ? null : addDays(first, 7 * n);
}

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
];

/** "Monday, March 2, 2026": spelled out from the date alone, so no zone can move it. */
export function longDateLabel(date: string): string {
  const civil = parseCalendarDate(date);
  if (!civil) return date;
  return `${WEEKDAYS[weekdayOf(date)]}, ${MONTHS[civil.month - 1]} ${civil.day}, ${civil.year}`;
}

/** "March 2026". */
export function monthLabel(month: string): string {
  const parsed = parseMonth(month);
  return parsed ? `${MONTHS[parsed.month - 1]} ${parsed.year}` : month;
}

const VIETNAMESE_WEEKDAYS = ['CN', 'T2', 'T3', 'T4', 'T5', 'T6', 'T7'];
const shortWeekdayFormats = new Map<string, Intl.DateTimeFormat>();

/** The short weekday name of a date: a fixed abbreviation in Vietnamese, else the locale's. */
export function shortWeekday(date: string, locale: string): string {
  const weekday = weekdayOf(date);
  if (locale === 'vi' || locale.startsWith('vi-')) return VIETNAMESE_WEEKDAYS[weekday];
  let format = shortWeekdayFormats.get(locale);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { weekday: 'short', timeZone: 'UTC' });
    shortWeekdayFormats.set(locale, format);
  }
  // Any day of the same weekday will do: 4 to 10 January 1970 run Sunday to Saturday.
  const instant = new Date(0);
  instant.setUTCDate(4 + weekday);
  return format.format(instant);
}

export interface ForecastFilters {
  lists: readonly ListEntity[];
  listFilter: ArchiveFilter;
  hiddenListIds: readonly string[];
  selectedPriorities: readonly Priority[];
  starredOnly: boolean;
  view: TaskView;
  searchQuery: string;
  today: string;
}

/** The tasks screen's filter for forecasts, the same as for its tasks as far as they apply. */
export function forecastFilter(filters: ForecastFilters): (forecast: Forecast) => boolean {
  const lists = new Map(filters.lists.map((list) => [list.id, list]));
  const hidden = new Set(filters.hiddenListIds);
  const priorities = new Set(filters.selectedPriorities);
  const query = filters.searchQuery.trim().toLowerCase();
  return (forecast) => {
    let archivedAt: string | null = null;
    if (forecast.listId !== null) {
      const list = lists.get(forecast.listId);
      if (!list || list.deletedAt !== null) return false;
      archivedAt = list.archivedAt;
    }
    if (!matchesArchiveFilter(archivedAt, filters.listFilter)) return false;
    if (hidden.has(cardIdOf(forecast.listId))) return false;
    if (!priorities.has(forecast.priority)) return false;
    if (filters.starredOnly && !forecast.starred) return false;
    if (filters.view === 'Completed') return false;
    if (filters.view === 'Today' && forecast.period !== filters.today) return false;
    if (filters.view === 'Upcoming' && forecast.period <= filters.today) return false;
    return `${forecast.title}\n${forecast.description}`.toLowerCase().includes(query);
  };
}
