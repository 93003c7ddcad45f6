// The task editor the assistant opens for an existing task, docked or inside a conversation.
import { useRef, useState, type ReactNode } from 'react';
import {
  TaskEditorForm,
  type TaskEditorInitialValues,
  type TaskEditorResult,
} from '../../content/task-form/task-editor-form';
import {
  formDueValues,
  taskFormValues,
  taskPatchFromForm,
  type TaskPatch,
} from '../../content/task-form/task-form-values';
import { TaskRemindersSection } from '../../content/task-form/task-reminders-section';
import { useLanguage } from '../../i18n/language';
import { EntityPanel } from '../../kit/panel-host';
import { UserMessageError, userMessage } from '../../kit/user-message';
import type { TagEntity, TaskEntity } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';

export interface TaskEditCanvasProps {
  task: TaskEntity;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  inline?: boolean;
  onClose(): void;
  onCollapse?(): void;
  onBusyChange?(busy: boolean): void;
  initialValues?: TaskEditorInitialValues;
  /** Tags the editor offers besides the workspace's, such as new ones an assistant proposed. */
  extraTags?: readonly Pick<TagEntity, 'id' | 'name' | 'deletedAt'>[];
  /** Saves in place of the controller; the patch may be empty. */
  onSave?(patch: TaskPatch, values: TaskEditorResult): Promise<unknown> | unknown;
  extraPropertiesEditor?: ReactNode;
  hideReminderPreset?: boolean;
}

export function TaskEditCanvas({
  task,
  workspace,
  controller,
  inline = false,
  onClose,
  onCollapse,
  onBusyChange,
  initialValues,
  extraTags,
  onSave,
  extraPropertiesEditor,
  hideReminderPreset,
}: TaskEditCanvasProps) {
  const { t } = useLanguage();
  const [saving, setSaving] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState('');
  const savingRef = useRef(false);
  const zone = workspace.timezone ?? undefined;
  const heading = t('tasks.editTask', 'Edit task');

  const [start] = useState<TaskEditorInitialValues>(() => ({
    ...taskFormValues(task, zone),
    ...initialValues,
  }));
  const lockList =
    task.parentTaskId !== null ||
    workspace.tasks.some((other) => other.parentTaskId === task.id && other.deletedAt === null);
  const tags = extraTags?.length ? [...workspace.tags, ...extraTags] : workspace.tags;

  const setBusy = (busy: boolean) => {
    savingRef.current = busy;
    setSaving(busy);
    onBusyChange?.(busy);
  };

  const createTag =
    controller.command && controller.newId
      ? async (name: string) => {
          await controller.command!({ type: 'tag.create', id: controller.newId!(), name });
        }
      : undefined;

  const submit = async (result: TaskEditorResult) => {
    if (savingRef.current || result.entity !== 'task') return;
    setBusy(true);
    setError('');
    try {
      const values = { ...result.values, ...formDueValues(result.values, zone) };
      const patch = taskPatchFromForm(task, values);
      if (onSave) await onSave(patch, result);
      else if (Object.keys(patch).length > 0) {
        if (!controller.patch) throw new UserMessageError('Controller not available');
        await controller.patch(task.id, patch);
      }
    } catch (failure) {
      setError(userMessage(failure, t('validation.saveFailed', 'Could not save. Retry.')));
      throw failure;
    } finally {
      setBusy(false);
    }
    onClose();
  };

  const form = (
    <TaskEditorForm
      entity="task"
      entityValue="task"
      presentation="canvas"
      mode="edit"
      heading={heading}
      initialValues={start}
      lists={workspace.lists}
      tags={tags}
      tasks={workspace.tasks}
      timezone={zone}
      lockList={lockList}
      additionalProperties={extraPropertiesEditor}
      hideReminderPreset={hideReminderPreset}
      onCreateTag={createTag}
      busy={saving}
      error={error || undefined}
      onCancel={onClose}
      onCollapse={inline ? (onCollapse ?? onClose) : onCollapse}
      onUploadChange={setUploading}
      onSubmit={submit}
    >
      {controller.command ? (
        <TaskRemindersSection task={task} workspace={workspace} controller={controller} />
      ) : null}
    </TaskEditorForm>
  );
  if (inline) return form;
  return (
    <EntityPanel
      isOpen
      className="task-dialog task-editor-dialog"
      aria-label={heading}
      busy={saving || uploading}
      panelSize="wide"
      onRequestClose={() => {
        if (savingRef.current || uploading) return false;
        onClose();
      }}
      onOpenRejected={onClose}
    >
      {form}
    </EntityPanel>
  );
}
