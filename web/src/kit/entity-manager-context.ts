// The workspace's manager of lists, tags and categories as the screens reach it: `manage(kind)`
// opens it; the provider that loads and renders it belongs to the shell.
import { createContext, useContext, type ReactNode } from 'react';
import type { EntityKind } from '../model';
import type { ReadyWorkspace } from '../store/workspace-contract';

/** The organising entities the manager handles. */
export type EntityManagerKind = Extract<
  EntityKind,
  'list' | 'tag' | 'noteGroup' | 'documentGroup' | 'reminderGroup'
>;

export interface EntityManagerContextValue {
  workspace: ReadyWorkspace;
  /** Opens a fresh manager for `kind`, replacing any open one. */
  manage: (kind: EntityManagerKind) => void;
  /** The open manager, for the shell to render; null while none is open. */
  dialog: ReactNode;
}

export const EntityManagerContext = createContext<EntityManagerContextValue | null>(null);

/** The workspace's manager, or null while the workspace is not ready or outside a provider. */
export function useEntityManager(): EntityManagerContextValue | null {
  return useContext(EntityManagerContext);
}
