// The interface's only way to the desktop side: the two bridge primitives over
// window.__TALVOR__ and one thin wrapper per desktop command family.

import { v7 as uuidv7 } from 'uuid';
import { PLATFORM } from '../model/platform';

/** What the desktop runtime puts on the window. */
export interface DesktopHost {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(
    event: string,
    handler: (message: { event?: string; payload: unknown }) => void,
  ): Promise<() => void>;
}

function host(): DesktopHost {
  const found = (globalThis as { window?: { __TALVOR__?: DesktopHost } }).window?.__TALVOR__;
  if (!found) throw new Error('DESKTOP_UNAVAILABLE');
  return found;
}

/** The desktop runtime itself, for state that belongs to one desktop. */
export function desktopHost(): DesktopHost {
  return host();
}

/** Runs a desktop command; a refusal rejects with the bare code text, as the desktop sent it. */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}) {
  return host().invoke(command, args) as Promise<T>;
}

/** Listens to a desktop event; the handler receives the event's payload. */
export function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  return host().listen(event, (message) => handler(message.payload));
}

/** The code of a failure: the message of an error object, or the bare text the desktop sent. */
export function errorCode(error: unknown): string | null {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return null;
}

export const control = {
  get: <T = unknown>(key: string) => invoke<T | null>('control_get', { key }),
  set: (key: string, value: unknown) => invoke<null>('control_set', { key, value }),
};

export const vault = {
  get: (key: string) => invoke<string | null>('vault_get', { key }),
  set: (key: string, value: string | null) => invoke<null>('vault_set', { key, value }),
};

export const drafts = {
  get: (args: Record<string, unknown>) => invoke('draft_get', args),
  change: (args: Record<string, unknown>) => invoke('draft_change', args),
};

/** The desktop's answer to a web service request. */
export interface ApiResponse {
  status: number;
  body: string;
  content_type: string;
}

/** The desktop's answer to a sign-in request: the body already parsed. */
export interface AuthResponse {
  status: number;
  body: unknown;
  loopback: boolean;
}

export const auth = {
  request: (path: string, method: string, token: string | null, body: unknown) =>
    invoke<AuthResponse>('auth_request', { path, method, token, body: body ?? null }),
  callbackBegin: (state: string) => invoke<string>('auth_callback_begin', { state }),
  callbackCancel: () => invoke<null>('auth_callback_cancel'),
};

export const api = {
  request: (path: string, method: string, headers: Record<string, string>, body: string | null) =>
    invoke<ApiResponse>('api_request', { path, method, headers, body }),
};

export const BLOCKED_NOTIFICATIONS = `${PLATFORM.name} blocks notifications for Talvor. Enable them in ${PLATFORM.name} notification settings, then retry.`;

export interface ReminderOccurrence {
  reminderEntryId: string;
  dueDate: string;
}

export const notifications = {
  list: (account: string) => invoke<unknown[]>('notification_list', { account }),
  read: (account: string, ids: string[]) => invoke<null>('notification_read', { account, ids }),
  delete: (account: string, ids: string[]) =>
    invoke<unknown[]>('notification_delete', { account, ids }),
  refreshBadge: (account: string | null) => invoke<null>('notification_refresh_badge', { account }),
  clear: (account: string) => invoke<null>('notification_clear', { account }),
  allowed: () => invoke<boolean>('notification_allowed'),
  /** Whether a click on a notification brings Talvor back (the desktop's notifications take actions). */
  actionsAvailable: () => invoke<boolean>('notification_actions_available'),
  openSettings: () => invoke<null>('notification_open_settings'),
  async request(): Promise<void> {
    if (!(await invoke<boolean>('notification_allowed'))) throw new Error(BLOCKED_NOTIFICATIONS);
  },
  submit: (
    account: string,
    count: number,
    taskIds: string[],
    reminderEntryIds: string[] = [],
    reminderOccurrences: ReminderOccurrence[] = [],
  ) =>
    invoke<null>('notify_summary', {
      account,
      count,
      taskIds,
      reminderEntryIds,
      reminderOccurrences,
      id: uuidv7(),
    }),
  test: (account: string) => invoke<null>('notify_test', { account, id: uuidv7() }),
};

export const website = { open: () => invoke<null>('desktop_open_website') };

export const updates = {
  status: () => invoke('desktop_update_status'),
  check: () => invoke('desktop_update_check'),
  download: () => invoke('desktop_update_download'),
  install: () => invoke('desktop_update_install'),
  automatic: (enabled: boolean) => invoke('desktop_update_automatic', { enabled }),
};

export const menu = {
  run: (command: string) => invoke<null>('desktop_run_command', { command }),
};

export const autostart = {
  isEnabled: () => invoke<boolean>('plugin:autostart|is_enabled'),
  enable: () => invoke<null>('plugin:autostart|enable'),
  disable: () => invoke<null>('plugin:autostart|disable'),
};

export const opener = {
  openUrl: (url: string) => invoke<null>('plugin:opener|open_url', { url }),
};

export const appVersion = () => invoke<string>('plugin:app|version');

/**
 * Why this page was loaded again, asked once at start: the desktop answers it to the first ask
 * after its page process ended (null otherwise, and ever after).
 */
export const takePageRestart = () => invoke<unknown>('plugin:webview|take_restart');

/**
 * The program is about to end (a signal, the session ending or Quit): the handler gets
 * {reason: "signal" | "session" | "quit"}. The program waits until the page answers with
 * `exitReady`, at most a few seconds.
 */
export const onExitRequested = (handler: (payload: unknown) => void) =>
  listen('talvor://exit-requested', handler);

/** Tells the program that this page has written what it had to and it may end now. */
export const exitReady = () => invoke<null>('plugin:webview|exit_ready');
