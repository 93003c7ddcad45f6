// The reminders screen's changes: one command at a time, each retried under the operation id of
// its first attempt, with the busy state and the error they leave.
import { useCallback, useRef } from 'react';
import { v7 } from 'uuid';
import { useBusyRun } from '../../kit/use-busy-run';
import { canonicalJson, type Command, type ReminderEntryEntity } from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';

export function useReminderCommands(controller: WorkspaceController | undefined) {
  const { busy, busyRef, error, setError, run } = useBusyRun();
  const operationIds = useRef(new Map<string, string>());

  const send = useCallback(
    async (command: Command, baseRevisions?: Record<string, number>): Promise<boolean> => {
      if (busyRef.current || !controller?.command) return false;
      const key = canonicalJson([command, baseRevisions ?? null]);
      let operationId = operationIds.current.get(key);
      if (operationId === undefined) {
        operationId = controller.newId?.() ?? v7();
        operationIds.current.set(key, operationId);
      }
      return run(async () => {
        await controller.command?.(command, operationId, baseRevisions);
        operationIds.current.clear();
      });
    },
    [controller, busyRef, run],
  );

  const setStarred = (entry: ReminderEntryEntity, starred: boolean) =>
    send({ type: 'reminderEntry.patch', id: entry.id, patch: { starred } });
  const setActive = (entry: ReminderEntryEntity, active: boolean) =>
    send({ type: 'reminderEntry.archive', id: entry.id, archived: !active });

  return { busy, busyRef, error, setError, send, setStarred, setActive };
}

export type ReminderCommands = ReturnType<typeof useReminderCommands>;
