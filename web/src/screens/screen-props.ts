// What the workspace shell gives every module screen.
import type { ReactNode } from 'react';
import type { AssistantQuickActionKind } from '../assistant/assistant-composer';
import type { Priority } from '../model';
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
  /** A request to open one item of this module (its id), or null; the reminders screen takes it. */
  openRequest?: ScreenRequest<string> | null;
  /** Reports an open request handled, which clears it. */
  onOpenHandled?(serial: number): void;
  /** The tasks module's page state; given to the tasks screen only. */
  tasks?: TaskContentInputs;
  /** The notes or documents module's layout and sort, kept with the display settings. */
  collection?: CollectionSettings;
  /** Starts the guided tour for a guide (a module id or `overview`); given to the guide page. */
  onStartGuide?(guide: string): void;
  /** The shell's "new task" command; given to the dashboard. */
  onCreateTask?(): void;
  /** Runs a composer quick action in the quick assistant; given to the dashboard. */
  onQuickAction?(kind: AssistantQuickActionKind): void;
  /** The routines module's share of the shell's list filter bar; given to the routines screen. */
  routines?: RoutinesShellInputs;
}

/** What the routines module receives from the shell's list filters and display settings. */
export interface RoutinesShellInputs {
  /** Card ids not to show; `default` stands for My tasks. */
  hiddenListIds: readonly string[];
  listFilter: 'active' | 'all' | 'archived';
  gridCardOrder: readonly string[];
  onGridCardOrderChange(order: string[]): void;
  /** The shell's list picker, drawn among the screen's filters. */
  listPicker: ReactNode;
  listSelectionActive: boolean;
  /** Resets the selected list to all lists and the list status to active. */
  onClearListFilters(): void;
}

export interface CollectionSettings {
  mode: 'grid' | 'list';
  sort: 'updated' | 'created' | 'title';
  onChange(change: { mode?: 'grid' | 'list'; sort?: 'updated' | 'created' | 'title' }): void;
}

export type TaskView = 'All tasks' | 'Today' | 'Upcoming' | 'Completed';
export type TaskDisplayMode = 'list' | 'week' | 'calendar';
export type ColumnCount = 2 | 3 | 4 | 7;
export type CardSort = 'created' | 'title' | 'due';

/** A function a screen stores while mounted for the shell to call. */
export interface ScreenHook<T extends (...args: never[]) => unknown> {
  current: T | null;
}

/** What the tasks module receives: the page state the shell holds and keeps. */
export interface TaskContentInputs {
  /** True while a newly opened account's display settings are being applied. */
  loading: boolean;
  view: TaskView;
  displayMode: TaskDisplayMode;
  weekColumns: ColumnCount;
  onWeekColumnsChange(columns: ColumnCount): void;
  gridColumns: ColumnCount;
  starredOnly: boolean;
  listFilter: 'active' | 'all' | 'archived';
  selectedPriorities: readonly Priority[];
  /** Card ids not to show; `default` stands for My tasks. */
  hiddenListIds: readonly string[];
  searchQuery: string;
  sorts: Readonly<Record<string, CardSort>>;
  onSortsChange(sorts: Record<string, CardSort>): void;
  gridCardOrder: readonly string[];
  onGridCardOrderChange(order: string[]): void;
  calendarMonth: string;
  onCalendarMonthChange(month: string): void;
  /** The screen stores its open-editor function here for the header's "Create task". */
  onCreateRef: ScreenHook<() => void>;
  /** A new non-zero serial opens the task notifications dialog for all lists. */
  notificationRequest: number;
  onNotificationHandled(): void;
  /** The screen stores here its function that starts a new list. */
  onCreateListRef: ScreenHook<() => void>;
  /** A new non-zero serial opens the review of the changes the service did not take. */
  reviewRequest?: number;
  onReviewHandled?(): void;
}
