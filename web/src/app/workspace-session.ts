// The session of one mounted root: start-up, sign-in acceptance, opening the workspace, sign-out,
// the background tick, incoming links and menu commands. No React here; the root renders the view
// this object publishes and calls its actions.
import {
  Command,
  ProductTourState,
  UiPreferences,
  WeekPreviews,
  type AccentColor,
  type Projection,
} from '../model';
import {
  AccountGate,
  AppearanceSync,
  CapabilitiesCache,
  LocalRepository,
  RefreshGate,
  SyncEngine,
  SyncSchedule,
  TaskService,
  TimezoneSync,
  createContentApi,
  createSyncTransport,
  engineTransport,
  errorCode,
  installSyncTriggers,
  rebaseListReminders,
  sessionContentFetcher,
  type AccountDocumentPort,
  type AppearanceStatus,
  type DesktopFetch,
  type OperationFailure,
  type ReminderOccurrence,
  type SignedInUser,
  type SyncTransport,
} from '../store';
import {
  LOADING_MESSAGE,
  isModuleId,
  type ModuleId,
  type NativeNotification,
  type ReadyWorkspace,
  type ShellCommand,
  type WorkspaceController,
  type WorkspaceState,
} from './workspace-state';

// ---- texts -------------------------------------------------------------------------------

export const SIGN_IN_LABEL = 'Sign in';
export const STARTUP_FAILED =
  "We couldn't open your workspace. Please try again. Your saved data is retained.";
export const STARTUP_TIMED_OUT =
  'Opening the local workspace took too long. Retry to reopen it; existing data is retained.';
export const STARTUP_TIMEOUT_MS = 15_000;
export const STARTUP_READ_FAILED = 'Could not read Windows startup preference.';
export const STARTUP_SAVE_FAILED =
  "Couldn't save your Windows startup preference. Check the switch and try again.";
export const REVOCATION_UNCONFIRMED =
  'Signed out on this device. Remote session revocation could not be confirmed.';
export const CALLBACK_FAILED =
  "We couldn't finish signing you in. Please start sign-in again from Talvor. Your saved work is safe.";
export const MODULE_RESTORE_FAILED = "Couldn't restore your last tab. You can still use Talvor.";
export const MODULE_SAVE_FAILED = "Couldn't save your last tab. Please try again.";
export const NOTIFICATION_LINK_FAILED =
  "Couldn't open this notification. Open Notifications in Talvor to try again.";
export const NOTIFICATIONS_INITIAL = 'Notifications not enabled.';
export const NOTIFICATIONS_ALLOWED = 'Notifications enabled while running, including tray.';
export const NOTIFICATIONS_BLOCKED = 'Notifications not permitted.';
export const NOTIFICATIONS_SUBMITTED =
  'Reminder summary submitted to Windows. Display depends on Windows settings.';
export const NOTIFICATIONS_FAILED =
  'Notification submission failed. Use Retry notifications to try again.';
export const NOTIFICATIONS_UNAVAILABLE =
  'Notification scheduler unavailable. Local reminders are retained.';
export const TEST_SENT =
  'Test sent to Windows. If no banner appears, allow banners for Talvor and check Do not disturb.';
export const TEST_FAILED = "Couldn't send a test. Check notification permissions and try again.";
export const SETTINGS_FALLBACK =
  'Open Windows Settings > System > Notifications, then select Talvor.';

const PASSWORD_ERRORS: Readonly<Record<string, string>> = {
  INVALID_CREDENTIALS: 'Email or password is incorrect.',
  ACCOUNT_MISMATCH:
    'Sign out of the current account before switching. Existing local data is retained.',
  APPROVAL_REQUIRED: 'This account needs administrator approval.',
  PASSWORD_NOT_SET: 'This account does not have a password yet. Set one on the website.',
  ACCOUNT_SUSPENDED: 'This account is suspended.',
};
const PASSWORD_FALLBACK = 'Could not sign in. Check your connection and try again.';

