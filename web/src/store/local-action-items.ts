// Adding, changing and deleting tasks, routines, notes and documents as local actions, with the
// 24-hour duplicate guard on new tasks and routines.

import {
  RoutineEntity,
  localDate,
  millisToTimestamp,
  routineRecurrenceFromActionData,
  timestampToMillis,
  DocumentInput,
  DocumentPatch,
  NoteInput,
  NotePatch,
  type UnifiedAction,
  type RoutineEntity as Routine,
} from '../model';
import { ActionRun, resolveNames } from './local-action-run';
import {
  deriveReminderId,
  fail,
  itemsOf,
  type ExecutorContext,
  type ItemType,
  type Loose,
} from './local-action-support';
import { changeTask } from './local-action-tasks';

const DAY_MS = 86_400_000;

/** Normalised title for the duplicate guard. */
export function normalizedTitle(title: string): string {
  return title.normalize('NFKC').trim().replace(/\s+/g, ' ').toLowerCase();
}

export async function changeItem(action: UnifiedAction, context: ExecutorContext, zone: string) {
  const type = action.type as ItemType;
  const operationId = action.operationId ?? fail('OPERATION_ID_REQUIRED');
  const adding = action.action === 'add';
  const deleting = action.action === 'delete';
  if (!adding && action.revision === undefined) fail('REVISION_REQUIRED');
  if (deleting && action.confirm !== true) fail('DELETE_CONFIRMATION_REQUIRED');

  const working = structuredClone(await context.snapshot());
  const run = new ActionRun(action, context, working);
  const targetId = adding
    ? await deriveReminderId(`${type}:${operationId}`, true)
    : (action.id as string);
  const items = () => itemsOf(working, type);
  const data: Loose = structuredClone((action.data ?? {}) as Loose);
  const nowText = millisToTimestamp(context.now);

  if (adding && (type === 'task' || type === 'routine') && typeof data.title === 'string') {
    const wanted = normalizedTitle(data.title);
    const twin = items().find(
      (item) =>
        item.id !== targetId &&
        item.deletedAt === null &&
        !(type === 'task' && item.routineId) &&
        context.now - timestampToMillis(item.createdAt as string) < DAY_MS &&
        normalizedTitle(String(item.title)) === wanted,
    );
    if (twin) {
      fail(`${type.toUpperCase()}_DUPLICATE_24H:${twin.id}:${twin.createdAt}:${twin.title}`);
    }
  }

  const existing = adding ? undefined : items().find((item) => item.id === targetId);
  if (!adding) {
    if (!existing) fail('ENTITY_NOT_FOUND');
    if (existing!.revision !== action.revision) fail('SYNC_CONFLICT');
  }
  const entityBase: Record<string, number> = adding ? {} : { [targetId]: action.revision! };
  const alreadyHeld = () => items().some((item) => item.id === targetId);

  if (!deleting) await resolveNames(run, data, type, operationId);

  if (type === 'note' || type === 'document') {
    const key = type === 'note' ? 'note' : 'document';
    if (adding) {
      const input = (type === 'note' ? NoteInput : DocumentInput).parse(data);
      run.collect(
        { type: `${type}.create`, id: targetId, [key]: input },
        'entity',
        entityBase,
        !alreadyHeld(),
      );
    } else if (deleting) {
      run.collect(
        { type: `${type}.delete`, id: targetId },
        'entity',
        entityBase,
        existing!.deletedAt === null,
      );
    } else {
      const patch = (type === 'note' ? NotePatch : DocumentPatch).parse(data);
      run.collect({ type: `${type}.patch`, id: targetId, patch }, 'entity', entityBase);
    }
  } else if (deleting) {
    const command =
      type === 'task'
        ? { type: 'task.delete', taskId: targetId }
        : { type: 'routine.delete', id: targetId };
    run.collect(command, 'entity', entityBase, existing!.deletedAt === null);
  } else if (type === 'routine') {
    const current = existing as Routine | undefined;
    const converted = routineRecurrenceFromActionData(
      data,
      current ? { frequency: current.frequency, cron: current.cron } : null,
    ) as Loose;
    delete converted.deletedAt;
    const full = RoutineEntity.parse({
      description: '',
      listId: null,
      activeFrom: localDate(context.now, context.timezone),
      activeUntil: null,
      windowMinutes: 0,
      naggingIntervalMinutes: 0,
      priority: 'none',
      starred: false,
      tagIds: [],
      paused: false,
      ...(current ?? {}),
      ...converted,
      id: targetId,
      userId: context.userId,
      createdAt: nowText,
      updatedAt: nowText,
      deletedAt: null,
      revision: 0,
      localVersion: 1,
    }) as Loose;
    if (adding) {
      const routine = { ...full };
      for (const member of [
        'id',
        'userId',
        'createdAt',
        'updatedAt',
        'deletedAt',
        'revision',
        'localVersion',
      ]) {
        delete routine[member];
      }
      run.collect(
        { type: 'routine.create', id: targetId, routine },
        'entity',
        entityBase,
        !alreadyHeld(),
      );
    } else {
      run.collect({ type: 'routine.patch', id: targetId, patch: converted }, 'entity', entityBase);
    }
  } else {
    await changeTask(run, data, { adding, targetId, operationId, existing, entityBase, zone });
  }

  await run.commitAll((suffix) => `${type}:${operationId}:${suffix}`);
  const after = itemsOf(await context.snapshot(), type).find((item) => item.id === targetId);
  return { ...action, id: targetId, data: after ?? null, success: true, saved: true };
}
