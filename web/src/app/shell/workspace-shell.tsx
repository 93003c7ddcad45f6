// The layout of an open workspace: the sidebar with its footer, one module screen at a time, the
// tasks module's header, the per-account display settings, the menu commands the root passes on,
// and the dialogs any module may open (list manager, language, sidebar settings, sign-out), and
// the guided tour of the open account.
import {
  lazy,
  Suspense,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ComponentType,
  type CSSProperties,
  type LazyExoticComponent,
  type ReactNode,
  type RefObject,
} from 'react';
import { useLanguage } from '../../i18n/language';
import { matchesArchiveFilter, type ArchiveFilter } from '../../model';
import { desktopFetch, type DesktopFetch } from '../../store';
import type {
  ReadyWorkspace,
  ShellCommand,
  WorkspaceController,
} from '../../store/workspace-contract';
import { ConfirmationProvider } from '../../kit/confirm-dialog';
import { useEntityManager } from '../../kit/entity-manager-context';
import { ContentProgress } from '../../kit/kit-pieces';
import { PanelHost, PanelHostProvider, useBeforeNavigate } from '../../kit/panel-host';
import { userMessage } from '../../kit/user-message';
import { SignInAgainButton, SignInAgainContext, type SignInAgain } from '../../kit/sign-in-again';
import {
  ContentProvider,
  type ContentPorts,
  type NoteImagePort,
} from '../../content/content-context';
import type { QuickActionKind } from '../../assistant/quick-actions';
import { MODULE_IDS, SCREENS, type ModuleId } from '../../screens/registry';
import type { ScreenProps, ScreenRequest } from '../../screens/screen-props';
import { accentVariables } from '../accent-colors';
import { creationCommandFor } from '../app-menus';
import { BrandMark } from '../brand-mark';
import { EntityManagerProvider } from '../entity-manager-provider';
import { DateFormatContext, DateZoneContext } from '../../kit/date-field';
import { TimeFormatContext } from '../../kit/time-field';
import { LanguageDialog } from '../language-dialog';
import { SidebarNotifications } from '../notifications/sidebar-notifications';
import { QuickLauncher } from '../quick-assistant/quick-launcher';
import { ProductTour, type TourRequest } from '../tour/product-tour';
import { checkAdmin } from './admin-check';
import {
  PreferenceSaveQueue,
  preferencesRecord,
  readDisplaySettings,
  type DisplaySettings,
} from './display-settings';
import { installHeaderTooltips } from './header-tooltips';
import { MobileNavigation } from './mobile-navigation';
import { ProfileMenu } from './profile-menu';
import { Sidebar } from './sidebar';
import { SidebarSyncStatus, useSyncReviewRequest } from './sidebar-sync-status';
import type { SidebarItem } from './sidebar-layout';
import { SignOutDialog } from './sign-out-dialog';
import { ListPicker, TasksHeader, useTaskFilters } from './tasks-header';
import './workspace-shell.css';

export interface WorkspaceShellProps {
  platform: 'Desktop';
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  currentModule: ModuleId;
  onNavigate: (module: ModuleId) => void;
  /** The chat screen, shown while the module is `chat`. */
  children?: ReactNode;
  shellCommand: ShellCommand | null;
  /** Filled with the editor-leave guard while the shell is mounted. */
  beforeExitRef: RefObject<(() => Promise<boolean>) | null>;
  /** The fetch of the admin check; the desktop's own by default. */
  fetcher?: DesktopFetch;
}

// Every module screen, loaded the first time it shows.
const QuickAssistant = lazy(() =>
  import('../quick-assistant/quick-assistant').then((module) => ({
    default: module.QuickAssistant,
  })),
);
const SCREEN_VIEWS = Object.fromEntries(SCREENS.map((row) => [row.id, lazy(row.load)])) as Record<
  ModuleId,
  LazyExoticComponent<ComponentType<ScreenProps>>
>;

const CREATION_TARGETS: Readonly<Record<string, ModuleId>> = {
  'new-task': 'tasks',
  'new-routine': 'routines',
  'new-note': 'notes',
  'new-document': 'documents',
  'new-reminder': 'reminders',
};

// Every module but `lists` has a menu command of its own name that navigates to it.
const NAVIGATION_COMMANDS: ReadonlySet<string> = new Set(MODULE_IDS.filter((id) => id !== 'lists'));

interface CreateRequest {
  kind: ModuleId | '';
  serial: number;
}