export function passwordErrorText(error: unknown): string {
  const code = errorCode(error);
  return code !== null && Object.hasOwn(PASSWORD_ERRORS, code)
    ? PASSWORD_ERRORS[code]
    : PASSWORD_FALLBACK;
}

export function browserErrorText(error: unknown): string {
  return errorCode(error) === 'SERVER_UPGRADE_REQUIRED'
    ? 'Google sign-in is not available yet. The Talvor server needs an update before this PC can sign in. Your saved workspace is safe.'
    : 'Could not open Google sign-in. Check your connection and try again.';
}

// ---- records -----------------------------------------------------------------------------

export interface AccountRecord {
  userId: string;
  email: string;
  deviceId: string;
  initializedAt: string;
}

function isAccountRecord(value: unknown): value is AccountRecord {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.userId === 'string' &&
    typeof record.email === 'string' &&
    typeof record.deviceId === 'string'
  );
}

const fail = (code: string): never => {
  throw new Error(code);
};

export interface Profile {
  displayName?: string;
  avatarUrl?: string;
}

/** Reads the profile of the account from a stored or fetched value. */
export function checkProfile(value: unknown, userId: string): Profile {
  const user =
    value !== null && typeof value === 'object' ? (value as { user?: unknown }).user : null;
  if (user === null || typeof user !== 'object' || (user as { id?: unknown }).id !== userId) {
    fail('ACCOUNT_MISMATCH');
  }
  const { displayName, avatarUrl } = user as { displayName?: unknown; avatarUrl?: unknown };
  const profile: Profile = {};
  if (typeof displayName === 'string' && displayName.trim() !== '') {
    profile.displayName = displayName.trim().slice(0, 100);
  }
  if (typeof avatarUrl === 'string' && avatarUrl.length <= 2048) {
    try {
      const url = new URL(avatarUrl);
      if (url.protocol === 'https:' && url.username === '' && url.password === '') {
        profile.avatarUrl = url.href;
      }
    } catch {
      // An address that does not parse is left out.
    }
  }
  return profile;
}

const NOTIFICATION_LINK =
  /^talvor:\/\/notifications(?:\/|\/([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}))?$/;

/** A notification address: {id} (null without an id), or null for any other address. */
export function parseNotificationLink(address: string): { id: string | null } | null {
  const match = NOTIFICATION_LINK.exec(address);
  return match ? { id: match[1] ?? null } : null;
}

// ---- last module -------------------------------------------------------------------------

export interface LastModuleOptions {
  storage: { read(): Promise<unknown>; write(module: ModuleId): Promise<unknown> };
  show(module: ModuleId): void;
  notice(text: string): void;
}

/** Remembers the account's last module; only the latest selection's outcome touches the notice. */
export class LastModuleStore {
  active = true;
  revision = 0;
  selected: ModuleId | null = null;

  constructor(private readonly options: LastModuleOptions) {}

  private current(revision: number): boolean {
    return this.active && this.revision === revision;
  }

  async restore(guard?: () => Promise<boolean> | boolean): Promise<void> {
    const revision = this.revision;
    let stored: unknown;
    try {
      stored = await this.options.storage.read();
    } catch {
      if (!this.current(revision)) return;
      if (!guard) this.options.show('tasks');
      this.options.notice(MODULE_RESTORE_FAILED);
      return;
    }
    if (!this.current(revision)) return;
    if (guard && !(await guard())) return;
    if (!this.current(revision)) return;
    this.options.show(isModuleId(stored) ? stored : 'tasks');
    this.options.notice('');
  }

  async select(module: ModuleId): Promise<void> {
    if (!this.active) return;
    this.selected = module;
    this.revision += 1;
    const revision = this.revision;
    this.options.show(module);
    try {
      await this.options.storage.write(module);
      if (this.current(revision)) this.options.notice('');
    } catch {
      if (this.current(revision)) this.options.notice(MODULE_SAVE_FAILED);
    }
  }

  dispose(): void {
    this.active = false;
    this.revision += 1;
  }

