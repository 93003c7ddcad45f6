// Opens an account's local services: repository, task service, sync transport and engine, the
// timezone and appearance sync and the sync schedule, each bound to the session's account checks.
import {
  AppearanceSync,
  CapabilitiesCache,
  LocalRepository,
  SyncEngine,
  SyncSchedule,
  TaskService,
  TimezoneSync,
  createSyncTransport,
  engineTransport,
  rebaseListReminders,
  refusalKey,
  type SyncTransport,
} from '../../store';
import type { AccountRecord } from './profile';
import type { WorkspaceSession } from './workspace-session';

export interface OpenServices {
  account: AccountRecord;
  repository: LocalRepository;
  tasks: TaskService;
  transport: SyncTransport;
  timezone: TimezoneSync;
  appearance: AppearanceSync;
  engine: SyncEngine;
  schedule: SyncSchedule;
}

const ignore = () => undefined;

export function openAccountServices(
  session: WorkspaceSession,
  record: AccountRecord,
): OpenServices {
  const { control, now, newId } = session.deps;
  const { userId, deviceId } = record;
  const repository = new LocalRepository(session.deps.documentPort(userId), userId, deviceId);
  const tasks = new TaskService(repository, {
    userId,
    deviceId,
    nextId: newId,
    now: () => session.nowIso(),
  });
  let schedule: SyncSchedule | null = null;
  const transport = createSyncTransport({
    userId,
    isClosing: () => session.unmounted || session.signingOut,
    isCurrent: () => session.services?.account === record,
    token: () => session.deps.auth.token(userId),
    fetch: (path, init) => session.deps.fetch(path, init),
    storeControl: (key, value) => session.gated(record, () => control.set(key, value)),
    onReachable: () => schedule?.reachable(),
    timeoutSignal: (ms) => AbortSignal.timeout(ms),
  });
  const timezone = new TimezoneSync(userId, {
    get: (key) => control.get(key),
    set: (key, value) => session.gated(record, () => control.set(key, value)),
    request: (method, body) => transport('account/settings', body, method),
    rebase: (zone) =>
      rebaseListReminders(repository, zone, {
        isCurrent: () => session.isOpen(record),
        nextId: newId,
        now: () => session.nowIso(),
      }),
    nextId: newId,
    browserZone: () => session.deps.browserZone(),
    now,
    changed: (zone, status) => {
      if (session.services?.account !== record) return;
      session.timezone = zone;
      session.timezoneStatus = status;
    },
  });
  const appearanceKey = `appearance-v1:${userId}`;
  const appearance = new AppearanceSync({
    read: () => control.get(appearanceKey),
    write: (value) => session.gated(record, () => control.set(appearanceKey, value)),
    request: (method, body) => transport('account/appearance', body, method),
    now,
    changed: (colour, status) => {
      if (session.services?.account !== record) return;
      session.primaryColor = colour;
      session.appearanceStatus = status;
    },
  });
  const capabilities = new CapabilitiesCache(
    transport,
    now,
    () => session.services?.account === record,
  );
  const engine = new SyncEngine(repository, engineTransport(transport), {
    nextId: newId,
    supported: () => capabilities.supported(),
  });
  schedule = new SyncSchedule({
    engine: () => (session.services?.account === record ? engine : null),
    isClosing: () => session.unmounted || session.signingOut,
    isOnline: () => session.deps.isOnline(),
    now,
    random: () => session.deps.random(),
    timezone,
    appearance,
    refreshProfile: () => void session.refreshProfile(),
    refreshView: () => void session.refreshView(true).catch(ignore),
    // Stored as true or null: the desktop erases the record with the account's other local data.
    storeRefusal: (refused) =>
      session.gated(record, () => control.set(refusalKey(userId), refused ? true : null)),
  });
  return {
    account: record,
    repository,
    tasks,
    transport,
    timezone,
    appearance,
    engine,
    schedule,
  };
}
