// The completed tasks chosen for bulk deletion: one group's choice at a time, dropped when what
// the screen shows changes, and left by tasks that stop being completed or go away.
import { useState } from 'react';
import type { TaskEntity } from '../../model';

export interface CompletedSelection {
  scope: string;
  ids: ReadonlySet<string>;
}

/** `onScopeChange` runs with the selection's reset when the shown scope changes. */
export function useCompletedSelection(
  scopeKey: string,
  tasks: TaskEntity[],
  onScopeChange: () => void,
) {
  const [selection, setSelection] = useState<CompletedSelection | null>(null);
  const [seenScope, setSeenScope] = useState(scopeKey);
  if (seenScope !== scopeKey) {
    setSeenScope(scopeKey);
    setSelection(null);
    onScopeChange();
  }
  // Tasks that stop being completed (or go away) leave the selection.
  const [seenTasks, setSeenTasks] = useState(tasks);
  if (seenTasks !== tasks) {
    setSeenTasks(tasks);
    if (selection && selection.ids.size > 0) {
      const byId = new Map(tasks.map((task) => [task.id, task]));
      const kept = [...selection.ids].filter((id) => {
        const task = byId.get(id);
        return task !== undefined && task.deletedAt === null && task.status === 'completed';
      });
      if (kept.length !== selection.ids.size) setSelection({ ...selection, ids: new Set(kept) });
    }
  }
  return { selection, setSelection };
}
