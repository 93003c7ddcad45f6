// The tasks module as the shell mounts it: the shell's page state handed to the task board.
import { useCallback } from 'react';
import type { WorkspaceState } from '../../store/workspace-contract';
import type { ScreenProps } from '../screen-props';
import { TaskContent } from './task-content';

const RESTORING: WorkspaceState = { kind: 'loading', message: 'Restoring display settings...' };

export default function TasksScreen({
  workspace,
  controller,
  tasks,
  createRequest,
  onCreateHandled,
}: ScreenProps) {
  const serial = createRequest?.serial ?? 0;
  const handled = useCallback(() => onCreateHandled(serial), [onCreateHandled, serial]);
  if (!tasks) return null;
  const { loading, ...inputs } = tasks;
  return (
    <TaskContent
      {...inputs}
      workspace={loading ? RESTORING : workspace}
      controller={controller}
      createRequest={serial}
      onCreateHandled={handled}
    />
  );
}
