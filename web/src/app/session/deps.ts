// What a session needs from the desktop side and the page; tests pass fakes.
import type {
  AccountDocumentPort,
  ActivationSource,
  DesktopFetch,
  ReminderOccurrence,
  SignedInUser,
} from '../../store';
import type { SessionText } from './texts';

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
    /** The deep-link plug-in's addresses and the taken toast activations apart. */
    sources?(): Promise<{ started: string[]; taken: string[] }>;
    listen(callback: (addresses: string[], source?: ActivationSource) => void): Promise<() => void>;
  };
  /** The deep-link addresses this window's page acted on, kept across its reloads. */
  handledLinks?: {
    seen(address: string): Promise<boolean>;
    remember(address: string): Promise<void>;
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
  /** Looks up the session's texts in the page's language; English when absent. */
  text?: SessionText;
}
