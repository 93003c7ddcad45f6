// What the session publishes for the root to render.
import type { ModuleId } from '../../screens/registry';
import {
  LOADING_MESSAGE,
  type ShellCommand,
  type WorkspaceController,
  type WorkspaceState,
} from '../../store/workspace-contract';

export interface SignInView {
  dialogOpen: boolean;
  busy: boolean;
  error: string;
  browserPending: boolean;
  /** Opened to sign in again to the open account, whose workspace stays as it is. */
  again: boolean;
  /** The sign-in named another account than the open one: the way on is signing out first. */
  offerSignOut: boolean;
}

export interface StartupView {
  enabled: boolean;
  pending: boolean;
  error: string;
}

export interface SessionView {
  workspace: WorkspaceState;
  controller: WorkspaceController | null;
  currentModule: ModuleId;
  moduleNotice: string;
  signOutNotice: string;
  shellCommand: ShellCommand | null;
  signIn: SignInView;
  aboutOpen: boolean;
  updatesOpen: boolean;
  settingsOpen: boolean;
  settingsNotice: string;
  startup: StartupView;
}

export const INITIAL_VIEW: SessionView = {
  workspace: { kind: 'loading', message: LOADING_MESSAGE },
  controller: null,
  currentModule: 'tasks',
  moduleNotice: '',
  signOutNotice: '',
  shellCommand: null,
  signIn: {
    dialogOpen: false,
    busy: false,
    error: '',
    browserPending: false,
    again: false,
    offerSignOut: false,
  },
  aboutOpen: false,
  updatesOpen: false,
  settingsOpen: false,
  settingsNotice: '',
  startup: { enabled: false, pending: false, error: '' },
};
