// The reminders screen's changes: one command at a time, each retried under the operation id of
// its first attempt, with the busy state and the error they leave.
import { useCallback, useRef, useState } from 'react';
import { v7 } from 'uuid';
import { userMessage } from '../../kit/user-message';
import { canonicalJson, type Command, type ReminderEntryEntity } from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';

export function useReminderCommands(controller: WorkspaceController | undefined) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const busyRef = useRef(false);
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
      busyRef.current = true;
      setBusy(true);
      setError('');
      try {
        await controller.command(command, operationId, baseRevisions);
        operationIds.current.clear();
        return true;
      } catch (failure) {
        setError(userMessage(failure));
        return false;
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [controller],
  );

  const setStarred = (entry: ReminderEntryEntity, starred: boolean) =>
    send({ type: 'reminderEntry.patch', id: entry.id, patch: { starred } });
  const setActive = (entry: ReminderEntryEntity, active: boolean) =>
    send({ type: 'reminderEntry.archive', id: entry.id, archived: !active });

  return { busy, busyRef, error, setError, send, setStarred, setActive };
}

export type ReminderCommands = ReturnType<typeof useReminderCommands>;
