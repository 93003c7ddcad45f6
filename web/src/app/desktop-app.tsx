// The one root of the page: `DesktopApp` with its session, the `DesktopFrame` that draws the title
// bar around the content, the `RecoveryBoundary`, and the email sign-in dialog.
import {
  Component,
  useCallback,
  useEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { useLanguage } from '../i18n/language';
import { appVersion, shownSyncStatus, website } from '../store';
import { accentVariables } from './accent-colors';
import { desktopChrome, type DesktopChrome } from './desktop-chrome';
import { DesktopTitleBar } from './desktop-titlebar';
import { useDesktopUpdates } from './desktop-updates';
import { ContentProgress, EmptyState } from '../kit/kit-pieces';
import { EmailSignInDialog } from './email-signin-dialog';
import { SignInCard } from './signin-card';
import { applyTitleLabels } from './title-labels';
import { declareThemeColor, readRememberedDark, rememberDark } from './theme-color';
import { AboutDialog, UpdateDialog, WindowsSettingsDialog } from './window-dialogs';
import { CloseNotice } from './close-notice';
import { listenExitRequests } from './exit-request';
import { PageRestartNotice } from './page-restart-notice';
import { useNotificationClicks } from './notification-clicks';
import { MODULE_TITLES } from '../screens/registry';
import type { WorkspaceState } from '../store/workspace-contract';
import { desktopSessionDeps } from './session/desktop-deps';
import { WorkspaceShell } from './shell/workspace-shell';
import {
  englishText,
  INITIAL_VIEW,
  WorkspaceSession,
  type SessionDeps,
  type SessionView,
} from './session';
import './desktop-frame.css';

const reload = () => window.location.reload();

// ---- recovery boundary -------------------------------------------------------------------

interface RecoveryBoundaryState {
  failed: boolean;
}

/** Replaces a view that fails to render; the title bar around it stays usable. */
export class RecoveryBoundary extends Component<{ children?: ReactNode }, RecoveryBoundaryState> {
  state: RecoveryBoundaryState = { failed: false };

  static getDerivedStateFromError(): RecoveryBoundaryState {
    return { failed: true };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <main className="desktop-recovery">
        <h1>Could not display this view</h1>
        <p>Your saved workspace is retained. Reopen the view to try again.</p>
        <button type="button" className="primary-button" onClick={reload}>
          Reopen Talvor
        </button>
      </main>
    );
  }
}

// ---- frame -------------------------------------------------------------------------------

export interface DesktopFrameProps {
  children?: ReactNode;
  workspace: WorkspaceState;
  title?: string;
  currentModule?: string;
  chrome?: DesktopChrome;
  updateReady: boolean;
  onRestartUpdate: () => void;
  /** Notices that stay until closed, in a band of their own under the title bar. */
  banner?: ReactNode;
}

export function DesktopFrame({
  children,
  workspace,
  title = 'Your workspace',
  currentModule,
  chrome = desktopChrome,
  updateReady,
  onRestartUpdate,
  banner,
}: DesktopFrameProps) {
  const root = useRef<HTMLDivElement>(null);
  const ready = workspace.kind === 'ready';
  const loading = workspace.kind === 'loading';
  // Until the workspace is read, the start screen is drawn as the workspace last shown was.
  const dark = ready ? workspace.preferences?.dark === true : loading && readRememberedDark();

  useEffect(() => {
    const stopLabels = root.current ? applyTitleLabels(root.current) : () => undefined;
    const cancel = (event: Event) => event.preventDefault();
    document.addEventListener('contextmenu', cancel);
    return () => {
      stopLabels();
      document.removeEventListener('contextmenu', cancel);
    };
  }, []);

  useEffect(() => {
    if (!loading) rememberDark(dark);
    declareThemeColor(dark);
  }, [loading, dark]);

  const style = ready
    ? (accentVariables(workspace.primaryColor, dark) as unknown as CSSProperties)
    : undefined;
  return (
    <div ref={root} className={dark ? 'desktop-frame theme-dark' : 'desktop-frame'} style={style}>
      <DesktopTitleBar
        chrome={chrome}
        title={ready ? title : 'Welcome'}
        currentModule={currentModule}
        ready={ready}
        updateReady={updateReady}
        onRestartUpdate={onRestartUpdate}
      />
      <div className="desktop-banner">{banner}</div>
      <div className="desktop-content">
        <RecoveryBoundary>{children}</RecoveryBoundary>
      </div>
    </div>
  );
}