  retry(guard: () => Promise<boolean> | boolean): Promise<void> {
    return this.selected !== null ? this.select(this.selected) : this.restore(guard);
  }
}

// ---- dependencies ------------------------------------------------------------------------

export interface SessionAuth {
  password(email: string, password: string, expected: string | null): Promise<SignedInUser>;
  browser(origin: string): Promise<string>;
  callback(address: string, expected: string | null): Promise<SignedInUser>;
  cancelBrowser(): Promise<void>;
  cancel(): void;
  clear(userId: string): Promise<boolean>;
  token(userId: string): Promise<string>;
}

export interface SessionNotifications {
  list(account: string): Promise<unknown[]>;
  delete(account: string, ids: string[]): Promise<unknown[]>;
  refreshBadge(account: string | null): Promise<unknown>;
  clear(account: string): Promise<unknown>;
  allowed(): Promise<boolean>;
  openSettings(): Promise<unknown>;
  submit(
    account: string,
    count: number,
    taskIds: string[],
    reminderEntryIds: string[],
    reminderOccurrences: ReminderOccurrence[],
  ): Promise<unknown>;
  test(account: string): Promise<unknown>;
}

export interface SessionDeps {
  control: {
    get(key: string): Promise<unknown>;
    set(key: string, value: unknown): Promise<unknown>;
  };
  auth: SessionAuth;
  wipeVault(): Promise<void>;
  fetch: DesktopFetch;
  documentPort(account: string): AccountDocumentPort;
  notifications: SessionNotifications;
  autostart: {
    isEnabled(): Promise<boolean>;
    enable(): Promise<unknown>;
    disable(): Promise<unknown>;
  };
  activations: {
    current(): Promise<string[]>;
    listen(callback: (addresses: string[]) => void): Promise<() => void>;
  };
  listenCommands(handler: (payload: unknown) => void): Promise<() => void>;
  drafts: {
    get(args: Record<string, unknown>): Promise<unknown>;
    change(args: Record<string, unknown>): Promise<unknown>;
  };
  openUrl(url: string): Promise<unknown>;
  origin: string;
  now(): number;
  newId(): string;
  random(): number;
  isOnline(): boolean;
  browserZone(): string;
  contentFetch?: typeof fetch;
}

// ---- view --------------------------------------------------------------------------------

export interface SignInView {
  dialogOpen: boolean;
  busy: boolean;
  error: string;
  browserPending: boolean;
}

export interface StartupView {
  enabled: boolean;
  pending: boolean;
  error: string;
}

export interface SessionView {
  workspace: WorkspaceState;
  controller: WorkspaceController | null;
  currentModule: ModuleId;
  moduleNotice: string;
  signOutNotice: string;
  shellCommand: ShellCommand | null;
  signIn: SignInView;
  aboutOpen: boolean;
  updatesOpen: boolean;
  settingsOpen: boolean;
  settingsNotice: string;
  startup: StartupView;
}

export const INITIAL_VIEW: SessionView = {
  workspace: { kind: 'loading', message: LOADING_MESSAGE },
  controller: null,
  currentModule: 'tasks',
  moduleNotice: '',
  signOutNotice: '',
  shellCommand: null,
  signIn: { dialogOpen: false, busy: false, error: '', browserPending: false },
  aboutOpen: false,
  updatesOpen: false,
  settingsOpen: false,
  settingsNotice: '',
  startup: { enabled: false, pending: false, error: '' },
};

const STARTUP_KEY = 'startup-opt-in-v2';

interface Loaded {
  projection: Projection;
  pending: number;
  failures: OperationFailure[];
  deliveryIssues: number;
  inbox: NativeNotification[];
}

interface OpenServices {
  account: AccountRecord;
  repository: LocalRepository;
  tasks: TaskService;
  transport: SyncTransport;
  timezone: TimezoneSync;
  appearance: AppearanceSync;
  engine: SyncEngine;
  schedule: SyncSchedule;
}

