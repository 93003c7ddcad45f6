// The edit dialog the details of a found task or routine lead to: the assistant's own form in a
// modal, without the workspace, so that an item only the results know can still be saved.
import { useLanguage } from '../../i18n/language';
import { ModalDialog } from '../../kit/modal-dialog';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { AssistantForm } from '../chat-types';
import { AssistantFormView } from './assistant-form-view';
import type { BearerSource } from './form-action';

export interface AssistantEditDialogProps {
  /** The form to edit; none keeps the dialog closed. */
  form: AssistantForm | null;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  getAuthBearer?: BearerSource;
  onClose: () => void;
}

export function AssistantEditDialog({
  form,
  workspace,
  controller,
  getAuthBearer,
  onClose,
}: AssistantEditDialogProps) {
  const { t } = useLanguage();
  if (!form) return null;
  return (
    <ModalDialog
      isOpen
      onClose={onClose}
      title={t('ai.editItem', 'Edit item')}
      size="lg"
      closeOnBackdropClick={false}
      className="assistant-edit-dialog"
    >
      {/* The names the form resolves come from the lists; the item itself is not looked up. */}
      <AssistantFormView
        form={form}
        controller={controller}
        timezone={workspace.timezone}
        lists={workspace.lists}
        tags={workspace.tags}
        tasks={workspace.tasks}
        noteGroups={workspace.noteGroups}
        reminderGroups={workspace.reminderGroups}
        {...(getAuthBearer ? { getAuthBearer } : {})}
        onResult={() => {
          onClose();
          void controller.sync?.().catch(() => undefined);
        }}
        onCancel={onClose}
      />
    </ModalDialog>
  );
}
