// The task side of a local change: due dates in the account's zone, and the before-due reminder
// that follows the task's remindAtDue and windowMinutes.

import { wallTimeToDueValue } from '../model';
import type { ActionRun } from './local-action-run';
import { beforeDueReminders, deriveReminderId, fail, type Loose } from './local-action-support';

export interface TaskChange {
  adding: boolean;
  targetId: string;
  operationId: string;
  existing: Loose | undefined;
  entityBase: Record<string, number>;
  zone: string;
}

export async function changeTask(run: ActionRun, data: Loose, change: TaskChange): Promise<void> {
  const { adding, targetId, operationId, existing, zone } = change;
  if ('due_date' in data || 'due_time' in data) {
    if (!('due' in data)) {
      const date = data.due_date;
      if (date === null) data.due = null;
      else if (typeof date !== 'string') fail('DUE_DATE_REQUIRED');
      else {
        data.due = wallTimeToDueValue(date, (data.due_time as string | null) ?? '', zone);
      }
    }
    delete data.due_date;
    delete data.due_time;
  }
  const remindAtDue = data.remindAtDue as boolean | undefined;
  const windowMinutes = data.windowMinutes as number | undefined;
  delete data.remindAtDue;
  delete data.windowMinutes;
  const reminders = adding ? [] : beforeDueReminders(run.working, targetId);
  const effectiveDue = ('due' in data ? data.due : (existing?.due ?? null)) as {
    kind?: string;
  } | null;
  if (
    (remindAtDue === true ||
      (remindAtDue === undefined && windowMinutes !== undefined && reminders.length > 0)) &&
    effectiveDue?.kind !== 'datetime'
  ) {
    fail('REMINDER_DUE_DATETIME_REQUIRED');
  }
  if (windowMinutes !== undefined && remindAtDue !== true && reminders.length === 0) {
    fail('REMINDER_NOT_ENABLED');
  }

  let patchedFields = false;
  if (adding) {
    const task = {
      id: targetId,
      title: data.title,
      description: data.description ?? '',
      due: data.due ?? null,
      scheduled: data.scheduled ?? null,
      listId: data.listId ?? null,
      tagIds: data.tagIds ?? [],
    };
    const held = run.working.tasks.some((item) => item.id === targetId);
    run.collect({ type: 'task.create', task }, 'entity', {}, !held);
    const properties = Object.fromEntries(
      (['starred', 'priority', 'status'] as const)
        .filter((m) => m in data)
        .map((m) => [m, data[m]]),
    );
    if (Object.keys(properties).length > 0) {
      run.collect({ type: 'task.patch', taskId: targetId, patch: properties }, 'properties', {});
    }
  } else if (Object.keys(data).length > 0) {
    run.collect({ type: 'task.patch', taskId: targetId, patch: data }, 'entity', change.entityBase);
    patchedFields = true;
  }

  if (remindAtDue === undefined && windowMinutes === undefined) return;
  const taskBase = adding || patchedFields ? {} : change.entityBase;
  const on = remindAtDue ?? reminders.length > 0;
  if (on) {
    const task = run.working.tasks.find((item) => item.id === targetId);
    if (task?.due?.kind !== 'datetime') fail('REMINDER_DUE_DATETIME_REQUIRED');
    const derived = await deriveReminderId(`task:${operationId}:notification`, true);
    const current = reminders.find((reminder) => reminder.id !== derived);
    const config = {
      triggerKind: 'before_due',
      offsetMinutes: windowMinutes ?? current?.offsetMinutes ?? 0,
      fixedTriggerAt: null,
    };
    if (current) {
      run.collect({ type: 'reminder.patch', id: current.id, config }, 'notification', {
        [current.id]: current.revision,
        ...taskBase,
      });
    } else {
      const held = run.working.reminders.some((reminder) => reminder.id === derived);
      run.collect(
        { type: 'reminder.create', id: derived, taskId: targetId, config },
        'notification',
        taskBase,
        !held,
      );
    }
  } else {
    for (const reminder of reminders) {
      run.collect({ type: 'reminder.delete', id: reminder.id }, `notification:${reminder.id}`, {
        [reminder.id]: reminder.revision,
        ...taskBase,
      });
    }
  }
}