/** The shell with the providers it stands in, outermost first. */
export function WorkspaceShell(props: WorkspaceShellProps) {
  const { workspace, controller } = props;
  const content = controller.content;
  const ports = useMemo<ContentPorts>(
    () => ({
      images: content?.images as NoteImagePort | undefined,
      documents: content?.documents,
      drafts: content?.drafts,
    }),
    [content],
  );
  const preferences = workspace.kind === 'ready' ? workspace.preferences : undefined;
  const zone = (workspace.kind === 'ready' && workspace.timezone) || null;
  return (
    <DateFormatContext.Provider value={preferences?.dateFormat ?? 'DD/MM/YYYY'}>
      <TimeFormatContext.Provider value={preferences?.timeFormat ?? '24h'}>
        <DateZoneContext.Provider value={zone}>
          <ConfirmationProvider>
            <PanelHostProvider presentation="dock" storage={controller.panelLayout ?? null}>
              <ContentProvider value={ports}>
                <EntityManagerProvider workspace={workspace} controller={controller}>
                  <ShellLayout {...props} />
                </EntityManagerProvider>
              </ContentProvider>
            </PanelHostProvider>
          </ConfirmationProvider>
        </DateZoneContext.Provider>
      </TimeFormatContext.Provider>
    </DateFormatContext.Provider>
  );
}

