// What the notification centre and the focus view show of the desktop inbox: items built from its
// entries, their day groups, and the tasks and reminder entries an opened entry still points to.
import { formatDateTime, localDate, type DateFormat, type TimeFormat } from '../../model';
import type { NativeNotification, ReadyWorkspace } from '../../store/workspace-contract';
import { joinIsolated } from '../../i18n/isolate';

export type NotificationKind = 'test' | 'reminder' | 'task';
export type NotificationSeverity = 'critical' | 'warning' | 'info';

export interface NotificationItem {
  id: string;
  kind: NotificationKind;
  source: string;
  targets: string[];
  title: string;
  message: string;
  severity: NotificationSeverity;
  read: boolean;
  groupKey: string;
  groupDate: string;
  time: string;
}

type Translate = (key: string, fallback: string) => string;

export interface DisplayFormats {
  zone: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
}

function systemZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

/** The account's zone and the user's date and time formats. */
export function displayFormats(workspace: ReadyWorkspace): DisplayFormats {
  return {
    zone: workspace.timezone || systemZone(),
    dateFormat: workspace.preferences?.dateFormat ?? 'DD/MM/YYYY',
    timeFormat: workspace.preferences?.timeFormat ?? '24h',
  };
}

type Task = ReadyWorkspace['tasks'][number];
type ReminderEntry = ReadyWorkspace['reminderEntries'][number];

/** A task that still belongs on a board: not deleted, and in no list or in a live one. */
export function isActiveTask(task: Task, lists: ReadyWorkspace['lists']): boolean {
  if (task.deletedAt !== null) return false;
  if (task.listId === null) return true;
  const list = lists.find((candidate) => candidate.id === task.listId);
  return list !== undefined && list.deletedAt === null && list.archivedAt === null;
}

function pick<T extends { id: string }>(
  ids: readonly string[],
  pool: readonly T[],
  keep: (v: T) => boolean,
) {
  const byId = new Map(pool.map((value) => [value.id, value]));
  const found: T[] = [];
  for (const id of ids) {
    const value = byId.get(id);
    if (value !== undefined && keep(value)) found.push(value);
  }
  return found;
}

export function buildNotificationItems(
  entries: readonly NativeNotification[],
  workspace: ReadyWorkspace,
  t: Translate,
  formats: DisplayFormats = displayFormats(workspace),
): NotificationItem[] {
  const { zone, dateFormat, timeFormat } = formats;
  const items = entries.map((entry): NotificationItem => {
    const kind: NotificationKind = entry.test
      ? 'test'
      : entry.reminderEntryIds.length > 0
        ? 'reminder'
        : 'task';
    const targets =
      kind === 'reminder'
        ? pick(entry.reminderEntryIds, workspace.reminderEntries, (e) => e.deletedAt === null).map(
            (e) => e.title,
          )
        : kind === 'task'
          ? pick(entry.taskIds, workspace.tasks, (task) => isActiveTask(task, workspace.lists)).map(
              (task) => task.title,
            )
          : [];
    let title: string;
    if (kind === 'test') title = t('notifications.desktopTest', 'Talvor notification test');
    else if (entry.count === 1 && targets.length === 1) title = targets[0];
    else {
      const one = entry.count === 1;
      const noun =
        kind === 'reminder'
          ? one
            ? t('notifications.reminderItem', 'reminder')
            : t('notifications.reminderItems', 'reminders')
          : one
            ? t('notifications.taskItem', 'task')
            : t('notifications.taskItems', 'tasks');
      title = `${entry.count} ${noun}`;
    }
    let message = '';
    if (entry.status === 'uncertain') {
      message = t('notifications.deliveryUnconfirmed', 'Delivery unconfirmed. Open to review.');
    } else if (kind === 'test') {
      message = t(
        'notifications.desktopTestMessage',
        'Open this notification to test task navigation.',
      );
    } else if (entry.count > 1) {
      message = joinIsolated(targets.slice(0, 2), ' · ');
    }
    const created = new Date(entry.createdAt).toISOString();
    const groupKey = localDate(entry.createdAt, zone);
    return {
      id: entry.id,
      kind,
      source:
        kind === 'test'
          ? t('notifications.testLabel', 'Test')
          : kind === 'reminder'
            ? t('nav.reminders', 'Reminders')
            : t('nav.tasks', 'Tasks'),
      targets,
      title,
      message,
      severity: entry.status === 'uncertain' ? 'warning' : 'info',
      read: entry.read,
      groupKey,
      groupDate: formatDateTime(groupKey, zone, dateFormat, timeFormat),
      time: formatDateTime(created, zone, dateFormat, timeFormat),
    };
  });
  const created = new Map(entries.map((entry) => [entry.id, entry.createdAt]));
  return items.sort((a, b) => created.get(b.id)! - created.get(a.id)!);
}

export type NotificationBlock =
  | { type: 'group'; key: string; kind: 'task' | 'reminder'; items: NotificationItem[] }
  | { type: 'single'; item: NotificationItem };

/** Task and reminder items of one kind and day share a group, in the order of its first item. */
export function groupNotificationItems(items: readonly NotificationItem[]): NotificationBlock[] {
  const blocks: NotificationBlock[] = [];
  const groups = new Map<string, NotificationBlock & { type: 'group' }>();
  for (const item of items) {
    if (item.kind === 'test') {
      blocks.push({ type: 'single', item });
      continue;
    }
    const key = `${item.kind}:${item.groupKey}`;
    const group = groups.get(key);
    if (group) {
      group.items.push(item);
      continue;
    }
    const created = { type: 'group' as const, key, kind: item.kind, items: [item] };
    groups.set(key, created);
    blocks.push(created);
  }
  return blocks;
}

/** What an opened inbox entry points to that can still be shown. */
export interface FocusContent {
  tasks: Task[];
  reminderEntries: ReminderEntry[];
  unavailable: boolean;
}

export function focusContent(
  request: { taskIds: readonly string[]; reminderEntryIds: readonly string[] },
  workspace: ReadyWorkspace,
): FocusContent {
  const tasks = pick(request.taskIds, workspace.tasks, (task) =>
    isActiveTask(task, workspace.lists),
  );
  const reminderEntries = pick(
    request.reminderEntryIds,
    workspace.reminderEntries,
    (entry) => entry.deletedAt === null && entry.archivedAt === null && entry.completedAt === null,
  );
  return {
    tasks,
    reminderEntries,
    unavailable:
      tasks.length < request.taskIds.length ||
      reminderEntries.length < request.reminderEntryIds.length,
  };
}
