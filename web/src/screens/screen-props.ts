// What the workspace shell gives every module screen.
import type { ReadyWorkspace, WorkspaceController } from '../store/workspace-contract';
import type { ModuleId } from './registry';

/** A numbered request from the shell; a repeated request is a new serial. */
export interface ScreenRequest<T = undefined> {
  serial: number;
  value: T;
}

export interface ScreenProps {
  /** The module shown; one screen may serve several (notes and documents). */
  module: ModuleId;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  /** Navigation through the shell and its editor-leave guard; answers whether it went ahead. */
  navigate(module: ModuleId, force?: boolean): Promise<boolean>;
  /** The create request of this module (the menu's "New ..." and the create buttons), or null. */
  createRequest: ScreenRequest | null;
  /** Reports a create request handled, which clears it. */
  onCreateHandled(serial: number): void;
}
