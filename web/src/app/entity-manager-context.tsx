// The manager of lists, tags and categories, opened from anywhere in a ready workspace and
// loaded the first time it opens.
import {
  createContext,
  Suspense,
  useCallback,
  useContext,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import type { EntityManagerKind } from '../screens/manager/entity-manager';
import { LazyEntityManager } from './lazy-chunks';
import type { ReadyWorkspace, WorkspaceController, WorkspaceState } from './workspace-state';

export interface EntityManagerContextValue {
  workspace: ReadyWorkspace;
  /** Opens a fresh manager for `kind`, replacing any open one. */
  manage: (kind: EntityManagerKind) => void;
  /** The open manager, for the shell to render; null while none is open. */
  dialog: ReactNode;
}

const EntityManagerContext = createContext<EntityManagerContextValue | null>(null);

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

/** The workspace's manager, or null while the workspace is not ready or outside a provider. */
export function useEntityManager(): EntityManagerContextValue | null {
  return useContext(EntityManagerContext);
}
