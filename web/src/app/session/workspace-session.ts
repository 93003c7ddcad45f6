// The session of one mounted root: its state, the view it publishes, its lifecycle and the account
// checks every step repeats; each of its jobs is a module of this folder that the methods call.
// No React here; the root renders the view this object publishes and calls its actions.
import type { AccentColor, UiPreferences } from '../../model';
import {
  AccountGate,
  installSyncTriggers,
  RefreshGate,
  type AppearanceStatus,
  type SignedInUser,
} from '../../store';
import type { WorkspaceController } from '../../store/workspace-contract';
import type { ModuleId } from '../../screens/registry';
import type { SessionDeps } from './deps';
import { handleDesktopCommand, handleIncomingLink } from './incoming';
import type { LastModuleStore } from './last-module';
import {
  deliverDueReminders,
  openNativeNotification,
  openNotificationSettings,
  sendTestNotification,
} from './notifications';
import { openWorkspace } from './open-workspace';
import { fail, type AccountRecord, type Profile } from './profile';
import { refreshProfile } from './profile-refresh';
import { publishReady, refreshView, type Loaded } from './ready-view';
import type { OpenServices } from './services';
import {
  acceptAccount,
  browserSignIn,
  closeSignIn,
  openBrowser,
  openSignIn,
  openSignInAgain,
  signOutInstead,
  submitPassword,
} from './sign-in';
import { finishSignOut } from './sign-out';
import { queueStartup, startSession } from './startup';
import { applyStartupOptIn, setStartup } from './startup-opt-in';
import { englishText, STARTUP_TIMEOUT_MS, type SessionText } from './texts';
import { INITIAL_VIEW, type SessionView, type SignInView, type StartupView } from './view';

const ignore = () => undefined;

export class WorkspaceSession {
  /** The session's texts in the page's language. */
  readonly text: SessionText = (key) => (this.deps.text ?? englishText)(key);
  view: SessionView = INITIAL_VIEW;
  private readonly listeners = new Set<() => void>();
  unmounted = false;
  signingOut = false;
  /** Set while the page writes its drafts before the program ends: no sync pass starts then. */
  exiting = false;
  services: OpenServices | null = null;
  // The members below are shared with the session's modules in this folder, which alone write them.
  lastModule: LastModuleStore | null = null;
  readonly gate = new AccountGate(() => !this.unmounted && !this.signingOut);
  readonly refreshGate = new RefreshGate();
  loaded: Loaded | null = null;
  profile: Profile = {};
  profileNextAt = 0;
  profileRunning = false;
  preferences: UiPreferences | undefined;
  primaryColor: AccentColor = 'indigo';
  appearanceStatus: AppearanceStatus = 'saved';
  timezone: string | null = null;
  timezoneStatus = '';
  notificationStatus: string;
  nativeNotificationRequest: { id: string; serial: number } | undefined;
  requestCounter = 0;
  delivering = false;
  passwordReady = false;
  readonly handledCallbacks = new Set<string>();
  stopLinks: (() => void) | null = null;
  private stopCommands: (() => void) | null = null;
  private stopTriggers: (() => void) | null = null;
  private loadingTimer: ReturnType<typeof setTimeout> | null = null;
  readonly signedOutController: WorkspaceController;

  constructor(readonly deps: SessionDeps) {
    this.notificationStatus = this.text('notificationsInitial');
    this.signedOutController = {
      signIn: () => this.openSignIn(),
      signInLabel: this.text('signIn'),
    };
  }

  // ---- view plumbing ---------------------------------------------------------------------

  getView = (): SessionView => this.view;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  update(change: Partial<SessionView>): void {
    if (this.unmounted) return;
    this.view = { ...this.view, ...change };
    if (this.view.workspace.kind !== 'loading' && this.loadingTimer !== null) {
      clearTimeout(this.loadingTimer);
      this.loadingTimer = null;
    }
    for (const listener of [...this.listeners]) listener();
  }

  patchSignIn(change: Partial<SignInView>): void {
    this.update({ signIn: { ...this.view.signIn, ...change } });
  }

  patchStartup(change: Partial<StartupView>): void {
    this.update({ startup: { ...this.view.startup, ...change } });
  }

  setDialog(name: 'aboutOpen' | 'updatesOpen' | 'settingsOpen', open: boolean): void {
    this.update({ [name]: open });
  }

  // ---- lifecycle (start-up: startup.ts; start at log-in: startup-opt-in.ts) ---------------

  /** Starts this mount's session: the loading time-out, the triggers and the start-up. */
  start(): void {
    this.loadingTimer = setTimeout(() => {
      this.loadingTimer = null;
      if (this.view.workspace.kind === 'loading') {
        this.update({
          workspace: { kind: 'error', canRetry: true, message: this.text('startupTimedOut') },
        });
      }
    }, STARTUP_TIMEOUT_MS);
    this.stopTriggers = installSyncTriggers(
      {
        window,
        document,
        // Bound to the window: the web view refuses a timer call made on another receiver.
        setInterval: (handler, ms) => window.setInterval(handler, ms),
        clearInterval: (handle) => window.clearInterval(handle as number),
      },
      () => this.backgroundTick(),
    );
    this.deps
      .listenCommands((payload) => this.handleDesktopCommand(payload))
      .then((stop) => {
        if (this.unmounted) stop();
        else this.stopCommands = stop;
      }, ignore);
    queueStartup(this);
  }

