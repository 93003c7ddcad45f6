// Shows the right form for an assistant form record: the item's own editor for a proposed
// change, else the task, note or reminder form, framed inline where it is an editor.
import type { ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import type { CategoryEntity, ListEntity, TagEntity, TaskEntity } from '../../model';
import type {
  ReadyWorkspace,
  WorkspaceController,
  WorkspaceState,
} from '../../store/workspace-contract';
import type { AssistantAction, AssistantForm } from '../chat-types';
import { formId, recordOf, type BearerSource } from './form-action';
import { InlineEditorFrame, useInlineEditorFrame } from './inline-editor-frame';
import { AssistantNoteForm } from './note-form';
import { ProposalEditor } from './proposal-editor';
import { AssistantReminderForm } from './reminder-form';
import { TaskRoutineForm } from './task-routine-form';

export interface AssistantFormViewProps {
  form: AssistantForm;
  workspace?: WorkspaceState | ReadyWorkspace | null;
  controller: WorkspaceController;
  draftKey?: string;
  timezone?: string | null;
  lists?: readonly ListEntity[];
  tags?: readonly TagEntity[];
  tasks?: readonly TaskEntity[];
  noteGroups?: readonly CategoryEntity[];
  reminderGroups?: readonly CategoryEntity[];
  getAuthBearer?: BearerSource;
  inline?: boolean;
  initiallyCollapsed?: boolean;
  collapseEditors?: boolean;
  collapseVersion?: number;
  reopen?: number;
  onResult: (result: AssistantAction) => Promise<void> | void;
  onCancel?: () => void;
}

const readyOf = (workspace: AssistantFormViewProps['workspace']): ReadyWorkspace | null =>
  workspace && workspace.kind === 'ready' ? (workspace as ReadyWorkspace) : null;

/** The entity whose editor the form shows: a "both" form starts as a task. */
export function editorEntity(form: AssistantForm): string {
  const entity = typeof form.entity === 'string' ? form.entity : 'task';
  return entity === 'both' ? 'task' : entity;
}

/** Whether the form goes to the item's own editor as a proposed change. */
export function isProposalForm(form: AssistantForm, workspace: ReadyWorkspace | null): boolean {
  return form.action === 'update' && formId(form) !== null && form.entity !== 'both' && !!workspace;
}

/** Whether an inline view puts the form in a collapsible editor frame. */
export function isFramedForm(form: AssistantForm): boolean {
  const editing =
    form.action === 'create' ||
    form.action === 'add' ||
    (form.action === 'update' && formId(form) !== null);
  if (!editing || form.entity === 'document') return false;
  const togglesActive =
    form.entity === 'reminder' &&
    form.action === 'update' &&
    typeof recordOf(form.data).active === 'boolean';
  return !togglesActive;
}

/** The task form, whose cancel puts its frame away when it has one. */
function FramedTaskRoutineForm(
  props: AssistantFormViewProps & { workspace: ReadyWorkspace | null },
) {
  const frame = useInlineEditorFrame();
  const onCancel = frame ? frame.collapse : props.onCancel;
  return (
    <TaskRoutineForm
      form={props.form}
      workspace={props.workspace}
      controller={props.controller}
      {...(props.draftKey !== undefined ? { draftKey: props.draftKey } : {})}
      {...(props.timezone !== undefined ? { timezone: props.timezone } : {})}
      {...(props.lists ? { lists: props.lists } : {})}
      {...(props.tags ? { tags: props.tags } : {})}
      {...(props.tasks ? { tasks: props.tasks } : {})}
      {...(props.getAuthBearer ? { getAuthBearer: props.getAuthBearer } : {})}
      inline={props.inline ?? false}
      onResult={props.onResult}
      {...(onCancel ? { onCancel } : {})}
    />
  );
}

export function AssistantFormView(props: AssistantFormViewProps) {
  const { form } = props;
  const { t } = useLanguage();
  const workspace = readyOf(props.workspace);
  const id = formId(form);

  if (isProposalForm(form, workspace) && workspace && id) {
    return (
      <ProposalEditor
        selection={{ type: editorEntity(form), id }}
        proposal={form}
        workspace={workspace}
        controller={props.controller}
        draftKey={props.draftKey ?? id}
        reopen={props.reopen ?? 0}
        collapse={props.collapseEditors ?? false}
        collapseVersion={props.collapseVersion ?? 0}
        initiallyCollapsed={props.initiallyCollapsed ?? false}
        onSaved={(result: AssistantAction) => void props.onResult(result)}
        {...(props.onCancel ? { onDismiss: props.onCancel } : {})}
      />
    );
  }

  const entity = typeof form.entity === 'string' ? form.entity : 'task';
  let content: ReactNode;
  if (entity === 'document') {
    content = (
      <p className="assistant-form-notice" role="alert">
        {t(
          'ai.documentReadOnly',
          'Find and edit documents using the results below. Create documents in Docs.',
        )}
      </p>
    );
  } else if (entity === 'reminder') {
    content = (
      <AssistantReminderForm
        form={form}
        workspace={workspace}
        controller={props.controller}
        timezone={props.timezone ?? workspace?.timezone ?? null}
        {...(props.reminderGroups ? { reminderGroups: props.reminderGroups } : {})}
        inline={props.inline ?? false}
        onResult={props.onResult}
      />
    );
  } else if (entity === 'note') {
    content = (
      <AssistantNoteForm
        form={form}
        workspace={workspace}
        controller={props.controller}
        {...(props.draftKey !== undefined ? { draftKey: props.draftKey } : {})}
        timezone={props.timezone ?? workspace?.timezone ?? null}
        {...(props.noteGroups ? { noteGroups: props.noteGroups } : {})}
        {...(props.tags ? { tags: props.tags } : {})}
        {...(props.getAuthBearer ? { getAuthBearer: props.getAuthBearer } : {})}
        inline={props.inline ?? false}
        onResult={props.onResult}
      />
    );
  } else {
    content = <FramedTaskRoutineForm {...props} workspace={workspace} />;
  }

  if (!props.inline || !isFramedForm(form)) return <>{content}</>;
  return (
    <InlineEditorFrame
      entity={editorEntity(form)}
      initiallyCollapsed={props.initiallyCollapsed ?? false}
      collapse={props.collapseEditors ?? false}
      collapseVersion={props.collapseVersion ?? 0}
      reopen={props.reopen ?? 0}
    >
      {content}
    </InlineEditorFrame>
  );
}
