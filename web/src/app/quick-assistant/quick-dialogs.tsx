// The quick assistant's forms and dialogs: reply forms in the conversation, the details of an
// item the conversation does not open in place, and the edit dialog those details lead to.
import type { ReactNode } from 'react';
import type { ReplyFormSlot } from '../../assistant/message-view';
import { AssistantFormView } from '../../assistant/forms';
import { editFormForTaskOrRoutine } from '../../assistant/forms/form-values';
import { ItemDetailsDialog } from '../../assistant/reader';
import { assistantDraftKey, authHeaders } from '../../assistant/request-client';
import { useLanguage } from '../../i18n/language';
import { useEntityManager } from '../../kit/entity-manager-context';
import { NativeDialog } from '../../kit/native-dialog';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { QuickEngine, QuickState } from './quick-engine';

/** The reply form drawer the panel's message view uses. */
export function quickFormRenderer(
  workspace: ReadyWorkspace,
  controller: WorkspaceController,
): (slot: ReplyFormSlot) => ReactNode {
  const QuickReplyForm = (slot: ReplyFormSlot) => (
    <AssistantFormView
      form={slot.form}
      workspace={workspace}
      controller={controller}
      draftKey={assistantDraftKey(slot.message.id)}
      timezone={workspace.timezone}
      getAuthBearer={async () => (await authHeaders(controller)).Authorization ?? null}
      inline
      reopen={slot.reopen}
      collapseEditors={slot.collapseEditors}
      collapseVersion={slot.collapseVersion}
      onResult={slot.onResult}
      onCancel={slot.onCancel}
    />
  );
  return QuickReplyForm;
}

export interface QuickDialogsProps {
  engine: QuickEngine;
  state: QuickState;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
}

export function QuickDialogs({ engine, state, workspace, controller }: QuickDialogsProps) {
  const { t } = useLanguage();
  const manager = useEntityManager();
  const preferences = workspace.preferences;
  const edit = (record: { id: string; revision?: number }) =>
    engine.openEdit(
      editFormForTaskOrRoutine(record as Parameters<typeof editFormForTaskOrRoutine>[0]),
    );
  return (
    <>
      <ItemDetailsDialog
        item={state.detailsItem}
        workspace={workspace}
        controller={controller}
        timezone={workspace.timezone}
        dateFormat={preferences?.dateFormat}
        timeFormat={preferences?.timeFormat}
        onClose={() => engine.openDetails(null)}
        onEditTask={edit}
        onEditRoutine={edit}
        onEditList={manager ? () => manager.manage('list') : undefined}
      />
      {state.editForm ? (
        <NativeDialog
          openOnMount
          className="quick-assistant-edit-dialog"
          aria-label={t('ai.editItem', 'Edit item')}
          onRequestClose={() => engine.openEdit(null)}
        >
          <AssistantFormView
            form={state.editForm}
            controller={controller}
            timezone={workspace.timezone}
            getAuthBearer={async () => (await authHeaders(controller)).Authorization ?? null}
            onResult={() => {
              engine.openEdit(null);
              void controller.sync?.().catch(() => undefined);
            }}
            onCancel={() => engine.openEdit(null)}
          />
        </NativeDialog>
      ) : null}
    </>
  );
}
