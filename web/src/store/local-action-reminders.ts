// Reminder entries as local actions: find, add, change, archive and delete.

import {
  ReminderEntryInput,
  type UnifiedAction,
  entitiesOf,
  matchesActionFilters,
  reminderEntryDueDate,
  reminderEntryInputFields,
  reminderEntryNow,
  type ActionFilters,
} from '../model';
import {
  byNewest,
  deriveReminderId,
  fail,
  findResult,
  live,
  queryMatches,
  sameName,
  type ExecutorContext,
  type Loose,
} from './local-action-support';

const INPUT_MEMBERS = Object.keys(reminderEntryInputFields);

export async function reminderAction(
  action: UnifiedAction,
  context: ExecutorContext,
): Promise<Loose> {
  const projection = await context.snapshot();
  const entries = entitiesOf(projection, 'reminderEntry');
  const categories = live(entitiesOf(projection, 'reminderGroup'));
  const categoryNamed = (name: string) => {
    const found = categories.filter((category) => sameName(category.name, name));
    if (found.length !== 1) fail('REMINDER_CATEGORY_NOT_FOUND_OR_AMBIGUOUS');
    return found[0].id;
  };

  if (action.action === 'find') {
    const filters: ActionFilters = action.filters ?? {};
    const zoned = ['created_from', 'created_to', 'updated_from', 'updated_to'].some(
      (member) => (filters as Loose)[member] !== undefined,
    );
    const zone = zoned ? context.timezone : 'UTC';
    const category = filters.group !== undefined ? categoryNamed(filters.group) : filters.groupId;
    const matches = live(entries).filter((entry) => {
      if (!matchesActionFilters(entry as unknown as Loose, filters, zone, projection.tags)) {
        return false;
      }
      if (filters.id !== undefined && entry.id !== filters.id) return false;
      if (!queryMatches(filters.query, entry.id, `${entry.title}\n${entry.description}`)) {
        return false;
      }
      if (category !== undefined && (entry.groupId ?? null) !== category) return false;
      if (filters.starred !== undefined && (entry.starred ?? false) !== filters.starred) {
        return false;
      }
      const active = entry.archivedAt === null && entry.completedAt === null;
      if (filters.active !== undefined && active !== filters.active) return false;
      if (filters.date_from !== undefined || filters.date_to !== undefined) {
        const due = reminderEntryDueDate(entry, reminderEntryNow(entry, context.now).occurrence);
        if (filters.date_from !== undefined && due < filters.date_from) return false;
        if (filters.date_to !== undefined && due > filters.date_to) return false;
      }
      return true;
    });
    return findResult(action, (matches as unknown as Loose[]).sort(byNewest as never));
  }

  const operationId = action.operationId ?? fail('OPERATION_ID_REQUIRED');
  if (action.action === 'delete' && action.confirm !== true) fail('DELETE_CONFIRMATION_REQUIRED');
  const adding = action.action === 'add';
  const existing = adding ? undefined : entries.find((entry) => entry.id === action.id);
  if (!adding && (!existing || action.revision === undefined)) {
    fail('REMINDER_NOT_FOUND_OR_REVISION_REQUIRED');
  }
  const data: Loose = structuredClone((action.data ?? {}) as Loose);
  if (typeof data.group === 'string') {
    data.groupId = categoryNamed(data.group);
    delete data.group;
  }
  const active = data.active as boolean | undefined;
  delete data.active;
  const targetId = adding ? await deriveReminderId(operationId, true) : (action.id as string);

  let command: Loose;
  if (action.action === 'delete') {
    command = { type: 'reminderEntry.delete', id: targetId };
  } else if (active !== undefined) {
    if (adding || Object.keys(data).length > 0) fail('REMINDER_ACTIVE_CHANGE_MUST_BE_SEPARATE');
    command = { type: 'reminderEntry.archive', id: targetId, archived: !active };
  } else {
    if ('timezone' in data) data.timezone = context.timezone;
    const base = adding
      ? { description: '', daysBefore: 7, time: '09:00' }
      : Object.fromEntries(
          INPUT_MEMBERS.filter((member) => member in existing!).map((member) => [
            member,
            (existing as unknown as Loose)[member],
          ]),
        );
    const merged: Loose = { ...base, ...data, timezone: context.timezone };
    if ((merged.intervalMonths ?? null) !== null && (merged.intervalDays ?? null) !== null) {
      fail('REMINDER_REPEAT_CONFLICT');
    }
    const entry = ReminderEntryInput.parse(merged);
    if (
      entry.groupId !== undefined &&
      entry.groupId !== null &&
      !categories.some((category) => category.id === entry.groupId)
    ) {
      fail('REMINDER_CATEGORY_NOT_FOUND_OR_AMBIGUOUS');
    }
    command = adding
      ? { type: 'reminderEntry.create', id: targetId, entry }
      : {
          type: 'reminderEntry.patch',
          id: targetId,
          patch: Object.fromEntries(
            Object.entries(data).filter(([member]) => INPUT_MEMBERS.includes(member)),
          ),
        };
  }
  await context.commit(
    command,
    await deriveReminderId(operationId),
    adding ? {} : { [targetId]: action.revision! },
  );
  const after = entitiesOf(await context.snapshot(), 'reminderEntry').find(
    (entry) => entry.id === targetId,
  );
  return { ...action, id: targetId, data: after ?? null, success: true, saved: true };
}
