// The quick assistant's dialogs: the details of an item the conversation does not open in
// place, and the edit dialog those details lead to.
import { AssistantEditDialog } from '../../assistant/forms';
import { editFormForTaskOrRoutine } from '../../assistant/forms/form-values';
import { ItemDetailsDialog } from '../../assistant/reader';
import { authHeaders } from '../../assistant/request-client';
import { useEntityManager } from '../../kit/entity-manager-context';
import { PanelPresentation } from '../../kit/panel-host';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { QuickEngine, QuickState } from './quick-engine';

export interface QuickDialogsProps {
  engine: QuickEngine;
  state: QuickState;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
}

export function QuickDialogs({ engine, state, workspace, controller }: QuickDialogsProps) {
  const manager = useEntityManager();
  const preferences = workspace.preferences;
  const edit = (record: { id: string; revision?: number }) =>
    engine.openEdit(
      editFormForTaskOrRoutine(record as Parameters<typeof editFormForTaskOrRoutine>[0]),
    );
  return (
    <>
      {/* A docked panel would sit under this side panel; the details open as a dialog instead. */}
      <PanelPresentation presentation="dialog">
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
      </PanelPresentation>
      <AssistantEditDialog
        form={state.editForm}
        workspace={workspace}
        controller={controller}
        getAuthBearer={async () => (await authHeaders(controller)).Authorization ?? null}
        onClose={() => engine.openEdit(null)}
      />
    </>
  );
}
