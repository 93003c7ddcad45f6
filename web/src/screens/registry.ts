// Every module of the workspace, one row each: its id, its name in the dictionaries, the window
// title, the navigation shortcut, and the loader of its screen. Module ids, window titles, the
// navigation menu entries and the shell's module switch all come from this table.
import type { ComponentType } from 'react';
import type { ScreenProps } from './screen-props';

export type ScreenModule = { default: ComponentType<ScreenProps> };

export interface ScreenRow {
  readonly id: string;
  /** Dictionary key of the module's name, as the sidebar and menus show it. */
  readonly titleKey: string;
  /** The window title while the module is shown. */
  readonly title: string;
  /** Navigation shortcut shown in the keyboard shortcuts list, with its English label. */
  readonly shortcut?: { keys: string; label: string };
  /** Loads the module's screen in a chunk of its own. */
  readonly load: () => Promise<ScreenModule>;
}

export const SCREENS = [
  {
    id: 'dashboard',
    titleKey: 'nav.dashboard',
    title: 'Overview',
    shortcut: { keys: 'Ctrl+1', label: 'Dashboard' },
    load: () => import('./dashboard/dashboard-screen'),
  },
  {
    id: 'tasks',
    titleKey: 'nav.tasks',
    title: 'Tasks',
    shortcut: { keys: 'Ctrl+2', label: 'Tasks' },
    load: () => import('./tasks/tasks-screen'),
  },
  {
    id: 'notes',
    titleKey: 'nav.notes',
    title: 'Notes',
    shortcut: { keys: 'Ctrl+3', label: 'Notes' },
    load: () => import('./notes/notes-screen'),
  },
  {
    id: 'documents',
    titleKey: 'nav.documents',
    title: 'Documents',
    shortcut: { keys: 'Ctrl+4', label: 'Documents' },
    load: () => import('./notes/notes-screen'),
  },
  {
    id: 'routines',
    titleKey: 'nav.routines',
    title: 'Routines',
    shortcut: { keys: 'Ctrl+5', label: 'Routines' },
    load: () => import('./routines/routines-screen'),
  },
  {
    id: 'reminders',
    titleKey: 'nav.reminders',
    title: 'Reminders',
    shortcut: { keys: 'Ctrl+7', label: 'Reminders' },
    load: () => import('./reminders/reminders-screen'),
  },
  {
    id: 'chat',
    titleKey: 'nav.chat',
    title: 'Chat',
    shortcut: { keys: 'Ctrl+6', label: 'Chat' },
    load: () => import('./chat/chat-screen'),
  },
  {
    id: 'account',
    titleKey: 'nav.accountSettings',
    title: 'Account settings',
    load: () => import('./account/account-settings-view'),
  },
  {
    id: 'api-keys',
    titleKey: 'integrations.title',
    title: 'API & MCP',
    load: () => import('./integrations/integrations-screen'),
  },
  {
    id: 'guide',
    titleKey: 'helpGuide.title',
    title: 'Talvor guide',
    load: () => import('./guide/guide-help-view'),
  },
  // The lists module shows the tasks screen with the list manager open over it.
  {
    id: 'lists',
    titleKey: 'nav.lists',
    title: 'Lists',
    load: () => import('./tasks/tasks-screen'),
  },
] as const satisfies readonly ScreenRow[];

export type ModuleId = (typeof SCREENS)[number]['id'];

export const MODULE_IDS: readonly ModuleId[] = SCREENS.map((row) => row.id);

export const MODULE_TITLES = Object.fromEntries(
  SCREENS.map((row) => [row.id, row.title]),
) as Readonly<Record<ModuleId, string>>;

export function isModuleId(value: unknown): value is ModuleId {
  return typeof value === 'string' && (MODULE_IDS as readonly string[]).includes(value);
}

export function screenRow(id: ModuleId): ScreenRow {
  return SCREENS.find((row) => row.id === id)!;
}
