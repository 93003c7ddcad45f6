// Claiming due reminder occurrences: each occurrence, named by an identity text that includes
// its time and settings, is claimed once, and claims are grouped into summary notifications.

import {
  compareTimestamps,
  entitiesOf,
  listReminderItem,
  reminderEntryItem,
  taskReminderItem,
  timestampToMillis,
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
  const take = (at: string, identity: string) =>
    compareTimestamps(at, now) <= 0 &&
    !Object.hasOwn(document.deliveries, identity) &&
    !Object.hasOwn(recorded, identity);

  for (const reminder of projection.reminders) {
    const item =
      reminder.triggerKind === 'list_daily'
        ? listReminderItem(reminder, projection, now)
        : taskReminderItem(reminder, projection);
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
