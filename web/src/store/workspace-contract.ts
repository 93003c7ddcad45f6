// The workspace contract: the root's view state (`WorkspaceState`) that every screen renders from,
// and the `WorkspaceController` through which the shell and the screens change anything.
import type {
  AccentColor,
  Command,
  EntityByKind,
  ProductTourState,
  TaskEntity,
  UiPreferences,
  WeekPreviews,
} from '../model';
import type { AppearanceStatus } from './account-settings';
import type { ContentApi } from './content-api';
import type { OperationFailure } from './failures';

/** An inbox entry as the desktop side lists it. */
export interface NativeNotification {
  id: string;
  taskIds: string[];
  reminderEntryIds: string[];
  reminderOccurrences: { reminderEntryId: string; dueDate: string }[];
  count: number;
  createdAt: number;
  read: boolean;
  status: 'uncertain' | 'submitted' | 'failed';
  test: boolean;
}

export interface ReadyWorkspace {
  kind: 'ready';
  tasks: EntityByKind['task'][];
  lists: EntityByKind['list'][];
  tags: EntityByKind['tag'][];
  reminders: EntityByKind['reminder'][];
  routines: EntityByKind['routine'][];
  notes: EntityByKind['note'][];
  noteGroups: EntityByKind['noteGroup'][];
  documents: EntityByKind['document'][];
  documentGroups: EntityByKind['documentGroup'][];
  reminderEntries: EntityByKind['reminderEntry'][];
  reminderGroups: EntityByKind['reminderGroup'][];
  pending: number;
  failures: OperationFailure[];
  deliveryIssues: number;
  nativeNotifications: NativeNotification[];
  nativeNotificationRequest?: { id: string; serial: number };
  email: string;
  displayName?: string;
  avatarUrl?: string;
  preferences?: UiPreferences;
  primaryColor: AccentColor;
  appearanceStatus: AppearanceStatus;
  timezone: string | null;
  timezoneStatus: string;
  offline: boolean;
  remoteReady: boolean;
  /** The service no longer accepts this PC's session; signing in again to it keeps everything. */
  signInRequired?: boolean;
  /**
   * The service refused to sync this workspace and no sync has succeeded since: this PC may
   * hold its only copy.
   */
  syncRefused?: boolean;
  syncStatus: string;
  notificationStatus: string;
}

export type WorkspaceState =
  | { kind: 'loading'; message: string }
  | { kind: 'signed-out' }
  | { kind: 'error'; canRetry: boolean; message: string }
  | ReadyWorkspace;

export const LOADING_MESSAGE = 'Opening your workspace...';

export interface ControlSlot<T = unknown> {
  read(): Promise<T | null>;
  write(value: T): Promise<unknown>;
}

export interface SessionDrafts {
  load(key: string): Promise<unknown>;
  save(key: string, value: unknown, baseRevision: unknown, expected: unknown): Promise<unknown>;
  remove(key: string, expected: unknown): Promise<unknown>;
  /** The keys of this account's drafts that hold unsaved text now, as far as this window knows. */
  unsavedKeys?(): Promise<string[]>;
}

export type WorkspaceContent = ContentApi & { drafts: SessionDrafts };

/** While signed out only `signIn` and `signInLabel` are present. */
export interface WorkspaceController {
  signIn(): void;
  signInLabel: string;
  reauthenticate?(): Promise<void>;
  /** Opens the sign-in for the open account, keeping its workspace, drafts and queued changes. */
  signInAgain?(): void;
  getAuthToken?(): Promise<string>;
  apiOrigin?: string;
  command?(
    command: Command,
    operationId?: string,
    baseRevisions?: Record<string, number>,
  ): Promise<void>;
  create?(input: unknown): Promise<TaskEntity>;
  patch?(id: string, patch: unknown): Promise<TaskEntity>;
  complete?(taskId: string, confirmedIds: string[]): Promise<void>;
  delete?(taskId: string, confirmedIds: string[]): Promise<void>;
  createRoutine?(routine: unknown): Promise<void>;
  patchRoutine?(id: string, patch: unknown): Promise<void>;
  pauseRoutine?(id: string): Promise<void>;
  resumeRoutine?(id: string): Promise<void>;
  deleteRoutine?(id: string): Promise<void>;
  newId?(): string;
  sync?(): Promise<void>;
  cancelOperation?(operationId: string, reviewVersion?: string): Promise<void>;
  retryOperation?(operationId: string, reviewVersion?: string): Promise<void>;
  loadWeek?(start: string): Promise<WeekPreviews>;
  savePreferences?(preferences: unknown): Promise<void>;
  saveAppearance?(color: string): Promise<void>;
  retryAppearance?(): Promise<void>;
  saveTimezone?(zone: string): Promise<void>;
  content?: WorkspaceContent;
  panelLayout?: ControlSlot;
  assistantPanelLayout?: ControlSlot;
  sidebarLayout?: ControlSlot;
  productTour?: ControlSlot<ProductTourState>;
  /** What was saved from the forms of assistant replies, which the service's copies lack. */
  assistantForms?: ControlSlot;
  openNativeNotification?(id: string): Promise<void>;
  deleteNativeNotifications?(ids: string[]): Promise<void>;
  testNotifications?(): Promise<void>;
  /** Releases the reminders whose delivery failed and delivers what is due again. */
  retryNotifications?(): Promise<void>;
  signOut?(): Promise<void>;
}

export interface ShellCommand {
  name: string;
  serial: number;
}
