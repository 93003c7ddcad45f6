// Navigation through the editor-leave guard, which the root also asks before an exit; `lists`
// opens the list manager over the tasks screen, and `chat` closes the quick assistant first.
import { useCallback, useEffect, useRef, type RefObject } from 'react';
import type { EntityManagerContextValue } from '../../kit/entity-manager-context';
import { useBeforeNavigate } from '../../kit/panel-host';
import type { ModuleId } from '../../screens/registry';

export interface ShellNavigationOptions {
  currentModule: ModuleId;
  /** The module shown: `currentModule`, with `lists` shown as `tasks`. */
  shown: ModuleId;
  manager: EntityManagerContextValue | null;
  onNavigate: (module: ModuleId) => void;
  /** Filled with the editor-leave guard while the shell is mounted. */
  beforeExitRef: RefObject<(() => Promise<boolean>) | null>;
  setQuickOpen: (open: boolean) => void;
}

export function useShellNavigation({
  currentModule,
  shown,
  manager,
  onNavigate,
  beforeExitRef,
  setQuickOpen,
}: ShellNavigationOptions) {
  const guard = useBeforeNavigate(true);
  const guardRef = useRef(guard);
  useEffect(() => {
    guardRef.current = guard;
    beforeExitRef.current = guard ?? null;
  });
  useEffect(
    () => () => {
      beforeExitRef.current = null;
    },
    [beforeExitRef],
  );

  const shownRef = useRef(shown);
  useEffect(() => {
    shownRef.current = shown;
  });
  const navigate = useCallback(
    async (module: ModuleId, force = false): Promise<boolean> => {
      const check = guardRef.current;
      if ((module !== shownRef.current || force) && check && !(await check())) return false;
      if (module === 'lists') {
        manager?.manage('list');
        return true;
      }
      if (module === 'chat') setQuickOpen(false);
      onNavigate(module);
      return true;
    },
    [manager, onNavigate, setQuickOpen],
  );

  // The lists module shows the tasks screen with the list manager over it.
  const manage = manager?.manage;
  useEffect(() => {
    if (currentModule === 'lists') manage?.('list');
  }, [currentModule, manage]);

  return { navigate, shownRef };
}
