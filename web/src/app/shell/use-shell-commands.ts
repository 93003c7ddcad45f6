// The menu commands the root passes on, each carried out once per serial: creating an item in its
// module, navigating, the theme, the sidebar and language dialogs, the tour, the assistant and
// the notification centre, and signing out.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type Dispatch,
  type RefObject,
  type SetStateAction,
} from 'react';
import type { ShellCommand } from '../../store/workspace-contract';
import { MODULE_IDS, type ModuleId } from '../../screens/registry';
import { creationCommandFor } from '../app-menus';
import type { DisplaySettings } from './display-settings';
import type { CreateRequest } from './use-shell-requests';

const CREATION_TARGETS: Readonly<Record<string, ModuleId>> = {
  'new-task': 'tasks',
  'new-routine': 'routines',
  'new-note': 'notes',
  'new-document': 'documents',
  'new-reminder': 'reminders',
};

// Every module but `lists` has a menu command of its own name that navigates to it.
const NAVIGATION_COMMANDS: ReadonlySet<string> = new Set(MODULE_IDS.filter((id) => id !== 'lists'));

export interface ShellCommandsOptions {
  shellCommand: ShellCommand | null;
  /** The module shown, as of the last render. */
  shownRef: RefObject<ModuleId>;
  navigate: (module: ModuleId, force?: boolean) => Promise<boolean>;
  setCreateRequest: Dispatch<SetStateAction<CreateRequest>>;
  setSettings: Dispatch<SetStateAction<DisplaySettings>>;
  setSidebarSettingsOpen: (open: boolean) => void;
  setLanguageOpen: (open: boolean) => void;
  setQuickOpen: Dispatch<SetStateAction<boolean>>;
  startGuide: (guide: string) => void;
  openSignOut: () => void;
}

export function useShellCommands({
  shellCommand,
  shownRef,
  navigate,
  setCreateRequest,
  setSettings,
  setSidebarSettingsOpen,
  setLanguageOpen,
  setQuickOpen,
  startGuide,
  openSignOut,
}: ShellCommandsOptions) {
  // A command the session still holds from before this shell mounted (from the previous
  // account, or given while no workspace was open) is not carried out.
  const handledSerial = useRef<number | null>(shellCommand?.serial ?? null);
  const [notificationCentreToggle, setNotificationCentreToggle] = useState(0);
  const runCreate = useCallback(
    async (command: string) => {
      const target = CREATION_TARGETS[command];
      if (!(await navigate(target, true))) return;
      setCreateRequest((current) => ({ kind: target, serial: current.serial + 1 }));
    },
    [navigate, setCreateRequest],
  );
  useEffect(() => {
    if (!shellCommand || handledSerial.current === shellCommand.serial) return;
    handledSerial.current = shellCommand.serial;
    let name = shellCommand.name;
    if (name === 'new-item') {
      const creation = creationCommandFor(shownRef.current);
      if (!creation) return;
      name = creation;
    }
    if (Object.hasOwn(CREATION_TARGETS, name)) {
      void runCreate(name);
    } else if (NAVIGATION_COMMANDS.has(name)) {
      void navigate(name as ModuleId);
    } else if (name === 'theme') {
      setSettings((current) => ({ ...current, dark: !current.dark }));
    } else if (name === 'sidebar') {
      setSidebarSettingsOpen(true);
    } else if (name === 'language') {
      setLanguageOpen(true);
    } else if (name === 'notifications') {
      setNotificationCentreToggle(shellCommand.serial);
    } else if (name === 'quick-guide') {
      startGuide(shownRef.current);
    } else if (name === 'assistant') {
      if (shownRef.current !== 'chat') setQuickOpen((open) => !open);
    } else if (name === 'sign-out') {
      openSignOut();
    }
  }, [
    shellCommand,
    shownRef,
    navigate,
    runCreate,
    setSettings,
    setSidebarSettingsOpen,
    setLanguageOpen,
    setQuickOpen,
    startGuide,
    openSignOut,
  ]);

  return { runCreate, notificationCentreToggle };
}
