// The values of the task and routine editor form, their checks, and the conversions between
// them and the stored task and routine.
import {
  buildDueValue,
  buildRRule,
  localDate,
  parseRRule,
  routineScheduledTime,
  splitDueValue,
  utcDateOfMillis,
  weekdayOf,
  type DueValue,
  type Priority,
  type RoutineEntity,
  type RoutineFrequency,
  type TaskEntity,
} from '../../model';
import { dropDeletedReferences, type KnownReferences } from '../../kit/references';

export const REMINDER_PRESETS = [
  'none',
  'deadline',
  'fifteen-min',
  'one-hour',
  'four-hour',
  'one-day',
] as const;
export type ReminderPreset = (typeof REMINDER_PRESETS)[number];

const PRESET_MINUTES: Readonly<Record<ReminderPreset, number>> = {
  none: 0,
  deadline: 0,
  'fifteen-min': 15,
  'one-hour': 60,
  'four-hour': 240,
  'one-day': 1440,
};

export function reminderPresetMinutes(preset: ReminderPreset): number {
  return PRESET_MINUTES[preset];
}

export interface TaskFormValues {
  title: string;
  description: string;
  dueDate: string;
  dueTime: string;
  /** The stored deadline, kept so that an untouched one is saved unchanged. */
  due: DueValue | null;
  scheduledDate: string;
  scheduledTime: string;
  scheduled: DueValue | null;
  listId: string | null;
  priority: Priority;
  tagIds: string[];
  reminder: ReminderPreset;
  starred: boolean;
}

export type CustomUnit = 'daily' | 'weekly' | 'monthly';

export interface RoutineFormValues {
  title: string;
  description: string;
  frequency: RoutineFrequency;
  /** Sunday 0 to Saturday 6, ascending. */
  weekdays: number[];
  monthDays: number[];
  customInterval: number;
  customUnit: CustomUnit;
  activeFrom: string;
  activeUntil: string | null;
  time: string;
  listId: string | null;
  priority: Priority;
  tagIds: string[];
  starred: boolean;
  reminder: ReminderPreset;
}

/** What the form hands its caller for a routine: the values with the rule they describe. */
export type RoutineResultValues = RoutineFormValues & { cron: string };

export type TaskPatch = Partial<
  Pick<
    TaskEntity,
    'title' | 'description' | 'priority' | 'starred' | 'due' | 'scheduled' | 'listId' | 'tagIds'
  >
>;

/** The routine fields a save writes. */
export type RoutineInput = Pick<
  RoutineEntity,
  | 'title'
  | 'description'
  | 'listId'
  | 'frequency'
  | 'cron'
  | 'activeFrom'
  | 'activeUntil'
  | 'windowMinutes'
  | 'naggingIntervalMinutes'
  | 'priority'
  | 'starred'
  | 'remindAtDue'
  | 'tagIds'
>;

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export function taskFormValues(
  task: TaskEntity | null | undefined,
  timezone?: string | null,
): TaskFormValues {
  const due = splitDueValue(task?.due, timezone);
  const scheduled = splitDueValue(task?.scheduled, timezone);
  return {
    title: task?.title ?? '',
    description: task?.description ?? '',
    dueDate: due.day,
    dueTime: due.time,
    due: task?.due ?? null,
    scheduledDate: scheduled.day,
    scheduledTime: scheduled.time,
    scheduled: task?.scheduled ?? null,
    listId: task?.listId ?? null,
    priority: task?.priority ?? 'none',
    tagIds: [...(task?.tagIds ?? [])],
    reminder: 'none',
    starred: task?.starred ?? false,
  };
}

function dueFromFields(
  stored: DueValue | null,
  day: string,
  time: string,
  timezone: string | null | undefined,
): DueValue | null {
  if (stored) {
    const split = splitDueValue(stored, timezone);
    if (split.day === day && split.time === time) return stored;
  }
  return buildDueValue(day, time, timezone);
}

/**
 * The deadline and work-on values of the form. A field left as loaded keeps its stored value, so
 * that its exact instant survives; a time without a date, or a wall time the zone skips, fails
 * with "VALIDATION_FAILED".
 */
export function formDueValues(
  values: TaskFormValues,
  timezone?: string | null,
): { due: DueValue | null; scheduled: DueValue | null } {
  return {
    due: dueFromFields(values.due, values.dueDate, values.dueTime, timezone),
    scheduled: dueFromFields(
      values.scheduled,
      values.scheduledDate,
      values.scheduledTime,
      timezone,
    ),
  };
}