  dispose(): void {
    if (this.unmounted) return;
    this.unmounted = true;
    this.lastModule?.dispose();
    this.deps.auth.cancel();
    this.services?.repository.close();
    this.stopLinks?.();
    this.stopCommands?.();
    this.stopTriggers?.();
    if (this.loadingTimer !== null) clearTimeout(this.loadingTimer);
    this.listeners.clear();
  }

  startSession(): Promise<void> {
    return startSession(this);
  }

  applyStartupOptIn(): Promise<void> {
    return applyStartupOptIn(this);
  }

  setStartup(enabled: boolean): Promise<void> {
    return setStartup(this, enabled);
  }

  // ---- account checks --------------------------------------------------------------------

  isOpen(account: AccountRecord): boolean {
    return !this.unmounted && !this.signingOut && this.services?.account === account;
  }

  checkAccount(account: AccountRecord): void {
    if (!this.isOpen(account)) fail('AUTH_REQUIRED');
  }

  gated<T>(account: AccountRecord, work: () => Promise<T>): Promise<T> {
    this.checkAccount(account);
    return this.gate.run(async () => {
      this.checkAccount(account);
      const result = await work();
      this.checkAccount(account);
      return result;
    });
  }

  nowIso(): string {
    return new Date(this.deps.now()).toISOString();
  }

  // ---- sign-in (sign-in.ts) --------------------------------------------------------------

  openSignIn(): void {
    openSignIn(this);
  }

  /** Opens the sign-in for the open account after the service refused its session. */
  openSignInAgain(): void {
    openSignInAgain(this);
  }

  /** From a sign-in that named another account: the ordinary sign-out, with its warning. */
  signOutInstead(): void {
    signOutInstead(this);
  }

  closeSignIn(): void {
    closeSignIn(this);
  }

  clearSignInError(): void {
    this.patchSignIn({ error: '' });
  }

  submitPassword(email: string, password: string): Promise<boolean> {
    return submitPassword(this, email, password);
  }

  browserSignIn(): Promise<void> {
    return browserSignIn(this);
  }

  openBrowser(reauthenticate: boolean): Promise<void> {
    return openBrowser(this, reauthenticate);
  }

  acceptAccount(user: SignedInUser): Promise<void> {
    return acceptAccount(this, user);
  }

  // ---- the open workspace (open-workspace.ts, ready-view.ts, profile-refresh.ts) ----------

  openWorkspace(record: AccountRecord): Promise<void> {
    return openWorkspace(this, record);
  }

  afterChange(): void {
    this.refreshView().catch(ignore);
    this.deliverDueReminders().catch(ignore);
    this.requestSync().catch(ignore);
  }

  publishReady(): void {
    publishReady(this);
  }

  /** Reads the document when it moved on and publishes the view (ready-view.ts). */
  refreshView(afterWritesOnly = false): Promise<void> {
    return refreshView(this, afterWritesOnly);
  }

  refreshProfile(): Promise<void> {
    return refreshProfile(this);
  }

  requestSync(forced = false): Promise<void> {
    if (this.exiting) return Promise.resolve();
    return this.services?.schedule.request(forced) ?? Promise.resolve();
  }

  // ---- notifications (notifications.ts) --------------------------------------------------

  openNativeNotification(record: AccountRecord, id: string): Promise<void> {
    return openNativeNotification(this, record, id);
  }

  deliverDueReminders(): Promise<void> {
    return deliverDueReminders(this);
  }

  sendTestNotification(): Promise<void> {
    return sendTestNotification(this);
  }

  openNotificationSettings(): Promise<void> {
    return openNotificationSettings(this);
  }

  /** One round of background work; settles when all of it has, failures ignored. */
  backgroundTick(): Promise<void> {
    if (this.exiting) return Promise.resolve();
    const userId = this.services?.account.userId ?? null;
    return Promise.allSettled([
      this.deps.notifications.refreshBadge(userId),
      this.refreshView(),
      this.requestSync(),
      this.deliverDueReminders(),
    ]).then(ignore);
  }

  // ---- sign-out (sign-out.ts) ------------------------------------------------------------

  finishSignOut(record: AccountRecord): Promise<void> {
    return finishSignOut(this, record);
  }

  // ---- modules, links and menu commands (incoming.ts) ------------------------------------

  navigate(module: ModuleId): void {
    if (this.lastModule) void this.lastModule.select(module);
    else this.update({ currentModule: module });
  }

  retryModule(guard: () => Promise<boolean> | boolean): void {
    void this.lastModule?.retry(guard);
  }

  handleIncomingLink(address: string): Promise<void> {
    return handleIncomingLink(this, address);
  }

  handleDesktopCommand(payload: unknown): void {
    handleDesktopCommand(this, payload);
  }
}
