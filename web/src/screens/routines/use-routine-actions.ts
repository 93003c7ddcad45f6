// The routines screen's changes: one at a time behind the busy flag, failures on the alert line,
// the row actions, and the delete confirmation.
import { useCallback, useState } from 'react';
import { v7 } from 'uuid';
import { useBusyRun } from '../../kit/use-busy-run';
import type { Priority, RoutineEntity } from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import { ROUTINE_BACKLOG_LIMIT, routineToday, todayTaskCommand } from './routine-schedule';
import { fill } from './routine-text';

export interface RoutineActionsOptions {
  controller?: WorkspaceController;
  /** Open generated tasks per routine. */
  counts: ReadonlyMap<string, number>;
  now: string;
  zone: string;
  live(id: string | null): RoutineEntity | undefined;
  t: (key: string, fallback: string) => string;
}

const need = <T>(member: T | undefined): T => {
  if (member === undefined) throw new Error('Controller not available');
  return member;
};

export function useRoutineActions({
  controller,
  counts,
  now,
  zone,
  live,
  t,
}: RoutineActionsOptions) {
  const { busy, error, setError, run: runBusy } = useBusyRun();
  // What the last change made, for changes that leave nothing new on the routine's row.
  const [notice, setNotice] = useState('');
  const [deletingId, setDeletingId] = useState<string | null>(null);

  const run = useCallback(
    (action: () => Promise<unknown>): Promise<boolean> =>
      runBusy(() => {
        setNotice('');
        return action();
      }),
    [runBusy],
  );

  const createToday = (routine: RoutineEntity) => {
    const open = counts.get(routine.id) ?? 0;
    if (open >= ROUTINE_BACKLOG_LIMIT) {
      // Shown in the screen's alert line: a blocking window alert is not answered by every host.
      setError(
        fill(
          t(
            'routines.limitReachedAlert',
            'No more tasks can be created: this routine has reached its limit of {{count}}/7 uncompleted tasks. Complete older tasks first.',
          ),
          { count: open },
        ),
      );
      return;
    }
    setNotice('');
    void run(() => {
      const id = controller?.newId?.() ?? v7();
      return need(controller?.command)(
        todayTaskCommand(routine, id, routineToday(now, zone), zone),
      );
    }).then((made) => {
      if (made)
        setNotice(
          fill(t('routines.generatedToday', 'Task created for today: {{title}}'), {
            title: routine.title,
          }),
        );
    });
  };
  const setActive = (routine: RoutineEntity, active: boolean) =>
    run(() =>
      active
        ? need(controller?.resumeRoutine)(routine.id)
        : need(controller?.pauseRoutine)(routine.id),
    );
  const setStarred = (routine: RoutineEntity, starred: boolean) =>
    run(() => need(controller?.patchRoutine)(routine.id, { starred }));
  const setPriority = (routine: RoutineEntity, priority: Priority) =>
    void run(() => need(controller?.patchRoutine)(routine.id, { priority }));

  const deleting = live(deletingId);
  const confirmDelete = () => {
    const routine = deleting;
    setDeletingId(null);
    if (routine) void run(() => need(controller?.deleteRoutine)(routine.id));
  };

  return {
    busy,
    error,
    notice,
    clearError: () => setError(''),
    createToday,
    setActive,
    setStarred,
    setPriority,
    deleting,
    askDelete: (routine: RoutineEntity) => setDeletingId(routine.id),
    confirmDelete,
    cancelDelete: () => setDeletingId(null),
  };
}
