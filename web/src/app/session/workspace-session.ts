// The session of one mounted root: start-up, sign-in acceptance, opening the workspace, sign-out,
// the background tick, incoming links and menu commands. No React here; the root renders the view
// this object publishes and calls its actions. The account's services and its controller are
// built by `openAccountServices` and `buildController`.
import { UiPreferences, type AccentColor, type Projection } from '../../model';
import {
  AccountGate,
  errorCode,
  installSyncTriggers,
  LocalRepository,
  RefreshGate,
  type AppearanceStatus,
  type OperationFailure,
  type SignedInUser,
} from '../../store';
import type {
  NativeNotification,
  ReadyWorkspace,
  WorkspaceController,
} from '../../store/workspace-contract';
import { sameJson } from '../../store/account-document';
import { shareUnchanged } from '../../store/projection-sharing';
import type { ModuleId } from '../../screens/registry';
import { buildController } from './controller';
import type { SessionDeps } from './deps';
import { LastModuleStore } from './last-module';
import { parseNotificationLink } from './links';
import { checkProfile, fail, isAccountRecord, type AccountRecord, type Profile } from './profile';
import { STARTUP_TIMEOUT_MS } from './texts';
import { openAccountServices, type OpenServices } from './services';
import {
  englishText,
  passwordErrorText,
  browserErrorText,
  callbackErrorText,
  type SessionText,
} from './texts';
import { INITIAL_VIEW, type SessionView, type SignInView, type StartupView } from './view';

const STARTUP_KEY = 'startup-opt-in-v2';

interface Loaded {
  projection: Projection;
  pending: number;
  failures: OperationFailure[];
  deliveryIssues: number;
  inbox: NativeNotification[];
  /** The repository's write count when the document was read. */
  writes: number;
  /** The generation of the document read. */
  generation: number;
}

// Start-ups of every mounted root run one after another, whether the previous one failed or not.
let startupChain: Promise<void> = Promise.resolve();

const ignore = () => undefined;

// One empty list for every collection a document does not hold, so that a view published again
// without changes has the very same members.
const NONE: never[] = [];
const none = <T>(): T[] => NONE;

export class WorkspaceSession {
  /** The session's texts in the page's language. */
  readonly text: SessionText = (key) => (this.deps.text ?? englishText)(key);
  view: SessionView = INITIAL_VIEW;
  private readonly listeners = new Set<() => void>();
  unmounted = false;
  signingOut = false;
  services: OpenServices | null = null;
  private lastModule: LastModuleStore | null = null;
  private readonly gate = new AccountGate(() => !this.unmounted && !this.signingOut);
  readonly refreshGate = new RefreshGate();
  loaded: Loaded | null = null;
  private profile: Profile = {};
  private profileNextAt = 0;
  private profileRunning = false;
  preferences: UiPreferences | undefined;
  primaryColor: AccentColor = 'indigo';
  appearanceStatus: AppearanceStatus = 'saved';
  timezone: string | null = null;
  timezoneStatus = '';
  notificationStatus: string;
  private nativeNotificationRequest: { id: string; serial: number } | undefined;
  private requestCounter = 0;
  private delivering = false;
  private passwordReady = false;
  private readonly handledCallbacks = new Set<string>();
  private stopLinks: (() => void) | null = null;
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

  private patchSignIn(change: Partial<SignInView>): void {
    this.update({ signIn: { ...this.view.signIn, ...change } });
  }

  private patchStartup(change: Partial<StartupView>): void {
    this.update({ startup: { ...this.view.startup, ...change } });
  }

  setDialog(name: 'aboutOpen' | 'updatesOpen' | 'settingsOpen', open: boolean): void {
    this.update({ [name]: open });
  }

  // ---- lifecycle -------------------------------------------------------------------------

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
    const run = startupChain.then(() => this.startSession());
    startupChain = run.catch(ignore);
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

