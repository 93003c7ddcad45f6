// The dialog that manages lists, categories and tags.
export interface EntityManagerProps {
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
