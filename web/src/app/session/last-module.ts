// Remembers the account's last module: restored when the workspace opens, written on every
// selection, with a notice when either fails.
import { isModuleId, type ModuleId } from '../../screens/registry';
import { englishText, type SessionText } from './texts';

export interface LastModuleOptions {
  storage: { read(): Promise<unknown>; write(module: ModuleId): Promise<unknown> };
  show(module: ModuleId): void;
  notice(text: string): void;
  /** The session's texts; English when absent. */
  text?: SessionText;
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
      this.options.notice((this.options.text ?? englishText)('moduleRestoreFailed'));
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
      if (this.current(revision))
        this.options.notice((this.options.text ?? englishText)('moduleSaveFailed'));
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