// Start-ups of every mounted root run one after another, whether the previous one failed or not.
let startupChain: Promise<void> = Promise.resolve();

const ignore = () => undefined;

export class WorkspaceSession {
  private view: SessionView = INITIAL_VIEW;
  private readonly listeners = new Set<() => void>();
  unmounted = false;
  signingOut = false;
  private services: OpenServices | null = null;
  private lastModule: LastModuleStore | null = null;
  private readonly gate = new AccountGate(() => !this.unmounted && !this.signingOut);
  private readonly refreshGate = new RefreshGate();
  private loaded: Loaded | null = null;
  private profile: Profile = {};
  private profileNextAt = 0;
  private profileRunning = false;
  private preferences: UiPreferences | undefined;
  private primaryColor: AccentColor = 'indigo';
  private appearanceStatus: AppearanceStatus = 'saved';
  private timezone: string | null = null;
  private timezoneStatus = '';
  private notificationStatus = NOTIFICATIONS_INITIAL;
  private nativeNotificationRequest: { id: string; serial: number } | undefined;
  private requestCounter = 0;
  private delivering = false;
  private passwordReady = false;
  private readonly handledCallbacks = new Set<string>();
  private stopLinks: (() => void) | null = null;
  private stopCommands: (() => void) | null = null;
  private stopTriggers: (() => void) | null = null;
  private loadingTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly signedOutController: WorkspaceController = {
    signIn: () => this.openSignIn(),
    signInLabel: SIGN_IN_LABEL,
  };

  constructor(private readonly deps: SessionDeps) {}

  // ---- view plumbing ---------------------------------------------------------------------

