// The dashboard's changes to the workspace: one at a time, with the failure kept for the alert.
import { useCallback, useRef, useState, type RefObject } from 'react';
import { byCount } from '../../i18n/plural';
import { useConfirmation } from '../../kit/confirm-dialog';
import { userMessage } from '../../kit/user-message';
import { subtasksOf, type TaskEntity } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';

type Translate = (key: string, english: string) => string;
export type ReminderCommand = Parameters<NonNullable<WorkspaceController['command']>>[0];

export interface DashboardCommands {
  busy: boolean;
  /** True while a command runs; read in handlers that must not wait for a render. */
  busyRef: RefObject<boolean>;
  error: string;
  clearError(): void;
  run(action: () => Promise<unknown>): Promise<void>;
  toggleComplete(task: TaskEntity): Promise<void>;
  toggleStar(task: TaskEntity): void;
  sendReminder(command: ReminderCommand): void;
}

export function useDashboardCommands(
  workspace: ReadyWorkspace,
  controller: WorkspaceController,
  t: Translate,
): DashboardCommands {
  const confirm = useConfirmation();
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [error, setError] = useState('');

  const run = useCallback(async (action: () => Promise<unknown>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(userMessage(failure));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);

  const toggleComplete = useCallback(
    async (task: TaskEntity) => {
      if (busyRef.current) return;
      if (task.status === 'completed') {
        if (controller.patch) await run(() => controller.patch!(task.id, { status: 'open' }));
        return;
      }
      const open = subtasksOf(workspace.tasks, task.id).filter((item) => item.status === 'open');
      if (open.length > 0) {
        const agreed = await confirm({
          title: t('tasks.completeSubtasks', 'Complete subtasks'),
          message: `Complete "${task.title}" and ${open.length} ${byCount(open.length, 'open descendant', 'open descendants')}?`,
          variant: 'primary',
        });
        if (!agreed) return;
      }
      const ids = [task.id, ...open.map((item) => item.id)];
      if (controller.complete) await run(() => controller.complete!(task.id, ids));
    },
    [controller, workspace.tasks, confirm, run, t],
  );

  const toggleStar = useCallback(
    (task: TaskEntity) => {
      if (controller.patch) void run(() => controller.patch!(task.id, { starred: !task.starred }));
    },
    [controller, run],
  );

  const sendReminder = useCallback(
    (command: ReminderCommand) => {
      if (controller.command) void run(() => controller.command!(command));
    },
    [controller, run],
  );

  const clearError = useCallback(() => setError(''), []);

  return {
    busy,
    busyRef,
    error,
    clearError,
    run,
    toggleComplete,
    toggleStar,
    sendReminder,
  };
}
