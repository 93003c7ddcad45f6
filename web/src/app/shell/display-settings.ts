// The per-account display settings the shell keeps in the UI preferences, and the queue that
// saves them: one save after another, each record built when it runs from the latest stored
// preferences, so a queued save never undoes a change another screen saved in between.
import { TASK_PRIORITIES, type UiPreferences } from '../../model';
import type { ColumnCount, TaskDisplayMode } from '../../screens/screen-props';

export type CollectionMode = 'grid' | 'list';
export type CollectionSort = 'updated' | 'created' | 'title';

export interface DisplaySettings {
  displayMode: TaskDisplayMode;
  weekColumns: ColumnCount;
  gridColumns: ColumnCount;
  notesDisplayMode: CollectionMode;
  documentsDisplayMode: CollectionMode;
  notesSort: CollectionSort;
  documentsSort: CollectionSort;
  gridCardOrder: readonly string[];
  dark: boolean;
}

/** The account's settings, with the defaults for whatever its preferences lack. */
export function readDisplaySettings(preferences: UiPreferences | undefined): DisplaySettings {
  const stored = (preferences ?? {}) as Partial<Record<string, unknown>>;
  const pick = <T>(value: unknown, fallback: T): T =>
    value === undefined ? fallback : (value as T);
  return {
    displayMode: pick<TaskDisplayMode>(
      stored.displayMode,
      stored.view === 'Calendar' ? 'calendar' : 'list',
    ),
    weekColumns: pick<ColumnCount>(stored.weekColumns, 7),
    gridColumns: pick<ColumnCount>(stored.gridColumns, 2),
    notesDisplayMode: pick<CollectionMode>(stored.notesDisplayMode, 'grid'),
    documentsDisplayMode: pick<CollectionMode>(stored.documentsDisplayMode, 'grid'),
    notesSort: pick<CollectionSort>(stored.notesSort, 'updated'),
    documentsSort: pick<CollectionSort>(stored.documentsSort, 'updated'),
    gridCardOrder: pick<readonly string[]>(stored.gridCardOrder, []),
    dark: pick<boolean>(stored.dark, false),
  };
}

/**
 * The record a save writes: the latest preferences with the shell's own fields replaced. The
 * task filters are never stored, so their members always hold the same fixed values.
 */
export function preferencesRecord(
  latest: UiPreferences | undefined,
  settings: DisplaySettings,
  currentMonth: string,
): UiPreferences {
  return {
    ...(latest ?? {}),
    version: 5,
    gridColumns: settings.gridColumns,
    weekColumns: settings.weekColumns,
    documentsDisplayMode: settings.documentsDisplayMode,
    documentsSort: settings.documentsSort,
    notesDisplayMode: settings.notesDisplayMode,
    notesSort: settings.notesSort,
    view: 'All tasks',
    displayMode: settings.displayMode,
    dark: settings.dark,
    listFilter: 'active',
    priorities: [...TASK_PRIORITIES],
    hiddenListIds: [],
    gridCardOrder: [...settings.gridCardOrder],
    sorts: {},
    listsExpanded: true,
    taskExpanded: true,
    calendarMonth: currentMonth,
  } as UiPreferences;
}

export const SAVE_FAILED_LOG = 'Background workspace display settings save failed:';

/** Runs preference saves one after another; a failed save does not stop the next. */
export class PreferenceSaveQueue {
  private chain: Promise<void> = Promise.resolve();

  constructor(
    private readonly save: (record: UiPreferences) => Promise<void>,
    private readonly build: () => UiPreferences,
    private readonly log: (message: string, error: unknown) => void = (message, error) =>
      console.error(message, error),
  ) {}

  /** Queues a save; its record is built only when its turn comes. */
  enqueue(): Promise<void> {
    const run = this.chain.then(async () => {
      try {
        await this.save(this.build());
      } catch (error) {
        this.log(SAVE_FAILED_LOG, error);
      }
    });
    this.chain = run;
    return run;
  }
}
