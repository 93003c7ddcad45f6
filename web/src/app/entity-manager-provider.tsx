// Provides the manager of lists, tags and categories to a ready workspace; the manager's module
// loads the first time it opens.
import { lazy, Suspense, useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  EntityManagerContext,
  type EntityManagerContextValue,
  type EntityManagerKind,
} from '../kit/entity-manager-context';
import type { WorkspaceController, WorkspaceState } from '../store/workspace-contract';

const LazyEntityManager = lazy(() =>
  import('../screens/manager/entity-manager').then((module) => ({ default: module.EntityManager })),
);

interface Opening {
  kind: EntityManagerKind;
  serial: number;
}

export interface EntityManagerProviderProps {
  workspace: WorkspaceState;
  controller: WorkspaceController;
  children?: ReactNode;
}

export function EntityManagerProvider({
  workspace,
  controller,
  children,
}: EntityManagerProviderProps) {
  const ready = workspace.kind === 'ready' ? workspace : null;
  const account = ready?.email ?? null;
  const [opening, setOpening] = useState<Opening | null>(null);
  const [openedFor, setOpenedFor] = useState(account);
  const serial = useRef(0);

  // A manager belongs to the account it was opened for.
  if (openedFor !== account) {
    setOpenedFor(account);
    setOpening(null);
  }

  const manage = useCallback((kind: EntityManagerKind) => {
    serial.current += 1;
    setOpening({ kind, serial: serial.current });
  }, []);

  const close = useCallback((closed: number) => {
    setOpening((current) => (current?.serial === closed ? null : current));
  }, []);

  const value = useMemo<EntityManagerContextValue | null>(() => {
    if (!ready) return null;
    const dialog = opening ? (
      <Suspense fallback={null}>
        <LazyEntityManager
          key={opening.serial}
          kind={opening.kind}
          workspace={ready}
          controller={controller}
          onClose={() => close(opening.serial)}
        />
      </Suspense>
    ) : null;
    return { workspace: ready, manage, dialog };
  }, [ready, opening, controller, manage, close]);

  return <EntityManagerContext.Provider value={value}>{children}</EntityManagerContext.Provider>;
}
