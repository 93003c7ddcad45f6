// What the tasks screen is asked from outside: the shell's requests to create a task or a list or
// to open the notifications, and a task named in the address, shown or opened in the editor.
import { useCallback, useEffect, useRef, type Dispatch, type SetStateAction } from 'react';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { TaskContentInputs } from '../screen-props';
import { addressTask } from './task-board';
import type { useTaskActions } from './task-actions';
import type { useTaskEditorState } from './use-task-editor-state';

export interface TaskRequestsInputs {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onCreateRef: TaskContentInputs['onCreateRef'];
  onCreateListRef: TaskContentInputs['onCreateListRef'];
  /** A new non-zero serial opens the editor for a new task. */
  createRequest: number;
  onCreateHandled(): void;
  notificationRequest: number;
  onNotificationHandled(): void;
  openEditor: ReturnType<typeof useTaskEditorState>['openEditor'];
  latest: ReturnType<typeof useTaskActions>['latest'];
  selectedTaskId: string | null;
  setSelectedTaskId: Dispatch<SetStateAction<string | null>>;
  setNamingList: Dispatch<SetStateAction<{ id: string | null } | null>>;
  setNotificationsOpen: Dispatch<SetStateAction<boolean>>;
}

/** Returns the closing of the details, which also takes the task out of the address. */
export function useTaskRequests({
  workspace,
  controller,
  onCreateRef,
  onCreateListRef,
  createRequest,
  onCreateHandled,
  notificationRequest,
  onNotificationHandled,
  openEditor,
  latest,
  selectedTaskId,
  setSelectedTaskId,
  setNamingList,
  setNotificationsOpen,
}: TaskRequestsInputs) {
  useEffect(() => {
    onCreateRef.current = () => void openEditor(null);
    return () => {
      onCreateRef.current = null;
    };
  }, [onCreateRef, openEditor]);
  useEffect(() => {
    if (!controller.command) return;
    onCreateListRef.current = () => setNamingList({ id: null });
    return () => {
      onCreateListRef.current = null;
    };
  }, [onCreateListRef, controller, setNamingList]);
  const handledCreate = useRef(0);
  useEffect(() => {
    if (createRequest === 0 || createRequest === handledCreate.current) return;
    handledCreate.current = createRequest;
    void openEditor(null);
    onCreateHandled();
  }, [createRequest, onCreateHandled, openEditor]);

  const handledNotification = useRef(0);
  useEffect(() => {
    if (notificationRequest === 0 || notificationRequest === handledNotification.current) return;
    handledNotification.current = notificationRequest;
    // A request from the header: the dialog opens on it, as the create request does.
    setNotificationsOpen(true);
    onNotificationHandled();
  }, [notificationRequest, onNotificationHandled, setNotificationsOpen]);

  // ---- opening a task from the address ---------------------------------------------------------
  const addressKey = useRef<string | null>(null);
  const checkAddress = useCallback(() => {
    const target = addressTask(window.location.search);
    if (!target) {
      addressKey.current = null;
      return;
    }
    const { workspace } = latest.current;
    const key = `${workspace.email}:${target.taskId}:${target.edit}`;
    if (key === addressKey.current) return;
    const task = workspace.tasks.find(
      (candidate) => candidate.id === target.taskId && candidate.deletedAt === null,
    );
    if (!task) return;
    addressKey.current = key;
    if (target.edit) {
      setSelectedTaskId(null);
      void latest.current.openEditor(task);
    } else {
      setSelectedTaskId((current) => (current === task.id ? current : task.id));
    }
  }, [latest, setSelectedTaskId]);
  useEffect(() => {
    // The address lives outside React; acting on it once it names a task is this effect's job.
    checkAddress();
  }, [checkAddress, workspace, selectedTaskId]);
  useEffect(() => {
    const onPopState = () => {
      addressKey.current = null;
      checkAddress();
    };
    window.addEventListener('popstate', onPopState);
    return () => window.removeEventListener('popstate', onPopState);
  }, [checkAddress]);

  const closeDetails = useCallback(() => {
    setSelectedTaskId(null);
    const address = new URL(window.location.href);
    if (address.searchParams.has('taskId')) {
      address.searchParams.delete('taskId');
      window.history.replaceState(window.history.state, '', address);
    }
  }, [setSelectedTaskId]);

  return closeDetails;
}
