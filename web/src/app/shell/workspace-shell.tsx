// The layout of an open workspace, composed of the shell's hooks and parts: the sidebar, one module
// screen at a time, the quick assistant, and the dialogs any module may open.
import {
  useCallback,
  useEffect,
  useMemo,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from 'react';
import { useLanguage } from '../../i18n/language';
import { desktopFetch, type DesktopFetch } from '../../store';
import type {
  ReadyWorkspace,
  ShellCommand,
  WorkspaceController,
} from '../../store/workspace-contract';
import { ConfirmationProvider } from '../../kit/confirm-dialog';
import { useEntityManager } from '../../kit/entity-manager-context';
import { PanelHost, PanelHostProvider } from '../../kit/panel-host';
import { SignInAgainContext } from '../../kit/sign-in-again';
import {
  ContentProvider,
  type ContentPorts,
  type NoteImagePort,
} from '../../content/content-context';
import type { ModuleId } from '../../screens/registry';
import { accentVariables } from '../accent-colors';
import { EntityManagerProvider } from '../entity-manager-provider';
import { DateFormatContext, DateZoneContext } from '../../kit/date-field';
import { TimeFormatContext } from '../../kit/time-field';
import { LanguageDialog } from '../language-dialog';
import { ProductTour } from '../tour/product-tour';
import { useAdminCheck } from './admin-check';
import { installHeaderTooltips } from './header-tooltips';
import { MobileNavigation } from './mobile-navigation';
import { ShellContent } from './shell-content';
import { ShellQuickAssistant, useQuickAssistantSlot } from './shell-quick-assistant';
import { ShellSidebar } from './shell-sidebar';
import { useSyncReviewRequest } from './sidebar-sync-status';
import { useDisplaySettings } from './use-display-settings';
import { useShellCommands } from './use-shell-commands';
import { useShellNavigation } from './use-shell-navigation';
import { useShellRequests } from './use-shell-requests';
import { useShellScreen } from './use-shell-screen';
import { useShellSignOut } from './use-shell-sign-out';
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
  const shown: ModuleId = currentModule === 'lists' ? 'tasks' : currentModule;
  const requests = useShellRequests();
  const display = useDisplaySettings(workspace, controller, requests.resetForAccount);
  const quick = useQuickAssistantSlot();
  const { navigate, shownRef } = useShellNavigation({
    currentModule,
    shown,
    manager,
    onNavigate,
    beforeExitRef,
    setQuickOpen: quick.setQuickOpen,
  });
  const syncReview = useSyncReviewRequest(workspace.email, navigate);
  const [sidebarSettingsOpen, setSidebarSettingsOpen] = useState(false);
  const [languageOpen, setLanguageOpen] = useState(false);
  const signOut = useShellSignOut(workspace, controller);
  const navigateForTour = useCallback((module: string) => navigate(module as ModuleId), [navigate]);
  const { runCreate, notificationCentreToggle } = useShellCommands({
    shellCommand,
    shownRef,
    navigate,
    setCreateRequest: requests.setCreateRequest,
    setSettings: display.setSettings,
    setSidebarSettingsOpen,
    setLanguageOpen,
    setQuickOpen: quick.setQuickOpen,
    startGuide: requests.startGuide,
    openSignOut: signOut.openSignOut,
  });
  const isAdmin = useAdminCheck(controller, fetcher);
  useEffect(() => installHeaderTooltips(document), []);

  const { screenProps, tasksHeader, onCreateRef } = useShellScreen({
    shown,
    workspace,
    controller,
    navigate,
    requests,
    display,
    runCreate,
    runQuickAction: quick.runQuickAction,
    syncReview,
    manager,
  });

  const dark = display.settings.dark;
  const style = {
    ...(accentVariables(workspace.primaryColor, dark) as unknown as CSSProperties),
    '--assistant-panel-width': `${quick.quickWidth}px`,
  } as CSSProperties;
  const quickShown = quick.quickOpen && shown !== 'chat';
  const shellClass = ['talvor-shell', 'workspace-compact-shell', 'desktop-panel-shell']
    .concat(dark ? ['theme-dark'] : [])
    .concat(quickShown ? ['with-quick-assistant'] : [])
    .join(' ');

  return (
    <SignInAgainContext.Provider value={signOut.signInAgain}>
      <div className={shellClass} style={style}>
        <a className="skip-link" href="#content">
          {t('nav.skipToContent', 'Skip to content')}
        </a>
        <ShellSidebar
          shown={shown}
          workspace={workspace}
          controller={controller}
          navigate={navigate}
          settingsOpen={sidebarSettingsOpen}
          setSettingsOpen={setSidebarSettingsOpen}
          notificationCentreToggle={notificationCentreToggle}
          onOpenReminder={requests.openReminder}
          onReview={syncReview.open}
          isAdmin={isAdmin}
          onSignOut={signOut.openSignOut}
          signInAgain={signOut.signInAgain}
        />
        <ShellContent
          shown={shown}
          screenProps={screenProps}
          controller={controller}
          display={display}
          requests={requests}
          tasksHeader={tasksHeader}
          onCreateRef={onCreateRef}
          manager={manager}
        >
          {children}
        </ShellContent>
        <PanelHost />
        <MobileNavigation
          activeModule={shown}
          onNavigate={(module) => void navigate(module as ModuleId)}
          onOpenLanguage={() => setLanguageOpen(true)}
          locale={locale}
          canSignOut={controller.signOut !== undefined}
          onSignOut={signOut.openSignOut}
        />
        <ShellQuickAssistant
          slot={quick}
          workspace={workspace}
          controller={controller}
          shown={shown}
          navigate={navigate}
        />
        {manager?.dialog}
        <ProductTour
          key={workspace.email}
          storage={controller.productTour ?? null}
          request={requests.tourRequest}
          dark={dark}
          navigate={navigateForTour}
        />
        <LanguageDialog isOpen={languageOpen} onClose={() => setLanguageOpen(false)} />
        {signOut.dialog}
      </div>
    </SignInAgainContext.Provider>
  );
}