  async startSession(): Promise<void> {
    if (this.unmounted) return;
    this.passwordReady = true;
    await this.applyStartupOptIn();
    try {
      const pending = await this.deps.control.get('logout-pending');
      if (isAccountRecord(pending)) await this.finishSignOut(pending);
      const stored = await this.deps.control.get('account');
      if (this.unmounted) return;
      if (isAccountRecord(stored)) {
        await this.openWorkspace(stored);
      } else {
        this.deps.notifications.refreshBadge(null).catch(ignore);
        this.update({ controller: this.signedOutController, workspace: { kind: 'signed-out' } });
      }
      const stop = await this.deps.activations.listen((addresses) => {
        for (const address of addresses) {
          this.handleIncomingLink(address).catch(() => {
            this.notificationStatus = this.text('notificationLinkFailed');
            this.refreshView().catch(ignore);
          });
        }
      });
      if (this.unmounted) stop();
      else this.stopLinks = stop;
      for (const address of await this.deps.activations.current()) {
        await this.handleIncomingLink(address);
      }
    } catch {
      this.update({
        workspace: { kind: 'error', canRetry: true, message: this.text('startupFailed') },
      });
    }
    if (this.unmounted) this.stopLinks?.();
  }

  async applyStartupOptIn(): Promise<void> {
    const { autostart, control } = this.deps;
    try {
      const registered = await autostart.isEnabled();
      const stored = await control.get(STARTUP_KEY);
      let shown: boolean;
      if (stored === false) {
        if (registered) await autostart.disable();
        shown = false;
      } else if (stored === true) {
        if (registered) {
          await autostart.enable();
          shown = true;
        } else {
          // The user removed the registration outside the application.
          await control.set(STARTUP_KEY, false);
          shown = false;
        }
      } else {
        await autostart.enable();
        await control.set(STARTUP_KEY, true);
        shown = true;
      }
      this.patchStartup({ enabled: shown });
    } catch {
      this.patchStartup({ error: this.text('startupReadFailed') });
    }
  }