const PATCH_FIELDS = [
  'title',
  'description',
  'priority',
  'starred',
  'due',
  'scheduled',
  'listId',
  'tagIds',
] as const;

/**
 * The fields of the form's result that differ from the task it opened on, less those the task as
 * stored now already holds (written meanwhile by another device); empty when nothing changed.
 */
export function taskPatchFromForm(
  task: TaskEntity,
  values: Pick<TaskFormValues, (typeof PATCH_FIELDS)[number]>,
  stored: TaskEntity = task,
): TaskPatch {
  const patch: Record<string, unknown> = {};
  for (const field of PATCH_FIELDS) {
    if (!sameJson(values[field], task[field]) && !sameJson(values[field], stored[field]))
      patch[field] = values[field];
  }
  return patch as TaskPatch;
}

const WORKDAYS = [1, 2, 3, 4, 5];

function todayIn(timezone: string | null | undefined, now: number | string): string {
  if (timezone) {
    try {
      return localDate(now, timezone);
    } catch {
      // An unknown zone falls back to the UTC date below.
    }
  }
  return utcDateOfMillis(typeof now === 'number' ? now : Date.parse(now));
}

const PRESET_BY_WINDOW: ReadonlyMap<number, ReminderPreset> = new Map([
  [15, 'fifteen-min'],
  [60, 'one-hour'],
  [240, 'four-hour'],
  [1440, 'one-day'],
]);

export interface RoutineDefaults {
  /** The account's zone: a new routine starts today there, not on the UTC date. */
  timezone?: string | null;
  now?: number | string;
}

export function routineFormValues(
  routine: RoutineEntity | null | undefined,
  { timezone, now = Date.now() }: RoutineDefaults = {},
): RoutineFormValues {
  const rule = routine ? parseRRule(routine.cron) : null;
  const activeFrom = routine?.activeFrom ?? todayIn(timezone, now);
  const time = routine ? (routineScheduledTime(routine.cron) ?? '') : '';
  const weekdays =
    rule && rule.byWeekday.length > 0
      ? [...rule.byWeekday]
      : rule?.freq === 'WEEKLY' && routine?.activeFrom
        ? [weekdayOf(routine.activeFrom)]
        : [...WORKDAYS];
  const monthDays =
    rule && rule.byMonthDay.length > 0
      ? [...rule.byMonthDay]
      : rule?.freq === 'MONTHLY' && routine?.activeFrom
        ? [Number(routine.activeFrom.slice(8, 10))]
        : [1];
  return {
    title: routine?.title ?? '',
    description: routine?.description ?? '',
    frequency: routine?.frequency ?? 'daily',
    weekdays,
    monthDays,
    customInterval: rule?.interval ?? 1,
    customUnit: rule?.freq === 'WEEKLY' ? 'weekly' : rule?.freq === 'MONTHLY' ? 'monthly' : 'daily',
    activeFrom,
    activeUntil: routine?.activeUntil ?? null,
    time,
    listId: routine?.listId ?? null,
    priority: routine?.priority ?? 'none',
    tagIds: [...(routine?.tagIds ?? [])],
    starred: routine?.starred ?? false,
    reminder:
      routine && time !== '' && routine.remindAtDue
        ? (PRESET_BY_WINDOW.get(routine.windowMinutes) ?? 'deadline')
        : 'none',
  };
}

/** The recurrence rule the schedule fields describe; throws when a field is out of range. */
export function routineCron(values: RoutineFormValues): string {
  const [hourText, minuteText] = values.time.split(':');
  const hour = Number.parseInt(hourText ?? '', 10);
  const minute = Number.parseInt(minuteText ?? '', 10);
  const clock =
    values.time.includes(':') && Number.isInteger(hour) && Number.isInteger(minute)
      ? { byHour: hour, byMinute: minute }
      : {};
  if (values.frequency === 'custom') {
    return buildRRule('custom', {
      interval: Math.max(1, values.customInterval || 1),
      byWeekday: values.customUnit === 'weekly' ? values.weekdays : undefined,
      byMonthDay: values.customUnit === 'monthly' ? values.monthDays : undefined,
      ...clock,
    });
  }
  return buildRRule(values.frequency, {
    interval: values.customInterval,
    byWeekday: values.frequency === 'weekly' ? values.weekdays : undefined,
    byMonthDay: values.frequency === 'monthly' ? values.monthDays : undefined,
    ...clock,
  });
}