function ShellLayout({
  workspace,
  controller,
  currentModule,
  onNavigate,
  children,
  shellCommand,
  beforeExitRef,
  fetcher = desktopFetch,
}: WorkspaceShellProps) {
  const { t, locale } = useLanguage();
  const manager = useEntityManager();
  const guard = useBeforeNavigate(true);
  const shown: ModuleId = currentModule === 'lists' ? 'tasks' : currentModule;

  // ---- display settings, per account -------------------------------------------------------
  const [settingsFor, setSettingsFor] = useState(workspace.email);
  const [settings, setSettings] = useState<DisplaySettings>(() =>
    readDisplaySettings(workspace.preferences),
  );
  const filters = useTaskFilters();
  const [selectedList, setSelectedList] = useState('all');
  const [createRequest, setCreateRequest] = useState<CreateRequest>({ kind: '', serial: 0 });
  const [notificationRequest, setNotificationRequest] = useState(0);
  const [openRequest, setOpenRequest] = useState({ module: '', id: '', serial: 0 });
  const [tourRequest, setTourRequest] = useState<TourRequest>({ serial: 0, guide: 'overview' });
  if (settingsFor !== workspace.email) {
    // Another account: its own settings and fresh filters; the search text stays.
    setSettingsFor(workspace.email);
    setSettings(readDisplaySettings(workspace.preferences));
    filters.reset();
    setSelectedList('all');
    setCreateRequest((current) => ({ kind: '', serial: current.serial }));
    setNotificationRequest(0);
  }

  const latest = useRef({ preferences: workspace.preferences, settings });
  useEffect(() => {
    latest.current = { preferences: workspace.preferences, settings };
  });
  const saveQueue = useRef<PreferenceSaveQueue | null>(null);
  useEffect(() => {
    const save = controller.savePreferences;
    saveQueue.current = save
      ? new PreferenceSaveQueue(
          (record) => save(record),
          () =>
            preferencesRecord(
              latest.current.preferences,
              latest.current.settings,
              new Date().toISOString().slice(0, 7),
            ),
        )
      : null;
  }, [controller]);
  useEffect(() => {
    // Saved once the settings are loaded, then on every change of a setting; the record is
    // built when the save runs.
    void saveQueue.current?.enqueue();
  }, [settings, controller]);

  const changeSettings = useCallback((change: Partial<DisplaySettings>) => {
    setSettings((current) => ({ ...current, ...change }));
  }, []);

  // ---- navigation ----------------------------------------------------------------------------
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
  // ---- quick assistant ------------------------------------------------------------------------
  const [quickOpen, setQuickOpen] = useState(false);
  const [quickWidth, setQuickWidth] = useState(480);
  const quickAction = useRef<((kind: QuickActionKind) => void) | null>(null);
  // The panel's code loads on its first opening (or the first quick action), not at start.
  const [quickLoaded, setQuickLoaded] = useState(false);
  const [pendingQuickAction, setPendingQuickAction] = useState<QuickActionKind | null>(null);
  if (quickOpen && !quickLoaded) setQuickLoaded(true);
  const runQuickAction = useCallback((kind: QuickActionKind) => {
    if (quickAction.current) quickAction.current(kind);
    else {
      setQuickLoaded(true);
      setPendingQuickAction(kind);
    }
  }, []);
  const takePendingQuickAction = useCallback(() => setPendingQuickAction(null), []);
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
    [manager, onNavigate],
  );
  const syncReview = useSyncReviewRequest(workspace.email, navigate);

  // The lists module shows the tasks screen with the list manager over it.
  const manage = manager?.manage;
  useEffect(() => {
    if (currentModule === 'lists') manage?.('list');
  }, [currentModule, manage]);

  // ---- dialogs ---------------------------------------------------------------------------------
  const [sidebarSettingsOpen, setSidebarSettingsOpen] = useState(false);
  const [languageOpen, setLanguageOpen] = useState(false);
  const [signOut, setSignOut] = useState({ open: false, busy: false, error: '' });
  const openSignOut = useCallback(() => {
    setSignOut((current) => (current.busy ? current : { open: true, busy: false, error: '' }));
  }, []);
  // Signing in again keeps everything on this PC, so wherever the session was refused it is
  // offered before signing out, which would discard what has not synced.
  const signInAgainStart = controller.signInAgain;
  const signInNeeded = workspace.signInRequired === true;
  const signInAgain = useMemo<SignInAgain | null>(
    () => (signInAgainStart ? { needed: signInNeeded, start: signInAgainStart } : null),
    [signInAgainStart, signInNeeded],
  );
  const signInFromSignOut = signInAgain?.needed
    ? () => {
        setSignOut({ open: false, busy: false, error: '' });
        signInAgain.start();
      }
    : undefined;
  const confirmSignOut = async () => {
    if (!controller.signOut || signOut.busy) return;
    setSignOut({ open: true, busy: true, error: '' });
    try {
      await controller.signOut();
      setSignOut({ open: false, busy: false, error: '' });
    } catch (error) {
      setSignOut({ open: true, busy: false, error: userMessage(error) });
    }
  };

  // ---- guided tour -----------------------------------------------------------------------------
  const startGuide = useCallback((guide: string) => {
    setTourRequest((current) => ({ serial: current.serial + 1, guide }));
  }, []);
  const navigateForTour = useCallback((module: string) => navigate(module as ModuleId), [navigate]);

  // ---- menu commands -------------------------------------------------------------------------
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
    [navigate],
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
  }, [shellCommand, navigate, runCreate, startGuide, openSignOut]);

  const handleCreate = useCallback((serial: number) => {
    setCreateRequest((current) =>
      current.serial === serial ? { kind: '', serial: current.serial } : current,
    );
  }, []);

  // ---- admin check -----------------------------------------------------------------------------
  const [admin, setAdmin] = useState<{ controller: WorkspaceController; isAdmin: boolean }>();
  useEffect(() => {
    let active = true;
    const token = controller.getAuthToken;
    if (!token) return;
    void checkAdmin(fetcher, token).then((isAdmin) => {
      if (active) setAdmin({ controller, isAdmin });
    });
    return () => {
      active = false;
    };
  }, [controller, fetcher]);
  const isAdmin = admin?.controller === controller && admin.isAdmin;

  // ---- header tooltips -------------------------------------------------------------------------
  useEffect(() => installHeaderTooltips(document), []);

  // ---- the shown screen ------------------------------------------------------------------------
  const onCreateRef = useRef<(() => void) | null>(null);
  const onCreateListRef = useRef<(() => void) | null>(null);
  const tasksHeader = useMemo(
    () => tasksHeaderState(workspace.lists, filters.listStatus, selectedList),
    [workspace.lists, filters.listStatus, selectedList],
  );
  const handleOpen = useCallback((serial: number) => {
    setOpenRequest((current) =>
      current.serial === serial ? { module: '', id: '', serial: current.serial } : current,
    );
  }, []);
  const screenRequest: ScreenRequest | null =
    createRequest.kind === shown ? { serial: createRequest.serial, value: undefined } : null;
  const Screen = SCREEN_VIEWS[shown];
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

  const dark = settings.dark;
  const style = {
    ...(accentVariables(workspace.primaryColor, dark) as unknown as CSSProperties),
    '--assistant-panel-width': `${quickWidth}px`,
  } as CSSProperties;
  const quickShown = quickOpen && shown !== 'chat';
  const shellClass = ['talvor-shell', 'workspace-compact-shell', 'desktop-panel-shell']
    .concat(dark ? ['theme-dark'] : [])
    .concat(quickShown ? ['with-quick-assistant'] : [])
    .join(' ');
  const navigateFromSidebar = (module: SidebarItem) => void navigate(module);

  return (
    <SignInAgainContext.Provider value={signInAgain}>
      <div className={shellClass} style={style}>
        <a className="skip-link" href="#content">
          {t('nav.skipToContent', 'Skip to content')}
        </a>
        <aside className="sidebar" data-tour="navigation">
          <div className="sidebar-brand">
            <BrandMark size={28} />
            <span className="sidebar-brand-name">Talvor</span>
          </div>
          <Sidebar
            activeModule={shown}
            showReminders
            onNavigate={navigateFromSidebar}
            storage={controller.sidebarLayout ?? null}
            settingsOpen={sidebarSettingsOpen}
            onOpenSettings={() => setSidebarSettingsOpen(true)}
            onCloseSettings={() => setSidebarSettingsOpen(false)}
          />
          <footer className="sidebar-footer">
            <SidebarNotifications
              key={workspace.email}
              workspace={workspace}
              controller={controller}
              navigate={navigate}
              toggleRequest={notificationCentreToggle}
              onOpenReminder={(id) =>
                setOpenRequest((current) => ({
                  module: 'reminders',
                  id,
                  serial: current.serial + 1,
                }))
              }
            />
            <SidebarSyncStatus
              workspace={workspace}
              controller={controller}
              onReview={syncReview.open}
            />
            <SignInAgainButton className="secondary-button sidebar-sign-in-again" />
            <ProfileMenu
              displayName={workspace.displayName}
              email={workspace.email}
              avatarUrl={workspace.avatarUrl}
              ready
              isAdmin={isAdmin}
              canSignOut={controller.signOut !== undefined}
              onAccountSettings={() => void navigate('account')}
              onSignOut={openSignOut}
              onSignInAgain={signInAgain?.needed ? signInAgain.start : undefined}
            />
          </footer>
        </aside>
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
        <PanelHost />
        <MobileNavigation
          activeModule={shown}
          onNavigate={(module) => void navigate(module as ModuleId)}
          onOpenLanguage={() => setLanguageOpen(true)}
          locale={locale}
          canSignOut={controller.signOut !== undefined}
          onSignOut={openSignOut}
        />
        {quickLoaded ? (
          <Suspense fallback={null}>
            <QuickAssistant
              key={workspace.email}
              workspace={workspace}
              controller={controller}
              module={shown}
              open={quickOpen}
              onOpenChange={setQuickOpen}
              navigate={navigate}
              actionRef={quickAction}
              onWidthChange={setQuickWidth}
              pendingAction={pendingQuickAction}
              onPendingActionTaken={takePendingQuickAction}
            />
          </Suspense>
        ) : shown !== 'chat' ? (
          <QuickLauncher onOpen={() => setQuickOpen(true)} />
        ) : null}
        {manager?.dialog}
        <ProductTour
          key={workspace.email}
          storage={controller.productTour ?? null}
          request={tourRequest}
          dark={dark}
          navigate={navigateForTour}
        />
        <LanguageDialog isOpen={languageOpen} onClose={() => setLanguageOpen(false)} />
        <SignOutDialog
          open={signOut.open}
          pending={workspace.pending}
          busy={signOut.busy}
          error={signOut.error}
          onCancel={() => setSignOut({ open: false, busy: false, error: '' })}
          onConfirm={() => void confirmSignOut()}
          onSignInAgain={signInFromSignOut}
        />
      </div>
    </SignInAgainContext.Provider>
  );
}

