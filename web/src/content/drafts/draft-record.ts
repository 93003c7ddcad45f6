// What an editor's draft record holds: the newest values on top and, under `earlier`, the older
// drafts not answered yet (newest first), so that text typed while an older draft is offered is
// kept without writing over it. Each draft comes back as an offer of its own, in that order.

export interface StoredDraft<V> {
  key: string;
  revision: number;
  baseRevision: number | null;
  updatedAt: string;
  value: V;
}

/** An older draft as the record keeps it. */
interface KeptDraft {
  value: object;
  baseRevision: number | null;
  updatedAt: string;
}

const isObject = (value: unknown): value is object => typeof value === 'object' && value !== null;

function withoutEarlier<V>(value: object): V {
  if (!('earlier' in value)) return value as V;
  const rest: Record<string, unknown> = { ...value };
  delete rest.earlier;
  return rest as V;
}

function keptDraft(entry: unknown): KeptDraft | null {
  if (!isObject(entry)) return null;
  const { value, baseRevision, updatedAt } = entry as Partial<KeptDraft>;
  if (!isObject(value)) return null;
  return {
    value,
    baseRevision: typeof baseRevision === 'number' ? baseRevision : null,
    updatedAt: typeof updatedAt === 'string' ? updatedAt : '',
  };
}

/**
 * The drafts a stored record holds, newest first, or null for no record (or one of another
 * shape). Older drafts carry the record's key and revision.
 */
export function recordDrafts<V>(found: unknown): StoredDraft<V>[] | null {
  if (!isObject(found)) return null;
  const record = found as Partial<StoredDraft<unknown>>;
  if (typeof record.revision !== 'number' || !isObject(record.value)) return null;
  const { key = '', revision } = record;
  const top: StoredDraft<V> = {
    key,
    revision,
    baseRevision: record.baseRevision ?? null,
    updatedAt: record.updatedAt ?? '',
    value: withoutEarlier<V>(record.value),
  };
  const earlier = (record.value as { earlier?: unknown }).earlier;
  const older = (Array.isArray(earlier) ? earlier : [])
    .map(keptDraft)
    .filter((kept): kept is KeptDraft => kept !== null)
    .map((kept) => ({ ...kept, key, revision, value: withoutEarlier<V>(kept.value) }));
  return [top, ...older];
}

/** The value to write: `top` with the older drafts kept under it. */
export function recordValue<V extends object>(top: V, earlier: readonly StoredDraft<V>[]): V {
  if (earlier.length === 0) return withoutEarlier<V>(top);
  const kept: KeptDraft[] = earlier.map(({ value, baseRevision, updatedAt }) => ({
    value,
    baseRevision,
    updatedAt,
  }));
  return { ...withoutEarlier<V>(top), earlier: kept };
}

/** The editor's own values, offered like a stored draft when another takes their place. */
export function ownDraft<V>(
  key: string,
  value: V,
  baseRevision: number | null,
  updatedAt: string,
): StoredDraft<V> {
  return { key, revision: 0, baseRevision, updatedAt, value };
}
