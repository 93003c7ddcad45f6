// The week request of the fake web service: the tasks that the account's routines will generate
// in the seven days from a Monday, computed from the routines the service holds.
import {
  addDays,
  calendarDateToDays,
  localDateOfDue,
  parseRRule,
  routineMatchesDate,
  routineScheduledTime,
  wallTimeToInstant,
  type DueValue,
  type Projection,
  type WeekPreviews,
} from '../../../web/src/model/index.ts';

type Preview = WeekPreviews['previews'][number];

const LAST_DAY = calendarDateToDays('9999-12-31');

/**
 * One preview per day of the week on which a live, unpaused routine occurs, inside its active
 * dates, unless a task of that routine already stands on that day. A routine with a time is due
 * at that wall time in the zone; one without is due on the date.
 */
export function weekPreviews(projection: Projection, start: string, timezone: string): Preview[] {
  const first = calendarDateToDays(start);
  const days: string[] = [];
  for (let offset = 0; offset < 7 && first + offset <= LAST_DAY; offset += 1) {
    days.push(addDays(start, offset));
  }
  const generated = new Set(
    projection.tasks
      .filter((task) => task.deletedAt === null && task.routineId !== null)
      .map((task) => `${task.routineId}:${localDateOfDue(task.due, timezone)}`),
  );
  const previews: Preview[] = [];
  for (const routine of projection.routines) {
    if (routine.deletedAt !== null || routine.paused) continue;
    const rule = parseRRule(routine.cron);
    if (!rule) continue;
    const time = routineScheduledTime(routine.cron);
    for (const day of days) {
      if (day < routine.activeFrom) continue;
      if (routine.activeUntil !== null && day > routine.activeUntil) continue;
      if (!routineMatchesDate(rule, routine.activeFrom, day)) continue;
      if (generated.has(`${routine.id}:${day}`)) continue;
      const at = time === null ? null : wallTimeToInstant(day, time, timezone);
      const due: DueValue = at === null ? { kind: 'date', date: day } : { kind: 'datetime', at };
      previews.push({
        routineId: routine.id,
        period: day,
        due,
        title: routine.title,
        description: routine.description,
        listId: routine.listId,
        priority: routine.priority,
        starred: routine.starred,
        tagIds: routine.tagIds,
      });
    }
  }
  return previews.sort((a, b) => (a.period < b.period ? -1 : a.period > b.period ? 1 : 0));
}
