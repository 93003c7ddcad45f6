// The content area: the tasks module's header above the tasks screen, and the shown module's
// screen, each loaded the first time it shows (the chat screen is the root's).
import {
  lazy,
  Suspense,
  type ComponentType,
  type LazyExoticComponent,
  type ReactNode,
  type RefObject,
} from 'react';
import type { EntityManagerContextValue } from '../../kit/entity-manager-context';
import { ContentProgress } from '../../kit/kit-pieces';
import { SCREENS, type ModuleId } from '../../screens/registry';
import type { ScreenProps } from '../../screens/screen-props';
import type { WorkspaceController } from '../../store/workspace-contract';
import { TasksHeader } from './tasks-header';
import type { TasksHeaderState } from './tasks-header-state';
import type { ShellDisplay } from './use-display-settings';
import type { ShellRequests } from './use-shell-requests';

// Every module screen, loaded the first time it shows.
const SCREEN_VIEWS = Object.fromEntries(SCREENS.map((row) => [row.id, lazy(row.load)])) as Record<
  ModuleId,
  LazyExoticComponent<ComponentType<ScreenProps>>
>;

export interface ShellContentProps {
  shown: ModuleId;
  screenProps: ScreenProps;
  /** The chat screen, shown while the module is `chat`. */
  children?: ReactNode;
  controller: WorkspaceController;
  display: ShellDisplay;
  requests: ShellRequests;
  tasksHeader: TasksHeaderState;
  onCreateRef: RefObject<(() => void) | null>;
  manager: EntityManagerContextValue | null;
}

export function ShellContent({
  shown,
  screenProps,
  children,
  controller,
  display,
  requests,
  tasksHeader,
  onCreateRef,
  manager,
}: ShellContentProps) {
  const { settings, changeSettings, filters, setSelectedList } = display;
  const { setNotificationRequest, setCreateRequest } = requests;
  const Screen = SCREEN_VIEWS[shown];
  return (
    <main
      id="content"
      tabIndex={-1}
      data-guide-module={shown}
      className={shown === 'chat' ? 'workspace-content chat-module-main' : 'workspace-content'}
    >
      {shown === 'tasks' ? (
        <TasksHeader
          state={tasksHeader}
          loaded
          filters={filters}
          settings={settings}
          changeSettings={changeSettings}
          setSelectedList={setSelectedList}
          canNotify={controller.command !== undefined}
          onNotifications={() => setNotificationRequest(Date.now())}
          canCreate={controller.create !== undefined && tasksHeader.anyListVisible}
          onCreate={() => {
            // Until the tasks screen has loaded, the request waits for it.
            if (onCreateRef.current) onCreateRef.current();
            else setCreateRequest((current) => ({ kind: 'tasks', serial: current.serial + 1 }));
          }}
          onManageLists={() => manager?.manage('list')}
        />
      ) : null}
      <Suspense fallback={<ContentProgress fill />}>
        {shown === 'chat' && children ? children : <Screen {...screenProps} />}
      </Suspense>
    </main>
  );
}
