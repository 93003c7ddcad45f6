// A message's reply form (from a link, filter, quick-entry or create button, or the assistant),
// drawn inline with the workspace it edits.
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { AssistantFormView } from '../forms';
import type { ReplyFormSlot } from '../message-view';
import { formDigest } from '../conversations/saved-forms';
import { replyDraftKey } from '../request-client';

export interface ReplyFormProps {
  slot: ReplyFormSlot;
  workspace: ReadyWorkspace | null;
  controller: WorkspaceController;
  timezone?: string | null;
  getAuthBearer?: () => string | null | Promise<string | null>;
}

export function ReplyForm({
  slot,
  workspace,
  controller,
  timezone,
  getAuthBearer,
}: ReplyFormProps) {
  return (
    <AssistantFormView
      form={slot.form}
      workspace={workspace}
      controller={controller}
      // Each form of the reply keeps its own draft, found again after a reload.
      draftKey={replyDraftKey(slot.message, formDigest(slot.form))}
      timezone={timezone ?? workspace?.timezone ?? null}
      {...(workspace
        ? {
            lists: workspace.lists,
            tags: workspace.tags,
            tasks: workspace.tasks,
            noteGroups: workspace.noteGroups,
            reminderGroups: workspace.reminderGroups,
          }
        : {})}
      {...(getAuthBearer ? { getAuthBearer } : {})}
      inline
      // A restored conversation shows its old forms folded until the user opens one.
      initiallyCollapsed={slot.message.restored === true && slot.reopen === 0}
      reopen={slot.reopen}
      collapseEditors={slot.collapseEditors}
      collapseVersion={slot.collapseVersion}
      onResult={slot.onResult}
      onCancel={slot.onCancel}
    />
  );
}
