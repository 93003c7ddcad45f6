// Claiming due reminder occurrences: each occurrence, named by an identity text that includes
// its time and settings, is claimed once, and claims are grouped into summary notifications.

import {
  compareTimestamps,
  entitiesOf,
  listReminderItem,
  nextDayStart,
  reminderEntryItem,
  reminderEntryNextChange,
  taskReminderItem,
  timestampToMillis,
  type Projection,
  type TaskEntity,
} from '../model';
import type { ReminderOccurrence } from './bridge';
import type { LocalAccountDocument } from './account-document';

export interface ReminderClaim {
  scheduledAt: string;
  identity: string;
  taskId: string | null;
  taskIds: string[];
  reminderEntryIds?: string[];
  reminderOccurrences?: ReminderOccurrence[];
  title: string;
}

/** Finds the projection's tasks by id, for passes that look up one per reminder. */
function taskIndex(projection: Projection): (id: string) => TaskEntity | undefined {
  const tasks = new Map<string, TaskEntity>();
  // The first task of an id wins, as a search of the list would find it.
  for (const task of projection.tasks) if (!tasks.has(task.id)) tasks.set(task.id, task);
  return (id) => tasks.get(id);
}

/**
 * Marks every due, unclaimed occurrence "claimed" in the document and answers the claims. An
 * identity in `recorded` (deliveries of an earlier sign-in of the account) counts as claimed.
 */
export function claimDueReminders(
  document: LocalAccountDocument,
  now: string,
  recorded: Readonly<Record<string, unknown>> = {},
): ReminderClaim[] {
  const claims: ReminderClaim[] = [];
  const projection = document.projection;
  const taskOf = taskIndex(projection);
  const take = (at: string, identity: string) =>
    compareTimestamps(at, now) <= 0 &&
    !Object.hasOwn(document.deliveries, identity) &&
    !Object.hasOwn(recorded, identity);

  for (const reminder of projection.reminders) {
    const item =
      reminder.triggerKind === 'list_daily'
        ? listReminderItem(reminder, projection, now)
        : taskReminderItem(reminder, projection, taskOf);
    if (item === null || !take(item.at, item.version)) continue;
    document.deliveries[item.version] = 'claimed';
    claims.push({
      scheduledAt: item.at,
      identity: item.version,
      taskId: item.taskId,
      taskIds: item.taskIds,
      title: item.title,
    });
  }
  for (const entry of entitiesOf(projection, 'reminderEntry')) {
    const item = reminderEntryItem(entry, now);
    if (item === null || !take(item.at, item.version)) continue;
    document.deliveries[item.version] = 'claimed';
    claims.push({
      scheduledAt: item.at,
      identity: item.version,
      taskId: null,
      taskIds: [],
      reminderEntryIds: [entry.id],
      reminderOccurrences: [{ reminderEntryId: entry.id, dueDate: item.dueDate }],
      title: item.title,
    });
  }
  return claims;
}

/** Claims are looked for again at least this often, whatever the document says. */
export const CLAIM_RECHECK_MS = 3_600_000;

/**
 * The earliest instant after `now` (ms) at which claimDueReminders could claim something in this
 * document when it claims nothing at `now`: the next firing not yet delivered, or the start of
 * a day on which a list digest or a repeating entry may fire otherwise; at most an hour on.
 */
export function nextClaimAt(document: LocalAccountDocument, now: number): number {
  const projection = document.projection;
  const taskOf = taskIndex(projection);
  const dayStarts = new Map<string, number>();
  const dayStart = (zone: string) => {
    let at = dayStarts.get(zone);
    if (at === undefined) dayStarts.set(zone, (at = nextDayStart(now, zone)));
    return at;
  };
  let next = now + CLAIM_RECHECK_MS;
  const firing = (item: { at: string; version: string } | null) => {
    if (item === null || Object.hasOwn(document.deliveries, item.version)) return;
    const at = timestampToMillis(item.at);
    if (at > now && at < next) next = at;
  };
  for (const reminder of projection.reminders) {
    if (reminder.triggerKind === 'list_daily') {
      if (reminder.deletedAt !== null || !reminder.timezone) continue;
      firing(listReminderItem(reminder, projection, now));
      next = Math.min(next, dayStart(reminder.timezone));
    } else {
      firing(taskReminderItem(reminder, projection, taskOf));
    }
  }
  for (const entry of entitiesOf(projection, 'reminderEntry')) {
    const change = reminderEntryNextChange(entry, now);
    if (change !== null && change < next) next = change;
  }
  return next;
}

export interface ClaimGroup {
  claims: ReminderClaim[];
  count: number;
  taskIds: string[];
  reminderEntryIds: string[];
  reminderOccurrences: ReminderOccurrence[];
}

/** One notification per instant and per kind (tasks, reminder entries), in claim order. */
export function groupClaims(claims: ReminderClaim[]): ClaimGroup[] {
  const groups = new Map<string, ReminderClaim[]>();
  for (const claim of claims) {
    const kind = claim.reminderEntryIds ? 'reminders' : 'tasks';
    const key = `${kind}:${timestampToMillis(claim.scheduledAt)}`;
    const group = groups.get(key);
    if (group) group.push(claim);
    else groups.set(key, [claim]);
  }
  return [...groups.values()].map((members) => {
    const taskIds = [...new Set(members.flatMap((claim) => claim.taskIds))];
    const reminderEntryIds = [...new Set(members.flatMap((claim) => claim.reminderEntryIds ?? []))];
    return {
      claims: members,
      count: taskIds.length > 0 ? taskIds.length : reminderEntryIds.length,
      taskIds,
      reminderEntryIds,
      reminderOccurrences: members.flatMap((claim) => claim.reminderOccurrences ?? []),
    };
  });
}
