// The tasks screen's editor: which task it opens on and with what, and saving it, where a
// creation that failed part way resumes on what it already created when saved again.
import {
  useCallback,
  useMemo,
  useRef,
  useState,
  type Dispatch,
  type RefObject,
  type SetStateAction,
} from 'react';
import type { TaskEditorResult } from '../../content/task-form/task-editor-form';
import {
  reminderPresetMinutes,
  routineFromForm,
  taskFormValues,
  taskPatchFromForm,
  type TaskFormValues,
} from '../../content/task-form/task-form-values';
import { closeOpenMenus } from '../../kit/actions-menu';
import type { useBeforeNavigate } from '../../kit/panel-host';
import { UserMessageError } from '../../kit/user-message';
import { subtasksOf, type Command, type TaskEntity } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { defaultNewTaskList, taskFailureText } from './task-board';

interface EditorState {
  open: boolean;
  task: TaskEntity | null;
  parent: TaskEntity | null;
  /** The list chosen for a new task: unset, My tasks (null) or a list id. */
  listChoice?: string | null;
  date: string | null;
  serial: number;
}

/** What a task creation has done so far, so a retry after a failed later step resumes on it. */
interface CreationProgress {
  serial: number;
  task: TaskEntity;
  reminderId: string | null;
  reminderDone: boolean;
}

export interface TaskEditorInputs {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  zone: string;
  hiddenListIds: readonly string[];
  docked: boolean;
  beforeNavigate: ReturnType<typeof useBeforeNavigate>;
  setSelectedDay: Dispatch<SetStateAction<string | null>>;
  setSelectedTaskId: Dispatch<SetStateAction<string | null>>;
  setError: Dispatch<SetStateAction<string>>;
  setBusy: Dispatch<SetStateAction<boolean>>;
  /** Set while a change runs, so that a second one is refused at once. */
  busyRef: RefObject<boolean>;
}

export function useTaskEditorState({
  workspace,
  controller,
  zone,
  hiddenListIds,
  docked,
  beforeNavigate,
  setSelectedDay,
  setSelectedTaskId,
  setError,
  setBusy,
  busyRef,
}: TaskEditorInputs) {
  const [editor, setEditor] = useState<EditorState>({
    open: false,
    task: null,
    parent: null,
    date: null,
    serial: 0,
  });
  const [uploading, setUploading] = useState(false);
  const creation = useRef<CreationProgress | null>(null);

  const openEditor = useCallback(
    async (
      task: TaskEntity | null,
      date: string | null = null,
      options: { parent?: TaskEntity; listId?: string | null } = {},
    ) => {
      if (docked && beforeNavigate && !(await beforeNavigate())) return;
      closeOpenMenus();
      if (docked) setSelectedDay(null);
      setSelectedTaskId(null);
      setError('');
      setEditor((current) => ({
        open: true,
        task,
        parent: task ? null : (options.parent ?? null),
        ...('listId' in options ? { listChoice: options.listId } : {}),
        date,
        serial: current.serial + 1,
      }));
    },
    [docked, beforeNavigate, setSelectedDay, setSelectedTaskId, setError],
  );
  const closeEditor = useCallback(() => {
    setEditor((current) => ({ ...current, open: false }));
    setUploading(false);
  }, []);

  const editorInitialValues = useMemo(() => {
    if (!editor.open) return undefined;
    if (editor.task) return taskFormValues(editor.task, zone);
    const listId = editor.parent
      ? editor.parent.listId
      : editor.listChoice !== undefined
        ? editor.listChoice
        : defaultNewTaskList(workspace.lists, hiddenListIds);
    return { dueDate: editor.date ?? '', listId };
    // Fixed for one opening of the editor: later changes are the user's.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor.serial, editor.open]);

  const editedHasDescendants = useMemo(
    () => (editor.task ? subtasksOf(workspace.tasks, editor.task.id).length > 0 : false),
    [editor.task, workspace.tasks],
  );

  const createTag = useCallback(
    async (name: string) => {
      if (!controller.command || !controller.newId) return;
      await controller.command({ type: 'tag.create', id: controller.newId(), name });
    },
    [controller],
  );

  const createTask = async (values: TaskFormValues, serial: number, parent: TaskEntity | null) => {
    if (!controller.create || !controller.patch) throw new Error('Controller not available');
    let progress = creation.current?.serial === serial ? creation.current : null;
    if (!progress) {
      const task = await controller.create({
        title: values.title,
        description: values.description,
        due: values.due,
        scheduled: values.scheduled,
        listId: parent ? parent.listId : values.listId,
        parentTaskId: parent ? parent.id : null,
        tagIds: values.tagIds,
      });
      progress = { serial, task, reminderId: null, reminderDone: false };
      creation.current = progress;
    }
    // The first time this carries the priority and the star; after a failed step it also
    // carries whatever the user changed before saving again.
    const patch = taskPatchFromForm(progress.task, {
      ...values,
      listId: parent ? parent.listId : values.listId,
    });
    if (Object.keys(patch).length > 0) {
      progress.task = await controller.patch(progress.task.id, patch);
    }
    if (values.reminder !== 'none' && controller.command && controller.newId) {
      if (!progress.reminderDone) {
        progress.reminderId ??= controller.newId();
        await controller.command({
          type: 'reminder.create',
          id: progress.reminderId,
          taskId: progress.task.id,
          config: {
            triggerKind: 'before_due',
            fixedTriggerAt: null,
            offsetMinutes: reminderPresetMinutes(values.reminder),
          },
        } as Command);
        progress.reminderDone = true;
      }
    }
    creation.current = null;
  };

  const save = async (result: TaskEditorResult) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    const { task, parent, serial } = editor;
    try {
      if (result.entity === 'routine') {
        if (!controller.createRoutine) throw new Error('Controller not available');
        await controller.createRoutine(routineFromForm(result.values));
      } else if (task) {
        const stored = workspace.tasks.find((candidate) => candidate.id === task.id) ?? task;
        const patch = taskPatchFromForm(task, result.values, stored);
        if (Object.keys(patch).length > 0) {
          if (!controller.patch) throw new Error('Controller not available');
          await controller.patch(task.id, patch);
        }
      } else {
        await createTask(result.values, serial, parent);
      }
      closeEditor();
    } catch (failure) {
      throw new UserMessageError(taskFailureText(failure));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const editing = editor.task !== null;
  const lockList =
    editor.parent !== null ||
    (editor.task !== null && (editor.task.parentTaskId !== null || editedHasDescendants));

  return {
    editor,
    uploading,
    setUploading,
    openEditor,
    closeEditor,
    editorInitialValues,
    createTag,
    save,
    editing,
    lockList,
  };
}
