// What the shell gives the shown module's screen: its requests, and the share of the shell's state
// that belongs to it (the tasks page state, the routines' list filters, the notes' layout).
import { useMemo, useRef } from 'react';
import type { QuickActionKind } from '../../assistant/quick-actions';
import type { EntityManagerContextValue } from '../../kit/entity-manager-context';
import type { ModuleId } from '../../screens/registry';
import type { ScreenProps, ScreenRequest } from '../../screens/screen-props';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { ListPicker } from './tasks-header';
import { tasksHeaderState } from './tasks-header-state';
import type { ShellDisplay } from './use-display-settings';
import type { ShellRequests } from './use-shell-requests';

export interface ShellScreenInputs {
  shown: ModuleId;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  navigate: (module: ModuleId, force?: boolean) => Promise<boolean>;
  requests: ShellRequests;
  display: ShellDisplay;
  runCreate: (command: string) => Promise<void>;
  runQuickAction: (kind: QuickActionKind) => void;
  syncReview: { request: number; handled: () => void };
  manager: EntityManagerContextValue | null;
}

/** The props of the shown screen, with the tasks header's state and its create hook. */
export function useShellScreen({
  shown,
  workspace,
  controller,
  navigate,
  requests,
  display,
  runCreate,
  runQuickAction,
  syncReview,
  manager,
}: ShellScreenInputs) {
  const {
    createRequest,
    handleCreate,
    openRequest,
    handleOpen,
    startGuide,
    notificationRequest,
    setNotificationRequest,
  } = requests;
  const { settings, changeSettings, filters, selectedList, setSelectedList } = display;
  const onCreateRef = useRef<(() => void) | null>(null);
  const onCreateListRef = useRef<(() => void) | null>(null);
  const tasksHeader = useMemo(
    () => tasksHeaderState(workspace.lists, filters.listStatus, selectedList),
    [workspace.lists, filters.listStatus, selectedList],
  );
  const screenRequest: ScreenRequest | null =
    createRequest.kind === shown ? { serial: createRequest.serial, value: undefined } : null;
  const screenProps: ScreenProps = {
    module: shown,
    workspace,
    controller,
    navigate,
    createRequest: screenRequest,
    onCreateHandled: handleCreate,
    openRequest:
      openRequest.module === shown ? { serial: openRequest.serial, value: openRequest.id } : null,
    onOpenHandled: handleOpen,
    ...(shown === 'guide' ? { onStartGuide: startGuide } : {}),
    ...(shown === 'dashboard'
      ? { onCreateTask: () => void runCreate('new-task'), onQuickAction: runQuickAction }
      : {}),
    ...(shown === 'tasks'
      ? {
          tasks: {
            loading: false,
            view: filters.view,
            displayMode: settings.displayMode,
            weekColumns: settings.weekColumns,
            onWeekColumnsChange: (weekColumns) => changeSettings({ weekColumns }),
            gridColumns: settings.gridColumns,
            starredOnly: filters.starredOnly,
            listFilter: filters.listStatus,
            selectedPriorities: filters.priorities,
            hiddenListIds: tasksHeader.hiddenListIds,
            searchQuery: filters.search,
            sorts: filters.sorts,
            onSortsChange: filters.setSorts,
            gridCardOrder: settings.gridCardOrder,
            onGridCardOrderChange: (gridCardOrder) => changeSettings({ gridCardOrder }),
            calendarMonth: filters.calendarMonth,
            onCalendarMonthChange: filters.setCalendarMonth,
            onCreateRef,
            notificationRequest,
            onNotificationHandled: () => setNotificationRequest(0),
            reviewRequest: syncReview.request,
            onReviewHandled: syncReview.handled,
            onCreateListRef,
          },
        }
      : {}),
    ...(shown === 'routines'
      ? {
          routines: {
            hiddenListIds: tasksHeader.hiddenListIds,
            listFilter: filters.listStatus,
            gridCardOrder: settings.gridCardOrder,
            onGridCardOrderChange: (gridCardOrder) => changeSettings({ gridCardOrder }),
            listPicker: (
              <ListPicker
                state={tasksHeader}
                onChange={setSelectedList}
                onManageLists={() => manager?.manage('list')}
              />
            ),
            listSelectionActive: tasksHeader.effectiveList !== 'all',
            onClearListFilters: () => {
              setSelectedList('all');
              filters.setListStatus('active');
            },
          },
        }
      : {}),
    ...(shown === 'notes' || shown === 'documents'
      ? {
          collection: {
            mode: shown === 'notes' ? settings.notesDisplayMode : settings.documentsDisplayMode,
            sort: shown === 'notes' ? settings.notesSort : settings.documentsSort,
            onChange: ({ mode, sort }) =>
              changeSettings(
                shown === 'notes'
                  ? {
                      ...(mode ? { notesDisplayMode: mode } : {}),
                      ...(sort ? { notesSort: sort } : {}),
                    }
                  : {
                      ...(mode ? { documentsDisplayMode: mode } : {}),
                      ...(sort ? { documentsSort: sort } : {}),
                    },
              ),
          },
        }
      : {}),
  };
  return { screenProps, tasksHeader, onCreateRef };
}
