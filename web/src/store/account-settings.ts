// Account settings synced with the web service (timezone, accent colour) and the two gates of
// an open session: serialized control writes and refreshes that drop stale results.

import {
  AccentColor,
  AppearanceAnswer,
  AppearanceRecord,
  IanaTimeZoneName,
  TimezonePending,
  TimezoneSetting,
} from '../model';
import { errorCode } from './bridge';
import type { LocalRepository } from './repository';
import { PromiseChain } from './vault';

export const TIMEZONE_PENDING_TEXT = 'Saved locally; timezone waiting to sync.';
export const TIMEZONE_SAVED_TEXT = 'Daily reminders use this timezone.';
export const TIMEZONE_CONFLICT_TEXT =
  'Timezone changed on another device. Save again to use your choice.';
export const TIMEZONE_WAITING_TEXT = 'Timezone saved locally; server change waiting to sync.';

export interface TimezonePorts {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
  request(method: string, body?: unknown): Promise<unknown>;
  rebase(timezone: string): Promise<unknown>;
  nextId(): string;
  browserZone(): string;
  now(): number;
  changed(timezone: string | null, status: string): void;
}

const validOrNull =
  <T>(schema: { safeParse(value: unknown): { success: boolean; data?: T } }) =>
  (value: unknown): T | null => {
    const result = schema.safeParse(value);
    return result.success ? (result.data as T) : null;
  };
const asSetting = validOrNull<TimezoneSetting>(TimezoneSetting);
const asPending = validOrNull<TimezonePending>(TimezonePending);

export class TimezoneSync {
  accepted: TimezoneSetting = { timezone: null, version: 0 };
  pending: TimezonePending | null = null;
  retryAt = 0;
  active = false;
  readonly key: string;
  readonly pendingKey: string;

  constructor(
    readonly userId: string,
    private readonly ports: TimezonePorts,
  ) {
    this.key = `timezone:${userId}`;
    this.pendingKey = `timezone-pending:${userId}`;
  }

  private current(): string | null {
    return this.pending?.timezone ?? this.accepted.timezone;
  }

  private publish(): void {
    this.ports.changed(this.current(), this.pending ? TIMEZONE_PENDING_TEXT : TIMEZONE_SAVED_TEXT);
  }

  async initialize(): Promise<void> {
    this.accepted = asSetting(await this.ports.get(this.key)) ?? { timezone: null, version: 0 };
    this.pending = asPending(await this.ports.get(this.pendingKey));
    const zone = this.current();
    if (zone !== null) await this.ports.rebase(zone);
    this.publish();
  }

  async save(timezone: string): Promise<void> {
    const zone = IanaTimeZoneName.parse(timezone);
    const remote = asSetting(await this.ports.get(`${this.key}:remote`));
    this.pending = {
      timezone: zone,
      version: (remote ?? this.accepted).version,
      operationId: this.ports.nextId(),
    };
    await this.ports.set(this.pendingKey, this.pending);
    this.retryAt = 0;
    await this.ports.rebase(zone);
    this.ports.changed(zone, TIMEZONE_PENDING_TEXT);
  }

  async synchronize(): Promise<void> {
    if (this.active || this.ports.now() < this.retryAt) return;
    this.active = true;
    this.retryAt = this.ports.now() + 300_000;
    try {
      try {
        await this.exchange();
      } catch (error) {
        if (errorCode(error) !== 'SETTINGS_CONFLICT' || !(await this.rebaseOnLostRecord())) {
          throw error;
        }
        await this.exchange();
      }
    } catch (error) {
      this.retryAt = this.ports.now() + 60_000;
      // Without a change of this PC's waiting, the timezone in use is simply the accepted one.
      let text = this.pending ? TIMEZONE_WAITING_TEXT : TIMEZONE_SAVED_TEXT;
      if (errorCode(error) === 'SETTINGS_CONFLICT') text = TIMEZONE_CONFLICT_TEXT;
      this.ports.changed(this.current(), text);
    } finally {
      this.active = false;
    }
  }

  /** One request to the service: sends the pending change, or reads the service's record. */
  private async exchange(): Promise<void> {
    const sent = this.pending;
    const used = this.accepted.timezone;
    const answer = TimezoneSetting.parse(
      await this.ports.request(sent ? 'POST' : 'GET', sent ?? undefined),
    );
    await this.ports.set(this.key, answer);
    await this.ports.set(`${this.key}:remote`, answer);
    this.accepted = answer;
    if (this.pending && sent && this.pending.operationId === sent.operationId) {
      this.pending = null;
      await this.ports.set(this.pendingKey, null);
    } else if (this.pending) {
      this.pending = { ...this.pending, version: answer.version };
      await this.ports.set(this.pendingKey, this.pending);
      this.retryAt = 0;
    }
    if (answer.timezone === null && !this.pending) {
      // Nobody can clear a timezone, so a service without one never had it or has lost it: the
      // zone this PC was using is the account's choice, and the system's only stands in for none.
      this.active = false;
      await this.save(used ?? this.ports.browserZone());
      return;
    }
    const zone = this.current();
    if (zone !== null) await this.ports.rebase(zone);
    this.publish();
  }