export interface TasksHeaderState {
  /** The lists the status filter shows, not deleted. */
  shownLists: ReadyWorkspace['lists'];
  /** The selected list, or `all` when the selection no longer passes the filters. */
  effectiveList: string;
  hiddenListIds: readonly string[];
  anyListVisible: boolean;
}

/** What the tasks header derives from the lists and the filters. */
export function tasksHeaderState(
  lists: ReadyWorkspace['lists'],
  listStatus: ArchiveFilter,
  selectedList: string,
): TasksHeaderState {
  const shownLists = lists.filter(
    (list) => !list.deletedAt && matchesArchiveFilter(list.archivedAt, listStatus),
  );
  const effectiveList =
    selectedList === 'all' ||
    selectedList === 'default' ||
    shownLists.some((list) => list.id === selectedList)
      ? selectedList
      : 'all';
  const cardIds = ['default', ...lists.filter((list) => !list.deletedAt).map((list) => list.id)];
  const hiddenListIds = effectiveList === 'all' ? [] : cardIds.filter((id) => id !== effectiveList);
  const visible = (id: string) => !hiddenListIds.includes(id);
  const anyListVisible =
    (listStatus !== 'archived' && visible('default')) ||
    shownLists.some((list) => !list.archivedAt && visible(list.id));
  return { shownLists, effectiveList, hiddenListIds, anyListVisible };
}
