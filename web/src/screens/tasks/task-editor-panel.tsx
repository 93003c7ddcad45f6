// The task editor as the tasks screen opens it: the form in its panel, with the task's reminders
// when an existing task is edited.
import { taskDraftKey } from '../../content/drafts/draft-keys';
import { TaskEditorForm } from '../../content/task-form/task-editor-form';
import { TaskRemindersSection } from '../../content/task-form/task-reminders-section';
import { EntityPanel } from '../../kit/panel-host';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { useTaskEditorState } from './use-task-editor-state';

export interface TaskEditorPanelProps {
  editorState: ReturnType<typeof useTaskEditorState>;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  zone: string;
  docked: boolean;
  busy: boolean;
  error: string;
}

export function TaskEditorPanel({
  editorState,
  workspace,
  controller,
  zone,
  docked,
  busy,
  error,
}: TaskEditorPanelProps) {
  const {
    editor,
    uploading,
    setUploading,
    closeEditor,
    editorInitialValues,
    createTag,
    save,
    editing,
    lockList,
  } = editorState;
  return (
    <EntityPanel
      key={editor.serial}
      isOpen
      className="task-dialog task-editor-dialog"
      aria-label={editing ? 'Edit task' : 'Create task'}
      busy={busy || uploading}
      panelSize="wide"
      onRequestClose={closeEditor}
      onOpenRejected={closeEditor}
    >
      <TaskEditorForm
        key={editor.serial}
        entity="task"
        entityValue="task"
        presentation={docked ? 'canvas' : 'form'}
        mode={editing ? 'edit' : 'create'}
        heading={editing ? 'Edit Task' : 'Create Task'}
        requireDueDate={!editing}
        initialValues={editorInitialValues}
        lists={workspace.lists}
        tags={workspace.tags}
        tasks={workspace.tasks}
        timezone={zone}
        lockList={lockList}
        onCreateTag={controller.command && controller.newId ? createTag : undefined}
        busy={busy}
        error={error}
        onCancel={closeEditor}
        onUploadChange={setUploading}
        onSubmit={save}
        draftKey={taskDraftKey(editor.task?.id ?? null)}
        draftBaseRevision={editor.task?.revision ?? null}
      >
        {editor.task && controller.command ? (
          <TaskRemindersSection task={editor.task} workspace={workspace} controller={controller} />
        ) : null}
      </TaskEditorForm>
    </EntityPanel>
  );
}
