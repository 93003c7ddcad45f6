// The dialog that manages lists, categories and tags.
import type { ReadyWorkspace, WorkspaceController } from '../../app/workspace-state';
import type { EntityKind } from '../../model';

/** The organising entities the manager handles. */
export type EntityManagerKind = Extract<
  EntityKind,
  'list' | 'tag' | 'noteGroup' | 'documentGroup' | 'reminderGroup'
>;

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