const SCHEDULE_FIELDS = [
  'frequency',
  'weekdays',
  'monthDays',
  'customInterval',
  'customUnit',
  'activeFrom',
  'time',
] as const;

/**
 * The routine a save writes. An untouched schedule keeps the stored rule text as it is, and an
 * untouched reminder keeps its stored window and due flag.
 */
export function routineFromForm(values: RoutineFormValues, routine?: RoutineEntity): RoutineInput {
  const stored = routine ? routineFormValues(routine) : null;
  const scheduleKept =
    routine !== undefined &&
    stored !== null &&
    routine.cron !== '' &&
    SCHEDULE_FIELDS.every((field) => sameJson(values[field], stored[field]));
  const reminderKept =
    routine !== undefined && stored !== null && values.reminder === stored.reminder;
  return {
    title: values.title.trim(),
    description: values.description,
    listId: values.listId,
    frequency: values.frequency,
    cron: scheduleKept ? routine.cron : routineCron(values),
    activeFrom: values.activeFrom,
    activeUntil: values.activeUntil,
    windowMinutes: reminderKept ? routine.windowMinutes : reminderPresetMinutes(values.reminder),
    naggingIntervalMinutes: routine?.naggingIntervalMinutes ?? 0,
    priority: values.priority,
    starred: values.starred,
    remindAtDue:
      reminderKept && values.time === stored.time
        ? routine.remindAtDue
        : values.time !== '' && values.reminder !== 'none',
    tagIds: values.tagIds,
  };
}

export type FormCheckFailure =
  | 'titleRequired'
  | 'dueDateRequired'
  | 'reminderDueDateTime'
  | 'endDateAfterStart'
  | 'routineTimeRequired';

export interface TaskCheckOptions {
  requireDueDate?: boolean;
  hideReminderPreset?: boolean;
}

/** The first check a task's values fail, in the order the form reports them, or null. */
export function checkTaskValues(
  values: TaskFormValues,
  { requireDueDate = false, hideReminderPreset = false }: TaskCheckOptions = {},
): FormCheckFailure | null {
  if (values.title.trim() === '') return 'titleRequired';
  if (requireDueDate && values.dueDate.trim() === '') return 'dueDateRequired';
  if (
    !hideReminderPreset &&
    values.reminder !== 'none' &&
    (values.dueDate.trim() === '' || values.dueTime.trim() === '')
  ) {
    return 'reminderDueDateTime';
  }
  return null;
}

/** The first check a routine's values fail, in the order the form reports them, or null. */
export function checkRoutineValues(
  values: RoutineFormValues,
  { hideReminderPreset = false }: Pick<TaskCheckOptions, 'hideReminderPreset'> = {},
): FormCheckFailure | null {
  if (values.title.trim() === '') return 'titleRequired';
  if (values.activeUntil !== null && values.activeUntil < values.activeFrom) {
    return 'endDateAfterStart';
  }
  if (!hideReminderPreset && values.reminder !== 'none' && values.time.trim() === '') {
    return 'routineTimeRequired';
  }
  return null;
}

/** The task values the form hands its caller. */
export function taskResultValues(
  values: TaskFormValues,
  known: KnownReferences,
  timezone?: string | null,
): TaskFormValues {
  const kept = dropDeletedReferences(values, known);
  return { ...kept, title: kept.title.trim(), ...formDueValues(kept, timezone) };
}

/** The routine values the form hands its caller. */
export function routineResultValues(
  values: RoutineFormValues,
  known: KnownReferences,
): RoutineResultValues {
  const kept = dropDeletedReferences(values, known);
  return { ...kept, title: kept.title.trim(), cron: routineCron(kept) };
}

/** Adds or removes a weekday or month day; the last chosen one stays, and the order ascends. */
export function toggleScheduleValue(values: readonly number[], value: number): number[] {
  if (values.includes(value)) {
    return values.length === 1 ? [...values] : values.filter((item) => item !== value);
  }
  return [...values, value].sort((a, b) => a - b);
}

/** "Repeat every": an empty, zero or unreadable entry counts as 1. */
export function repeatInterval(text: string): number {
  const value = Math.trunc(Number(text));
  if (!Number.isFinite(value) || value < 1) return 1;
  return value;
}
