// One found item drawn by its own module's reader or editor; a missing item draws nothing.
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { AssistantForm } from '../chat-types';
import { TaskEditCanvas } from '../forms/task-edit-canvas';
import { isReaderType, useItemViews, type ReaderItemType } from './item-views';

export interface ReaderSelection {
  type: string;
  id: string;
  mode: 'view' | 'edit';
}

const COLLECTIONS: Record<ReaderItemType, keyof ReadyWorkspace> = {
  task: 'tasks',
  routine: 'routines',
  note: 'notes',
  document: 'documents',
  reminder: 'reminderEntries',
};

/** The item as the workspace holds it now, unless it is gone or deleted. */
export function liveItem(
  workspace: ReadyWorkspace | null | undefined,
  type: string,
  id: string,
): { id: string; deletedAt?: string | null } | null {
  if (!workspace || !isReaderType(type)) return null;
  const items = workspace[COLLECTIONS[type]] as { id: string; deletedAt?: string | null }[];
  return items.find((item) => item.id === id && !item.deletedAt) ?? null;
}

export interface ItemReaderProps {
  selection: ReaderSelection;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onClose: () => void;
  onEdit?: () => void;
  /** For edit mode. */
  onSaved?: () => void;
  proposal?: AssistantForm | null;
  draftKey?: string;
  collapseEditors?: boolean;
  collapseVersion?: number;
}

export function ItemReader({
  selection,
  workspace,
  controller,
  onClose,
  onEdit,
  onSaved,
  proposal,
  draftKey,
  collapseEditors,
  collapseVersion,
}: ItemReaderProps) {
  const views = useItemViews();
  const { type, id, mode } = selection;
  if (!views || !isReaderType(type) || !liveItem(workspace, type, id)) return null;
  const common = { type, id, workspace, controller, onClose, onEdit };
  const task = type === 'task' ? workspace.tasks.find((candidate) => candidate.id === id) : null;
  if (mode === 'edit' && task)
    return (
      <TaskEditCanvas
        task={task}
        workspace={workspace}
        controller={controller}
        initialValues={proposal?.data}
        onClose={onClose}
      />
    );
  if (mode === 'edit')
    return (
      <>
        {views.edit({
          ...common,
          proposal,
          draftKey: draftKey ?? `${type}-${id}`,
          collapseEditors,
          collapseVersion,
          onSaved: onSaved ?? onClose,
        })}
      </>
    );
  return <>{views.view(common)}</>;
}