  async setStartup(enabled: boolean): Promise<void> {
    const { autostart, control } = this.deps;
    const previous = this.view.startup.enabled;
    this.patchStartup({ pending: true });
    try {
      if (enabled) await autostart.enable();
      else await autostart.disable();
      await control.set(STARTUP_KEY, enabled);
      this.patchStartup({ enabled, error: '' });
    } catch {
      let actual = previous;
      try {
        actual = (await autostart.isEnabled()) === true;
      } catch {
        actual = previous;
      }
      this.patchStartup({ enabled: actual, error: this.text('startupSaveFailed') });
    } finally {
      this.patchStartup({ pending: false });
    }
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

  // ---- sign-in ---------------------------------------------------------------------------

  openSignIn(): void {
    this.patchSignIn({ error: '', dialogOpen: true, again: false, offerSignOut: false });
  }

  /**
   * Opens the sign-in for the open account after the service refused its session. Nothing local
   * is touched: a sign-in to the same account only restores the connection (`acceptAccount`).
   */
  openSignInAgain(): void {
    if (!this.services) {
      this.openSignIn();
      return;
    }
    this.patchSignIn({ error: '', dialogOpen: true, again: true, offerSignOut: false });
  }

  /** From a sign-in that named another account: the ordinary sign-out, with its warning. */
  signOutInstead(): void {
    this.closeSignIn();
    this.update({
      shellCommand: { name: 'sign-out', serial: (this.view.shellCommand?.serial ?? 0) + 1 },
    });
  }

  /** Whether a failed sign-in named another account while this one stays open. */
  private otherAccount(error: unknown): boolean {
    return errorCode(error) === 'ACCOUNT_MISMATCH' && this.services !== null;
  }

  closeSignIn(): void {
    const pending = this.view.signIn.browserPending;
    this.patchSignIn({ dialogOpen: false, browserPending: false });
    if (pending) this.deps.auth.cancelBrowser().catch(ignore);
  }

  clearSignInError(): void {
    this.patchSignIn({ error: '' });
  }

  async submitPassword(email: string, password: string): Promise<boolean> {
    this.patchSignIn({ busy: true, error: '' });
    try {
      if (!this.passwordReady) fail('AUTH_UNAVAILABLE');
      const user = await this.deps.auth.password(
        email,
        password,
        this.services?.account.userId ?? null,
      );
      await this.acceptAccount(user);
      this.patchSignIn({ dialogOpen: false });
      this.update({ signOutNotice: '' });
      return true;
    } catch (error) {
      this.patchSignIn({
        error: passwordErrorText(error, this.text),
        offerSignOut: this.otherAccount(error),
      });
      return false;
    } finally {
      this.patchSignIn({ busy: false });
    }
  }

  async browserSignIn(): Promise<void> {
    this.patchSignIn({ error: '', busy: true, offerSignOut: false });
    try {
      await this.openBrowser(false);
      this.patchSignIn({ browserPending: true });
    } catch (error) {
      this.patchSignIn({ error: browserErrorText(error, this.text) });
    } finally {
      this.patchSignIn({ busy: false });
    }
  }

  async openBrowser(reauthenticate: boolean): Promise<void> {
    try {
      const address = new URL(await this.deps.auth.browser(this.deps.origin));
      if (reauthenticate) address.searchParams.set('reauthenticate', '1');
      await this.deps.openUrl(address.toString());
    } catch (error) {
      await this.deps.auth.cancelBrowser().catch(ignore);
      throw error;
    }
  }

  async acceptAccount(user: SignedInUser): Promise<void> {
    if (this.unmounted || this.signingOut) fail('AUTH_CANCELLED');
    const open = this.services;
    if (open && open.account.userId !== user.userId) fail('ACCOUNT_MISMATCH');
    if (open) {
      // Signing in again to the open account only restores the connection.
      open.schedule.reachable();
      await open.schedule.request(true);
      return;
    }
    const stored = await this.deps.control.get('device-id');
    const deviceId = typeof stored === 'string' && stored !== '' ? stored : this.deps.newId();
    await this.deps.control.set('device-id', deviceId);
    const record: AccountRecord = {
      userId: user.userId,
      email: user.email,
      deviceId,
      initializedAt: this.nowIso(),
    };
    await new LocalRepository(this.deps.documentPort(user.userId), user.userId, deviceId).read();
    await this.deps.control.set('account', record);
    await this.openWorkspace(record);
  }

  // ---- opening the workspace -------------------------------------------------------------

  async openWorkspace(record: AccountRecord): Promise<void> {
    const { control } = this.deps;
    const { userId } = record;
    this.profile = {};
    this.profileNextAt = 0;
    const storedProfile = await control.get(`profile:${userId}`);
    if (storedProfile !== null && storedProfile !== undefined) {
      try {
        this.profile = checkProfile(storedProfile, userId);
      } catch {
        this.profile = {};
      }
    }
    const preferences = UiPreferences.safeParse(await control.get(`ui-preferences:${userId}`));
    this.preferences = preferences.success ? preferences.data : undefined;
    if (this.unmounted || this.signingOut) fail('AUTH_CANCELLED');

    const services = openAccountServices(this, record);
    this.services?.repository.close();
    this.services = services;
    const { timezone, appearance } = services;
    this.loaded = null;
    this.lastModule?.dispose();
    const lastModuleKey = `last-module-v1:${userId}`;
    const lastModule = new LastModuleStore({
      storage: {
        read: () => control.get(lastModuleKey),
        write: (module) => this.gated(record, () => control.set(lastModuleKey, module)),
      },
      show: (module) => this.update({ currentModule: module }),
      notice: (text) => this.update({ moduleNotice: text }),
      text: this.text,
    });
    this.lastModule = lastModule;
    await lastModule.restore();
    this.checkAccount(record);
    this.deps.notifications.refreshBadge(userId).catch(ignore);

    this.timezone = null;
    this.timezoneStatus = '';
    await timezone.initialize();
    this.primaryColor = 'indigo';
    this.appearanceStatus = 'saved';
    await appearance.initialize();
    if (this.unmounted) return;

    this.update({ controller: buildController(this, record) });
    await this.refreshView();
    void this.refreshProfile();
    this.requestSync().catch(ignore);
    this.deliverDueReminders().catch(ignore);
  }

  // ---- the controller --------------------------------------------------------------------

  afterChange(): void {
    this.refreshView().catch(ignore);
    this.deliverDueReminders().catch(ignore);
    this.requestSync().catch(ignore);
  }

  async openNativeNotification(record: AccountRecord, id: string): Promise<void> {
    this.checkAccount(record);
    const entries = (await this.deps.notifications.list(record.userId)) as NativeNotification[];
    this.checkAccount(record);
    if (!entries.some((entry) => entry.id === id)) return;
    this.requestCounter += 1;
    this.nativeNotificationRequest = { id, serial: this.requestCounter };
    this.update({ settingsOpen: false });
    await this.refreshView();
  }

  // ---- view refresh, profile, sync and delivery ------------------------------------------

  publishReady(): void {
    const open = this.services;
    const loaded = this.loaded;
    if (!open || !loaded) return;
    const { projection } = loaded;
    const workspace: ReadyWorkspace = {
      kind: 'ready',
      tasks: projection.tasks,
      lists: projection.lists,
      tags: projection.tags,
      reminders: projection.reminders,
      routines: projection.routines,
      notes: projection.notes ?? none(),
      noteGroups: projection.noteGroups ?? none(),
      documents: projection.documents ?? none(),
      documentGroups: projection.documentGroups ?? none(),
      reminderEntries: projection.reminderEntries ?? none(),
      reminderGroups: projection.reminderGroups ?? none(),
      pending: loaded.pending,
      failures: loaded.failures,
      deliveryIssues: loaded.deliveryIssues,
      nativeNotifications: loaded.inbox,
      nativeNotificationRequest: this.nativeNotificationRequest,
      email: open.account.email,
      displayName: this.profile.displayName,
      avatarUrl: this.profile.avatarUrl,
      preferences: this.preferences,
      primaryColor: this.primaryColor,
      appearanceStatus: this.appearanceStatus,
      timezone: this.timezone,
      timezoneStatus: this.timezoneStatus,
      offline: !this.deps.isOnline(),
      remoteReady: open.schedule.remoteReady,
      signInRequired: open.schedule.signInRequired,
      syncStatus: open.schedule.status,
      notificationStatus: this.notificationStatus,
    };
    // A refresh that finds nothing new leaves the view alone, so that nothing redraws.
    const shown = this.view.workspace as unknown as Record<string, unknown>;
    const fresh = workspace as unknown as Record<string, unknown>;
    const keys = Object.keys(fresh);
    if (
      shown.kind === 'ready' &&
      Object.keys(shown).length === keys.length &&
      keys.every((key) => Object.hasOwn(shown, key) && shown[key] === fresh[key])
    ) {
      return;
    }
    this.update({ workspace });
  }

  /**
   * Reads the document and publishes the view. `afterWritesOnly` (the sync schedule's refreshes)
   * reads only when the repository has written since the view was read; otherwise the status
   * lines are published with the data already shown. Every other refresh asks for the stored
   * generation and reads the document only when it moved on, so another writer's changes show
   * at the next background tick at the latest.
   */
  async refreshView(afterWritesOnly = false): Promise<void> {
    const open = this.services;
    if (!open || this.unmounted || this.signingOut) return;
    const { repository, account } = open;
    if (afterWritesOnly && this.loaded?.writes === repository.writes) {
      this.publishReady();
      return;
    }
    const writes = repository.writes;
    const known = this.loaded;
    await this.refreshGate.refresh(
      () =>
        Promise.all([
          known === null ? repository.overview() : repository.overviewSince(known.generation),
          this.deps.notifications.list(account.userId),
        ]),
      ([overview, listed]) => {
        if (this.services !== open || this.unmounted || this.signingOut) return;
        const previous = this.loaded;
        const inbox = (Array.isArray(listed) ? listed : []) as NativeNotification[];
        // What did not change keeps its objects, so the screens redraw only what changed.
        const kept = <T>(before: T | undefined, after: T) =>
          before !== undefined && sameJson(before, after) ? before : after;
        if (overview === null) {
          // Still the document read before: only the inbox may be new.
          if (previous === null) return;
          this.loaded = { ...previous, inbox: kept(previous.inbox, inbox), writes };
        } else {
          this.loaded = {
            projection: shareUnchanged(previous?.projection, overview.projection),
            pending: overview.pending,
            failures: kept(previous?.failures, overview.failures),
            deliveryIssues: overview.deliveryIssues,
            inbox: kept(previous?.inbox, inbox),
            writes,
            generation: overview.generation,
          };
        }
        this.publishReady();
      },
    );
  }

  async refreshProfile(): Promise<void> {
    const open = this.services;
    if (!open || this.unmounted || this.signingOut || !this.deps.isOnline()) return;
    if (this.profileRunning || this.deps.now() < this.profileNextAt) return;
    const record = open.account;
    this.profileNextAt = this.deps.now() + 300_000;
    this.profileRunning = true;
    try {
      const response = await this.deps.fetch('/api/auth/me', {
        signal: AbortSignal.timeout(10_000),
      });
      if (!response.ok) return;
      const profile = checkProfile(await response.json(), record.userId);
      this.checkAccount(record);
      await this.gated(record, () =>
        this.deps.control.set(`profile:${record.userId}`, {
          user: { id: record.userId, ...profile },
        }),
      );
      this.checkAccount(record);
      this.profile = profile;
      await this.refreshView();
    } catch {
      // A profile that cannot be fetched waits for the next allowed time.
    } finally {
      this.profileRunning = false;
    }
  }

  requestSync(forced = false): Promise<void> {
    return this.services?.schedule.request(forced) ?? Promise.resolve();
  }

  async deliverDueReminders(): Promise<void> {
    const open = this.services;
    if (!open || this.delivering || this.signingOut || this.unmounted) return;
    this.delivering = true;
    const { repository, account } = open;
    const { notifications } = this.deps;
    try {
      if (!(await notifications.allowed())) {
        this.notificationStatus = this.text('notificationsBlocked');
        return;
      }
      this.notificationStatus = this.text('notificationsAllowed');
      const outcome = await repository.deliverReminders(
        this.nowIso(),
        (count, taskIds, reminderEntryIds, occurrences) =>
          notifications.submit(account.userId, count, taskIds, reminderEntryIds, occurrences),
        () => !this.unmounted && !this.signingOut && this.services?.repository === repository,
      );
      if (outcome === 'failed') this.notificationStatus = this.text('notificationsFailed');
      else if (outcome === 'submitted')
        this.notificationStatus = this.text('notificationsSubmitted');
    } catch {
      this.notificationStatus = this.text('notificationsUnavailable');
    } finally {
      this.delivering = false;
      this.refreshView().catch(ignore);
    }
  }

  /** One round of background work; settles when all of it has, failures ignored. */
  backgroundTick(): Promise<void> {
    const userId = this.services?.account.userId ?? null;
    return Promise.allSettled([
      this.deps.notifications.refreshBadge(userId),
      this.refreshView(),
      this.requestSync(),
      this.deliverDueReminders(),
    ]).then(ignore);
  }

  // ---- sign-out --------------------------------------------------------------------------

  async finishSignOut(record: AccountRecord): Promise<void> {
    const { control, auth, notifications } = this.deps;
    this.signingOut = true;
    this.lastModule?.dispose();
    this.lastModule = null;
    this.update({ moduleNotice: '', currentModule: 'tasks' });
    auth.cancel();
    await control.set('logout-pending', record);
    await this.gate.drain();
    const open = this.services?.account.userId === record.userId ? this.services : null;
    const repository =
      open?.repository ??
      new LocalRepository(this.deps.documentPort(record.userId), record.userId, record.deviceId);
    repository.close();
    await repository.erase();
    // The desktop side accepts inbox commands only while the account record is still stored.
    await notifications.clear(record.userId);
    this.nativeNotificationRequest = undefined;
    const confirmed = await auth.clear(record.userId);
    await this.deps.wipeVault();
    this.update({ signOutNotice: confirmed ? '' : this.text('revocationUnconfirmed') });
    await control.set('account', null);
    await control.set(`profile:${record.userId}`, null);
    this.profile = {};
    this.profileNextAt = 0;
    await control.set('logout-pending', null);
    this.services = null;
    this.loaded = null;
    this.signingOut = false;
  }

  // ---- links and menu commands -----------------------------------------------------------

  navigate(module: ModuleId): void {
    if (this.lastModule) void this.lastModule.select(module);
    else this.update({ currentModule: module });
  }

  retryModule(guard: () => Promise<boolean> | boolean): void {
    void this.lastModule?.retry(guard);
  }

  async handleIncomingLink(address: string): Promise<void> {
    const notification = parseNotificationLink(address);
    if (notification) {
      const open = this.services;
      if (!open || this.unmounted || this.signingOut) return;
      if (notification.id === null) {
        this.navigate('tasks');
        return;
      }
      const entries = (await this.deps.notifications.list(
        open.account.userId,
      )) as NativeNotification[];
      if (this.services !== open) return;
      const wanted = notification.id.toLowerCase();
      const entry = entries.find((candidate) => candidate.id.toLowerCase() === wanted);
      if (!entry) return;
      this.requestCounter += 1;
      this.nativeNotificationRequest = { id: entry.id, serial: this.requestCounter };
      this.update({ settingsOpen: false });
      await this.refreshView();
      return;
    }
    // A callback may arrive both as an event and as a start address; it is used once.
    if (this.handledCallbacks.has(address)) return;
    this.handledCallbacks.add(address);
    try {
      const user = await this.deps.auth.callback(address, this.services?.account.userId ?? null);
      await this.acceptAccount(user);
      this.patchSignIn({ dialogOpen: false, browserPending: false, error: '' });
    } catch (error) {
      const otherAccount = this.otherAccount(error);
      this.patchSignIn({
        error: otherAccount ? this.text('accountMismatch') : callbackErrorText(error, this.text),
        offerSignOut: otherAccount,
        browserPending: false,
        dialogOpen: true,
      });
    }
  }

  handleDesktopCommand(payload: unknown): void {
    if (typeof payload !== 'string') return;
    switch (payload) {
      case 'settings':
      case 'status':
        this.setDialog('settingsOpen', true);
        return;
      case 'about':
        this.setDialog('aboutOpen', true);
        return;
      case 'updates':
        this.setDialog('updatesOpen', true);
        return;
      case 'sync':
        this.view.controller?.sync?.().catch(ignore);
        return;
      default:
        this.update({
          shellCommand: { name: payload, serial: (this.view.shellCommand?.serial ?? 0) + 1 },
        });
    }
  }

  // ---- Windows settings' notification actions --------------------------------------------

  async sendTestNotification(): Promise<void> {
    const test = this.view.controller?.testNotifications;
    try {
      if (!test || !(await this.deps.notifications.allowed())) fail('NOTIFICATIONS_BLOCKED');
      await test!();
      this.update({ settingsNotice: this.text('testSent') });
    } catch {
      this.update({ settingsNotice: this.text('testFailed') });
    }
  }

  async openNotificationSettings(): Promise<void> {
    try {
      await this.deps.notifications.openSettings();
    } catch {
      this.update({ settingsNotice: this.text('settingsFallback') });
    }
  }
}
