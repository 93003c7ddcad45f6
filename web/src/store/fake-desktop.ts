// A stand-in for the desktop side in tests and benchmarks: document store with compare-and-set,
// control records, vault and events, all kept as JSON text.

import type { DesktopHost } from './bridge';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export class FakeDesktop implements DesktopHost {
  readonly documents = new Map<string, { generation: number; body: string }>();
  readonly controls = new Map<string, string>();
  readonly secrets = new Map<string, string>();
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  readonly handlers = new Map<string, CommandHandler>();
  private readonly listeners = new Map<string, Set<(message: { payload: unknown }) => void>>();
  /** Commands to refuse once, with the given code, before anything else happens. */
  readonly refuseNext = new Map<string, string>();

  async invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
    const refusal = this.refuseNext.get(command);
    if (refusal !== undefined) {
      this.refuseNext.delete(command);
      throw refusal;
    }
    const custom = this.handlers.get(command);
    if (custom) return JSON.parse(JSON.stringify((await custom(args)) ?? null));
    switch (command) {
      case 'local_read': {
        const stored = this.documents.get(String(args.account));
        return stored ? JSON.parse(stored.body) : null;
      }
      case 'local_generation':
        return this.documents.get(String(args.account))?.generation ?? null;
      case 'local_write':
        return this.write(String(args.account), args.document, args.expected);
      case 'local_erase':
        this.erase(String(args.account));
        return null;
      case 'control_get': {
        const stored = this.controls.get(String(args.key));
        return stored === undefined ? null : JSON.parse(stored);
      }
      case 'control_set':
        this.controls.set(String(args.key), JSON.stringify(args.value ?? null));
        return null;
      case 'vault_get':
        return this.secrets.get(String(args.key)) ?? null;
      case 'vault_set':
        if (typeof args.value === 'string') this.secrets.set(String(args.key), args.value);
        else this.secrets.delete(String(args.key));
        return null;
      default:
        throw `Command ${command} not found`;
    }
  }

  /** The document and the account's control records that the desktop erases with it. */
  private erase(account: string): void {
    this.documents.delete(account);
    const prefixes = [`note-draft:${account}:`, `timezone:${account}:`];
    const keys = [
      'ui-preferences',
      'timezone',
      'timezone-pending',
      'notification-inbox',
      'notification-shown',
      'sync-refused',
      'assistant-forms-v1',
    ];
    for (const key of [...this.controls.keys()]) {
      if (
        prefixes.some((prefix) => key.startsWith(prefix)) ||
        keys.some((name) => key === `${name}:${account}`)
      ) {
        this.controls.delete(key);
      }
    }
  }

  private write(account: string, document: unknown, expected: unknown): null {
    const body = document as { userId?: unknown; version?: unknown; generation?: unknown };
    if (
      body === null ||
      typeof body !== 'object' ||
      body.userId !== account ||
      !Number.isInteger(body.version) ||
      (body.version as number) < 1 ||
      (body.version as number) > 11 ||
      typeof expected !== 'number' ||
      body.generation !== expected + 1
    ) {
      throw 'VALIDATION_FAILED';
    }
    const stored = this.documents.get(account)?.generation ?? 0;
    if (stored !== expected) throw 'STORAGE_BUSY';
    this.documents.set(account, {
      generation: body.generation as number,
      body: JSON.stringify(body),
    });
    return null;
  }

  async listen(
    event: string,
    handler: (message: { payload: unknown }) => void,
  ): Promise<() => void> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set.delete(handler);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  stored<T = Record<string, unknown>>(account: string): T | null {
    const found = this.documents.get(account);
    return found ? (JSON.parse(found.body) as T) : null;
  }

  commands(name: string) {
    return this.calls.filter((call) => call.command === name);
  }

  /** Installs this fake as window.__TALVOR__; answers the function that removes it. */
  install(): () => void {
    const scope = globalThis as unknown as { window?: Record<string, unknown> };
    const hadWindow = scope.window !== undefined;
    if (!hadWindow) scope.window = {};
    const previous = scope.window!.__TALVOR__;
    scope.window!.__TALVOR__ = this;
    return () => {
      if (hadWindow) scope.window!.__TALVOR__ = previous;
      else delete scope.window;
    };
  }
}