function WelcomeArea({ session, view }: { session: WorkspaceSession; view: SessionView }) {
  const { workspace, signIn } = view;
  let body: ReactNode;
  if (workspace.kind === 'signed-out') {
    body = (
      <SignInCard
        busy={signIn.busy}
        pending={signIn.browserPending}
        error={signIn.dialogOpen ? null : signIn.error || null}
        onGoogle={() => void session.browserSignIn()}
        onEmail={() => session.openSignIn()}
      />
    );
  } else if (workspace.kind === 'error') {
    body = (
      <EmptyState
        title="Could not open Talvor"
        description={workspace.message}
        action={
          workspace.canRetry ? (
            <button type="button" className="primary-button" onClick={reload}>
              Retry
            </button>
          ) : undefined
        }
      />
    );
  } else {
    body = <ContentProgress fill />;
  }
  return <main className="desktop-welcome">{body}</main>;
}

// ---- the root ----------------------------------------------------------------------------

const noSubscription = () => () => undefined;
const initialView = () => INITIAL_VIEW;

export interface DesktopAppProps {
  /** Replaces the desktop dependencies; for tests. */
  deps?: () => SessionDeps;
}

export function DesktopApp({ deps = desktopSessionDeps }: DesktopAppProps = {}) {
  const [session, setSession] = useState<WorkspaceSession | null>(null);
  const makeDeps = useRef(deps);
  const { t } = useLanguage();
  // The session's notices follow the language chosen at the time they are shown.
  const translate = useRef(t);
  useEffect(() => {
    translate.current = t;
  }, [t]);
  useEffect(() => {
    const created = new WorkspaceSession({
      ...makeDeps.current(),
      text: (key) => translate.current(`session.${key}`, englishText(key)),
    });
    setSession(created);
    created.start();
    let stopExit: (() => void) | null = null;
    let gone = false;
    listenExitRequests({
      quiet: (on) => {
        created.exiting = on;
      },
    }).then(
      (stop) => {
        if (gone) stop();
        else stopExit = stop;
      },
      () => undefined,
    );
    return () => {
      gone = true;
      stopExit?.();
      created.dispose();
    };
  }, []);
  const view = useSyncExternalStore(
    session?.subscribe ?? noSubscription,
    session?.getView ?? initialView,
  );
  const updates = useDesktopUpdates();
  const notificationClicks = useNotificationClicks(view.settingsOpen);
  const [version, setVersion] = useState('...');
  useEffect(() => {
    let active = true;
    appVersion().then(
      (value) => {
        if (active && typeof value === 'string') setVersion(value);
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, []);

  const beforeExitRef = useRef<(() => Promise<boolean>) | null>(null);
  const restarting = useRef(false);
  const restartToUpdate = useCallback(async () => {
    if (!session || restarting.current || updates.snapshot.phase !== 'ready') return;
    restarting.current = true;
    try {
      session.setDialog('updatesOpen', false);
      session.setDialog('settingsOpen', false);
      const guard = beforeExitRef.current;
      if (guard && !(await guard())) return;
      const answer = await updates.install();
      if (!answer || answer.error) session.setDialog('updatesOpen', true);
    } finally {
      restarting.current = false;
    }
  }, [session, updates]);

  const openUpdatesAndCheck = (from: 'aboutOpen' | 'settingsOpen') => {
    session?.setDialog(from, false);
    session?.setDialog('updatesOpen', true);
    void updates.check();
  };

  const { workspace, controller } = view;
  const ready = workspace.kind === 'ready' ? workspace : null;
  return (
    <DesktopFrame
      workspace={workspace}
      title={MODULE_TITLES[view.currentModule]}
      currentModule={view.currentModule}
      updateReady={updates.snapshot.phase === 'ready'}
      onRestartUpdate={() => void restartToUpdate()}
      banner={<PageRestartNotice workspace={workspace} drafts={controller?.content?.drafts} />}
    >
      {ready && controller && session ? (
        <WorkspaceShell
          platform="Desktop"
          workspace={ready}
          controller={controller}
          currentModule={view.currentModule}
          onNavigate={(module) => session.navigate(module)}
          shellCommand={view.shellCommand}
          beforeExitRef={beforeExitRef}
        />
      ) : session ? (
        <WelcomeArea session={session} view={view} />
      ) : (
        <main className="desktop-welcome">
          <ContentProgress fill />
        </main>
      )}
      <CloseNotice />
      <AboutDialog
        open={view.aboutOpen}
        version={version}
        onClose={() => session?.setDialog('aboutOpen', false)}
        onWebsite={() => void website.open().catch(() => undefined)}
        onUpdates={() => openUpdatesAndCheck('aboutOpen')}
      />
      <UpdateDialog
        open={view.updatesOpen}
        version={version}
        snapshot={updates.snapshot}
        error={updates.error}
        preferencePending={updates.preferencePending}
        onAutomatic={(enabled) => void updates.automatic(enabled)}
        onClose={() => session?.setDialog('updatesOpen', false)}
        onCheck={() => void updates.check()}
        onDownload={() => void updates.download()}
        onRestart={() => void restartToUpdate()}
      />
      {view.signOutNotice ? <output className="desktop-notice">{view.signOutNotice}</output> : null}
      {view.moduleNotice ? (
        <div className="desktop-notice" role="alert">
          <span>{view.moduleNotice}</span>
          <button
            type="button"
            className="secondary-button"
            onClick={() => session?.retryModule(() => beforeExitRef.current?.() ?? true)}
          >
            Retry
          </button>
        </div>
      ) : null}
      {session ? <EmailSignInDialog session={session} view={view} /> : null}
      <WindowsSettingsDialog
        open={view.settingsOpen}
        onClose={() => session?.setDialog('settingsOpen', false)}
        sync={
          ready
            ? {
                // A pass that ended well left a rejected change behind: that is its status.
                status: shownSyncStatus(ready.syncStatus, 0, ready.failures.length),
                pending: ready.pending,
                offline: ready.offline,
                remoteReady: ready.remoteReady,
                failures: ready.failures.length,
                onSync: controller?.sync,
                // An account is open: signing in goes back to it, keeping its workspace.
                onSignIn: controller?.signInAgain ?? controller?.signIn,
              }
            : undefined
        }
        updates={{
          automatic: updates.snapshot.automatic,
          pending: updates.preferencePending,
          error: updates.error,
          onAutomatic: (enabled) => void updates.automatic(enabled),
          onOpen: () => openUpdatesAndCheck('settingsOpen'),
        }}
        startup={view.startup.enabled}
        startupPending={view.startup.pending}
        startupError={view.startup.error}
        notice={view.settingsNotice}
        canTest={controller?.testNotifications !== undefined}
        onStartup={(enabled) => void session?.setStartup(enabled)}
        onTest={() => session?.sendTestNotification() ?? Promise.resolve()}
        onNotifications={() => void session?.openNotificationSettings()}
        notificationStatus={ready?.notificationStatus}
        notificationClicks={notificationClicks}
        deliveryIssues={ready?.deliveryIssues ?? 0}
        onRetryNotifications={controller?.retryNotifications}
      />
    </DesktopFrame>
  );
}
