// The dialog that manages lists, categories and tags.
import type { EntityManagerKind } from '../../kit/entity-manager-context';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';

export interface EntityManagerProps {
  kind: EntityManagerKind;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onClose: () => void;
}

export function EntityManager({ onClose }: EntityManagerProps) {
  return (
    <section className="entity-manager" aria-label="Manage lists">
      <button type="button" onClick={onClose}>
        Close
      </button>
    </section>
  );
}