  /**
   * After a conflict: whether the service's record (stored by the transport) shows that it lost
   * the history the pending change was based on rather than took another device's change. A
   * record older than the one this PC based on, or none at all, has no choice of anyone else in
   * it; the pending change is then based on that record and may be sent again.
   */
  private async rebaseOnLostRecord(): Promise<boolean> {
    const remote = asSetting(await this.ports.get(`${this.key}:remote`));
    const pending = this.pending;
    if (!remote || !pending || (remote.timezone !== null && remote.version >= pending.version)) {
      return false;
    }
    this.pending = { ...pending, version: remote.version };
    await this.ports.set(this.pendingKey, this.pending);
    return true;
  }
}

export type AppearanceStatus = 'pending' | 'saved' | 'unavailable';

export interface AppearancePorts {
  read(): Promise<unknown>;
  write(value: AppearanceRecord): Promise<unknown>;
  request(method: string, body?: unknown): Promise<unknown>;
  now(): number;
  changed(colour: AccentColor, status: AppearanceStatus): void;
}

export class AppearanceSync {
  value: AppearanceRecord = { version: 1, primaryColor: 'indigo', pending: false };
  revision = 0;
  readonly writes = new PromiseChain();
  active = false;
  retryAt = 0;
  /**
   * The record as read or last written with success. Every background sync answers the colour
   * already kept, and the record then stays as it is rather than being written again.
   */
  private stored: AppearanceRecord | null = null;

  constructor(private readonly ports: AppearancePorts) {}

  async initialize(): Promise<void> {
    const stored = AppearanceRecord.safeParse(await this.ports.read());
    if (stored.success) this.value = this.stored = stored.data;
    this.ports.changed(this.value.primaryColor, this.value.pending ? 'pending' : 'saved');
  }

  save(colour: string): Promise<void> {
    const primaryColor = AccentColor.parse(colour);
    const value: AppearanceRecord = { version: 1, primaryColor, pending: true };
    return this.writes.run(async () => {
      this.value = value;
      await this.store(value);
      this.revision += 1;
      this.retryAt = 0;
      this.ports.changed(primaryColor, 'pending');
    });
  }

  async synchronize(force = false): Promise<void> {
    if (this.active || (!force && this.ports.now() < this.retryAt)) return;
    this.active = true;
    try {
      await this.writes.idle();
      const sent = this.value;
      const revision = this.revision;
      const answer = AppearanceAnswer.parse(
        sent.pending
          ? await this.ports.request('POST', { primaryColor: sent.primaryColor })
          : await this.ports.request('GET'),
      );
      // A colour saved while the request was out wins over the service's answer.
      await this.writes.run(async () => {
        if (this.revision !== revision) return;
        this.value = { version: 1, primaryColor: answer.primaryColor, pending: false };
        const kept = this.stored;
        if (!kept || kept.pending || kept.primaryColor !== answer.primaryColor) {
          await this.store(this.value);
        }
        this.ports.changed(answer.primaryColor, 'saved');
      });
      this.retryAt = this.ports.now() + 10_000;
    } catch {
      this.retryAt = this.ports.now() + 10_000;
      this.ports.changed(this.value.primaryColor, 'unavailable');
    } finally {
      this.active = false;
    }
  }

  private async store(value: AppearanceRecord): Promise<void> {
    // A write that fails leaves the record unknown: the next answer writes it again.
    this.stored = null;
    await this.ports.write(value);
    this.stored = value;
  }
}

/** Serializes an open session's control writes and refuses them once the session is gone. */
export class AccountGate {
  private readonly chain = new PromiseChain();

  constructor(private readonly active: () => boolean) {}

  run<T>(work: () => Promise<T> | T): Promise<T> {
    return this.chain.run(async () => {
      if (!this.active()) throw new Error('AUTH_REQUIRED');
      const result = await work();
      if (!this.active()) throw new Error('AUTH_REQUIRED');
      return result;
    });
  }

  drain(): Promise<void> {
    return this.chain.idle();
  }
}

/** Applies a refresh's result only when no later refresh or invalidation happened meanwhile. */
export class RefreshGate {
  private latest = 0;

  async refresh<T>(load: () => Promise<T>, apply: (value: T) => void): Promise<void> {
    const ticket = ++this.latest;
    const value = await load();
    if (ticket === this.latest) apply(value);
  }

  invalidate(): void {
    this.latest += 1;
  }
}

export interface RebaseContext {
  isCurrent(): boolean;
  nextId(): string;
  now(): string;
}

/** Re-times every daily list reminder of the account to the timezone it now uses. */
export async function rebaseListReminders(
  repository: LocalRepository,
  timezone: string,
  context: RebaseContext,
): Promise<void> {
  if (!context.isCurrent()) throw new Error('AUTH_REQUIRED');
  const projection = await repository.snapshot();
  for (const reminder of projection.reminders) {
    if (
      reminder.triggerKind !== 'list_daily' ||
      reminder.userId !== repository.userId ||
      reminder.deletedAt !== null ||
      reminder.timezone === timezone
    ) {
      continue;
    }
    if (!context.isCurrent()) throw new Error('AUTH_REQUIRED');
    await repository.commit(
      {
        operationId: context.nextId(),
        deviceId: repository.deviceId,
        command: {
          type: 'list.reminder.set',
          id: reminder.id,
          listId: reminder.listId ?? null,
          enabled: true,
          dailyTime: reminder.dailyTime,
          timezone,
        },
      },
      context.now(),
    );
  }
}
