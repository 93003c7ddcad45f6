// The dashboard's widget layout: which widgets show, how wide, in what order, and how it is kept
// in the web view's local storage between runs.

export type WidgetKey =
  'metrics' | 'agenda' | 'routines' | 'starred' | 'lists' | 'notes' | 'reminders';

export interface WidgetEntry {
  key: WidgetKey;
  title: string;
  visible: boolean;
  colSpan: 1 | 2;
}

export const LAYOUT_STORAGE_KEY = 'talvor_dashboard_widgets_v2';

export const DEFAULT_LAYOUT: readonly WidgetEntry[] = [
  { key: 'metrics', title: 'At a glance', visible: true, colSpan: 2 },
  { key: 'agenda', title: 'Upcoming Tasks', visible: true, colSpan: 1 },
  { key: 'routines', title: 'Upcoming Routines', visible: true, colSpan: 1 },
  { key: 'starred', title: 'Starred & High Priority', visible: true, colSpan: 1 },
  { key: 'lists', title: 'My Task Lists', visible: true, colSpan: 1 },
  { key: 'notes', title: 'Recent notes', visible: true, colSpan: 1 },
  { key: 'reminders', title: 'Upcoming reminders', visible: true, colSpan: 1 },
];

/** The widgets the desktop draws in its grid (the routines widget is not part of it). */
export const GRID_KEYS: ReadonlySet<WidgetKey> = new Set([
  'agenda',
  'starred',
  'lists',
  'notes',
  'reminders',
]);

/** What the gallery offers: the grid's widgets and the metrics row. */
export const isShownOnDesktop = (key: WidgetKey) => key === 'metrics' || GRID_KEYS.has(key);

const defaultOf = (key: unknown) => DEFAULT_LAYOUT.find((entry) => entry.key === key);

export function defaultLayout(): WidgetEntry[] {
  return DEFAULT_LAYOUT.map((entry) => ({ ...entry }));
}

/** Reads a stored layout; anything unusable gives the defaults. */
export function parseLayout(raw: string | null): WidgetEntry[] {
  let value: unknown;
  try {
    value = raw === null ? null : JSON.parse(raw);
  } catch {
    return defaultLayout();
  }
  if (!Array.isArray(value) || value.length === 0) return defaultLayout();
  const layout: WidgetEntry[] = [];
  const seen = new Set<WidgetKey>();
  for (const item of value as unknown[]) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) continue;
    const record = item as Record<string, unknown>;
    const base = defaultOf(record.key);
    if (!base || seen.has(base.key)) continue;
    seen.add(base.key);
    layout.push({
      ...base,
      visible: typeof record.visible === 'boolean' ? record.visible : base.visible,
      colSpan: record.colSpan === 1 || record.colSpan === 2 ? record.colSpan : base.colSpan,
    });
  }
  for (const entry of DEFAULT_LAYOUT) if (!seen.has(entry.key)) layout.push({ ...entry });
  return layout;
}

export function readLayout(
  storage: Pick<Storage, 'getItem'> | null = safeStorage(),
): WidgetEntry[] {
  try {
    return parseLayout(storage?.getItem(LAYOUT_STORAGE_KEY) ?? null);
  } catch {
    return defaultLayout();
  }
}

/** Keeps the layout; a blocked or full storage only loses it for the next run. */
export function writeLayout(
  layout: readonly WidgetEntry[],
  storage: Pick<Storage, 'setItem'> | null = safeStorage(),
): void {
  try {
    storage?.setItem(LAYOUT_STORAGE_KEY, JSON.stringify(layout));
  } catch {
    // The layout still applies to this session.
  }
}

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function toggleVisible(layout: readonly WidgetEntry[], key: WidgetKey): WidgetEntry[] {
  return layout.map((entry) => (entry.key === key ? { ...entry, visible: !entry.visible } : entry));
}

export function toggleWidth(layout: readonly WidgetEntry[], key: WidgetKey): WidgetEntry[] {
  return layout.map((entry) =>
    entry.key === key ? { ...entry, colSpan: entry.colSpan === 1 ? 2 : 1 } : entry,
  );
}

/** The grid's widgets in layout order. */
export const gridEntries = (layout: readonly WidgetEntry[]) =>
  layout.filter((entry) => entry.visible && GRID_KEYS.has(entry.key));

/**
 * Swaps a widget with its neighbour among the widgets the grid shows, so the move is always one
 * the user can see; hidden entries and the metrics row keep their places.
 */
export function moveWidget(
  layout: readonly WidgetEntry[],
  key: WidgetKey,
  step: -1 | 1,
): WidgetEntry[] {
  const shown = gridEntries(layout).map((entry) => entry.key);
  const from = shown.indexOf(key);
  const to = from + step;
  if (from < 0 || to < 0 || to >= shown.length) return [...layout];
  const a = layout.findIndex((entry) => entry.key === key);
  const b = layout.findIndex((entry) => entry.key === shown[to]);
  const next = [...layout];
  [next[a], next[b]] = [next[b]!, next[a]!];
  return next;
}

/** Puts the given keys, in the given order, into the places those keys held; others stay. */
export function reorderLayout(
  layout: readonly WidgetEntry[],
  keys: readonly string[],
): WidgetEntry[] {
  const wanted = keys.filter((key, index) => keys.indexOf(key) === index);
  const moving = new Set(wanted);
  const byKey = new Map(layout.map((entry) => [entry.key as string, entry]));
  const queue = wanted.map((key) => byKey.get(key)).filter((entry) => entry !== undefined);
  if (queue.length !== wanted.length) return [...layout];
  let next = 0;
  return layout.map((entry) => (moving.has(entry.key) ? queue[next++]! : entry));
}