  getView = (): SessionView => this.view;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private update(change: Partial<SessionView>): void {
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
        this.update({ workspace: { kind: 'error', canRetry: true, message: STARTUP_TIMED_OUT } });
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
            this.notificationStatus = NOTIFICATION_LINK_FAILED;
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
      this.update({ workspace: { kind: 'error', canRetry: true, message: STARTUP_FAILED } });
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
      this.patchStartup({ error: STARTUP_READ_FAILED });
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
      this.patchStartup({ enabled: actual, error: STARTUP_SAVE_FAILED });
    } finally {
      this.patchStartup({ pending: false });
    }
  }

  // ---- account checks --------------------------------------------------------------------

  private isOpen(account: AccountRecord): boolean {
    return !this.unmounted && !this.signingOut && this.services?.account === account;
  }

  private checkAccount(account: AccountRecord): void {
    if (!this.isOpen(account)) fail('AUTH_REQUIRED');
  }

  private gated<T>(account: AccountRecord, work: () => Promise<T>): Promise<T> {
    this.checkAccount(account);
    return this.gate.run(async () => {
      this.checkAccount(account);
      const result = await work();
      this.checkAccount(account);
      return result;
    });
  }

  private nowIso(): string {
    return new Date(this.deps.now()).toISOString();
  }

  // ---- sign-in ---------------------------------------------------------------------------

  openSignIn(): void {
    this.patchSignIn({ error: '', dialogOpen: true });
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
      this.patchSignIn({ error: passwordErrorText(error) });
      return false;
    } finally {
      this.patchSignIn({ busy: false });
    }
  }

  async browserSignIn(): Promise<void> {
    this.patchSignIn({ error: '', busy: true });
    try {
      await this.openBrowser(false);
      this.patchSignIn({ browserPending: true });
    } catch (error) {
      this.patchSignIn({ error: browserErrorText(error) });
    } finally {
      this.patchSignIn({ busy: false });
    }
  }

  private async openBrowser(reauthenticate: boolean): Promise<void> {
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
    const { control, now, newId } = this.deps;
    const { userId, deviceId } = record;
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

    const repository = new LocalRepository(this.deps.documentPort(userId), userId, deviceId);
    const tasks = new TaskService(repository, {
      userId,
      deviceId,
      nextId: newId,
      now: () => this.nowIso(),
    });
    let schedule: SyncSchedule | null = null;
    const transport = createSyncTransport({
      userId,
      isClosing: () => this.unmounted || this.signingOut,
      isCurrent: () => this.services?.account === record,
      token: () => this.deps.auth.token(userId),
      fetch: (path, init) => this.deps.fetch(path, init),
      storeControl: (key, value) => this.gated(record, () => control.set(key, value)),
      onReachable: () => schedule?.reachable(),
      timeoutSignal: (ms) => AbortSignal.timeout(ms),
    });
    const timezone = new TimezoneSync(userId, {
      get: (key) => control.get(key),
      set: (key, value) => this.gated(record, () => control.set(key, value)),
      request: (method, body) => transport('account/settings', body, method),
      rebase: (zone) =>
        rebaseListReminders(repository, zone, {
          isCurrent: () => this.isOpen(record),
          nextId: newId,
          now: () => this.nowIso(),
        }),
      nextId: newId,
      browserZone: () => this.deps.browserZone(),
      now,
      changed: (zone, status) => {
        if (this.services?.account !== record) return;
        this.timezone = zone;
        this.timezoneStatus = status;
      },
    });
    const appearanceKey = `appearance-v1:${userId}`;
    const appearance = new AppearanceSync({
      read: () => control.get(appearanceKey),
      write: (value) => this.gated(record, () => control.set(appearanceKey, value)),
      request: (method, body) => transport('account/appearance', body, method),
      now,
      changed: (colour, status) => {
        if (this.services?.account !== record) return;
        this.primaryColor = colour;
        this.appearanceStatus = status;
      },
    });
    const capabilities = new CapabilitiesCache(
      transport,
      now,
      () => this.services?.account === record,
    );
    const engine = new SyncEngine(repository, engineTransport(transport), {
      nextId: newId,
      supported: () => capabilities.supported(),
    });
    schedule = new SyncSchedule({
      engine: () => (this.services?.account === record ? engine : null),
      isClosing: () => this.unmounted || this.signingOut,
      isOnline: () => this.deps.isOnline(),
      now,
      random: () => this.deps.random(),
      timezone,
      appearance,
      refreshProfile: () => void this.refreshProfile(),
      refreshView: () => void this.refreshView().catch(ignore),
    });

    this.services?.repository.close();
    this.services = {
      account: record,
      repository,
      tasks,
      transport,
      timezone,
      appearance,
      engine,
      schedule,
    };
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

    this.update({ controller: this.buildController(record) });
    await this.refreshView();
    void this.refreshProfile();
    this.requestSync().catch(ignore);
    this.deliverDueReminders().catch(ignore);
  }

  // ---- the controller --------------------------------------------------------------------

  private afterChange(): void {
    this.refreshView().catch(ignore);
    this.deliverDueReminders().catch(ignore);
    this.requestSync().catch(ignore);
  }

  private buildController(record: AccountRecord): WorkspaceController {
    const { control, newId, drafts, notifications } = this.deps;
    const userId = record.userId;
    const services = () => {
      this.checkAccount(record);
      return this.services!;
    };
    const command = async (
      value: unknown,
      operationId?: string,
      baseRevisions?: Record<string, number>,
    ) => {
      const valid = Command.parse(value);
      const { repository } = services();
      await repository.commit(
        {
          operationId: operationId ?? newId(),
          deviceId: record.deviceId,
          command: valid,
          ...(baseRevisions ? { baseRevisions } : {}),
        },
        this.nowIso(),
      );
      this.afterChange();
    };
    const slot = (key: string) => ({
      read: () => control.get(key),
      write: (value: unknown) => control.set(key, value),
    });
    const accountSlot = (
      key: string,
      validate: (value: unknown) => unknown = (value) => value,
    ) => ({
      read: async () => {
        this.checkAccount(record);
        const value = await control.get(key);
        this.checkAccount(record);
        return value;
      },
      write: (value: unknown) => {
        const valid = validate(value);
        return this.gated(record, () => control.set(key, valid));
      },
    });
    const draft = (args: Record<string, unknown>, run: typeof drafts.get) =>
      this.gated(record, () => run({ account: userId, ...args }));
    const contentApi = createContentApi(
      sessionContentFetcher({
        origin: this.deps.origin,
        userId,
        isCurrent: () => this.isOpen(record),
        token: () => this.deps.auth.token(userId),
        fetch: this.deps.contentFetch,
      }),
    );
    return {
      signIn: () => this.openSignIn(),
      signInLabel: SIGN_IN_LABEL,
      reauthenticate: () => this.openBrowser(true),
      getAuthToken: () => this.deps.auth.token(userId),
      apiOrigin: this.deps.origin,
      command,
      create: async (input) => {
        const task = await services().tasks.create(input);
        this.afterChange();
        return task;
      },
      patch: async (id, patch) => {
        const task = await services().tasks.patch(id, patch);
        this.afterChange();
        return task;
      },
      complete: (taskId, confirmedIds) => command({ type: 'task.complete', taskId, confirmedIds }),
      delete: (taskId, confirmedIds) => command({ type: 'task.delete', taskId, confirmedIds }),
      createRoutine: (routine) => command({ type: 'routine.create', id: newId(), routine }),
      patchRoutine: (id, patch) => command({ type: 'routine.patch', id, patch }),
      pauseRoutine: (id) => command({ type: 'routine.pause', id }),
      resumeRoutine: (id) => command({ type: 'routine.resume', id }),
      deleteRoutine: (id) => command({ type: 'routine.delete', id }),
      newId,
      sync: async () => {
        await this.refreshView().catch(ignore);
        await this.requestSync(true);
      },
      cancelOperation: async (operationId, reviewVersion) => {
        const { repository } = services();
        try {
          await repository.cancelOperation(operationId, reviewVersion);
        } finally {
          await this.refreshView().catch(ignore);
        }
      },
      retryOperation: async (operationId, reviewVersion) => {
        const { repository } = services();
        try {
          await repository.retryOperation(operationId, newId(), this.nowIso(), reviewVersion);
        } finally {
          await this.refreshView().catch(ignore);
        }
        await this.requestSync(true);
      },
      loadWeek: async (start) =>
        WeekPreviews.parse(
          await services().transport(
            `workspace/week?start=${encodeURIComponent(start)}`,
            undefined,
            'GET',
          ),
        ),
      savePreferences: async (value) => {
        const valid = UiPreferences.parse(value);
        await this.gated(record, () => control.set(`ui-preferences:${userId}`, valid));
        this.preferences = valid;
        await this.refreshView();
      },
      saveAppearance: async (color) => {
        const { appearance } = services();
        await appearance.save(color);
        await this.refreshView();
        appearance
          .synchronize(true)
          .then(() => this.refreshView(), ignore)
          .catch(ignore);
      },
      retryAppearance: async () => {
        const { appearance } = services();
        await appearance.synchronize(true);
        await this.refreshView();
      },
      saveTimezone: async (zone) => {
        const { timezone } = services();
        await timezone.save(zone);
        await this.refreshView();
        this.requestSync(true).catch(ignore);
      },
      content: {
        ...contentApi,
        drafts: {
          load: (key) => draft({ key }, drafts.get),
          save: (key, value, baseRevision, expected) =>
            draft({ key, value, baseRevision, expected, updatedAt: this.nowIso() }, drafts.change),
          remove: (key, expected) =>
            draft(
              { key, expected, value: null, baseRevision: null, updatedAt: this.nowIso() },
              drafts.change,
            ),
        },
      },
      panelLayout: slot('entity-panel-width-v1'),
      assistantPanelLayout: slot('assistant-panel-width-v1'),
      sidebarLayout: accountSlot(`sidebar-layout-v1:${userId}`),
      productTour: accountSlot(`product-tour-v1:${userId}`, (value) =>
        ProductTourState.parse(value),
      ) as WorkspaceController['productTour'],
      openNativeNotification: (id) => this.openNativeNotification(record, id),
      deleteNativeNotifications: async (ids) => {
        const remaining = (await this.gated(record, () =>
          notifications.delete(userId, ids),
        )) as NativeNotification[];
        this.checkAccount(record);
        if (remaining.some((entry) => ids.includes(entry.id))) fail('NOTIFICATION_DELETE_FAILED');
        this.refreshGate.invalidate();
        if (this.loaded && this.view.workspace.kind === 'ready') {
          if (this.view.workspace.email === record.email) {
            this.loaded = { ...this.loaded, inbox: remaining };
            this.publishReady();
          }
        }
      },
      testNotifications: async () => {
        if (!(await notifications.allowed())) {
          throw new Error('Notifications not permitted. Enable them first.');
        }
        await notifications.test(userId);
        await this.refreshView();
      },
      signOut: async () => {
        await this.finishSignOut(record);
        if (this.unmounted) return;
        this.update({ controller: this.signedOutController, workspace: { kind: 'signed-out' } });
      },
    };
  }

  private async openNativeNotification(record: AccountRecord, id: string): Promise<void> {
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

  private publishReady(): void {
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
      notes: projection.notes ?? [],
      noteGroups: projection.noteGroups ?? [],
      documents: projection.documents ?? [],
      documentGroups: projection.documentGroups ?? [],
      reminderEntries: projection.reminderEntries ?? [],
      reminderGroups: projection.reminderGroups ?? [],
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
      syncStatus: open.schedule.status,
      notificationStatus: this.notificationStatus,
    };
    this.update({ workspace });
  }

  async refreshView(): Promise<void> {
    const open = this.services;
    if (!open || this.unmounted || this.signingOut) return;
    const { repository, account } = open;
    await this.refreshGate.refresh(
      () =>
        Promise.all([
          repository.snapshot(),
          repository.pendingCount(),
          repository.failures(),
          repository.deliveryIssues(),
          this.deps.notifications.list(account.userId),
        ]),
      ([projection, pending, failures, deliveryIssues, inbox]) => {
        if (this.services !== open || this.unmounted || this.signingOut) return;
        this.loaded = {
          projection,
          pending,
          failures,
          deliveryIssues,
          inbox: (Array.isArray(inbox) ? inbox : []) as NativeNotification[],
        };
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
        this.notificationStatus = NOTIFICATIONS_BLOCKED;
        return;
      }
      this.notificationStatus = NOTIFICATIONS_ALLOWED;
      const outcome = await repository.deliverReminders(
        this.nowIso(),
        (count, taskIds, reminderEntryIds, occurrences) =>
          notifications.submit(account.userId, count, taskIds, reminderEntryIds, occurrences),
        () => !this.unmounted && !this.signingOut && this.services?.repository === repository,
      );
      if (outcome === 'failed') this.notificationStatus = NOTIFICATIONS_FAILED;
      else if (outcome === 'submitted') this.notificationStatus = NOTIFICATIONS_SUBMITTED;
    } catch {
      this.notificationStatus = NOTIFICATIONS_UNAVAILABLE;
    } finally {
      this.delivering = false;
      this.refreshView().catch(ignore);
    }
  }

  backgroundTick(): void {
    const userId = this.services?.account.userId ?? null;
    this.deps.notifications.refreshBadge(userId).catch(ignore);
    this.refreshView().catch(ignore);
    this.requestSync().catch(ignore);
    this.deliverDueReminders().catch(ignore);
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
    this.update({ signOutNotice: confirmed ? '' : REVOCATION_UNCONFIRMED });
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
    } catch {
      this.patchSignIn({ error: CALLBACK_FAILED, dialogOpen: true });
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
      this.update({ settingsNotice: TEST_SENT });
    } catch {
      this.update({ settingsNotice: TEST_FAILED });
    }
  }

  async openNotificationSettings(): Promise<void> {
    try {
      await this.deps.notifications.openSettings();
    } catch {
      this.update({ settingsNotice: SETTINGS_FALLBACK });
    }
  }
}
