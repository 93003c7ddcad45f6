// Test-only push conflicts: another device renames or deletes a task just as the desktop's next
// push of it arrives, so that push comes back rejected with "SYNC_CONFLICT" and the synced task.
import {
  subtasksOf,
  type Command,
  type EntitySnapshot,
  type PushReceipt,
} from '../../../web/src/model/index.ts';
import type { AccountWorkspace } from './workspace.ts';

/** What the other device does to the task: give it a new title, or delete it. */
export type ConflictChange = { title: string } | { deleted: true };

export interface PlannedConflict {
  change: ConflictChange;
  /** Pushes of the task still to reject; the first of them also makes the change. */
  pushes: number;
  made: boolean;
}

// The writer of planned changes; any id other than the desktop's makes its pushes stale.
const OTHER_DEVICE = 'another-device';

/**
 * Plans a conflict for the task's next `pushes` pushes. The task must be on the service and not
 * deleted, since the rejection carries its synced version; false otherwise. A new plan for the
 * same task replaces the old one.
 */
export function planConflict(
  workspace: AccountWorkspace,
  taskId: string,
  change: ConflictChange,
  pushes = 1,
): boolean {
  const task = workspace.projection.tasks.find((each) => each.id === taskId);
  if (!task || task.deletedAt !== null) return false;
  workspace.plannedConflicts.set(taskId, { change, pushes, made: false });
  return true;
}

function changeCommand(
  workspace: AccountWorkspace,
  taskId: string,
  change: ConflictChange,
): Command {
  if ('title' in change) return { type: 'task.patch', taskId, patch: { title: change.title } };
  const subtasks = subtasksOf(workspace.projection.tasks, taskId).map((task) => task.id);
  return { type: 'task.delete', taskId, confirmedIds: [taskId, ...subtasks] };
}

function latestSnapshot(workspace: AccountWorkspace, id: string): EntitySnapshot | undefined {
  for (let index = workspace.feed.length - 1; index >= 0; index -= 1) {
    const found = workspace.feed[index].snapshots.find((snapshot) => snapshot.entity.id === id);
    if (found) return found;
  }
  return undefined;
}

/**
 * The rejection of a pushed operation that writes a task with a planned conflict, or null when it
 * writes none. An operation writes every entity named in its base revisions.
 */
export function plannedRejection(
  workspace: AccountWorkspace,
  operation: { operationId: string; baseRevisions: Record<string, number> },
  now: string,
): PushReceipt | null {
  const taskId = Object.keys(operation.baseRevisions).find((id) =>
    workspace.plannedConflicts.has(id),
  );
  if (taskId === undefined) return null;
  const plan = workspace.plannedConflicts.get(taskId)!;
  if (!plan.made) {
    plan.made = true;
    try {
      workspace.apply(changeCommand(workspace, taskId, plan.change), OTHER_DEVICE, now);
    } catch {
      // The task changed since the plan (deleted, say): the rejection shows it as it is now.
    }
  }
  plan.pushes -= 1;
  if (plan.pushes <= 0) workspace.plannedConflicts.delete(taskId);
  const snapshots = Object.keys(operation.baseRevisions).flatMap(
    (id) => latestSnapshot(workspace, id) ?? [],
  );
  return {
    operationId: operation.operationId,
    status: 'rejected',
    snapshots,
    sequence: String(workspace.head),
    code: 'SYNC_CONFLICT',
  };
}
