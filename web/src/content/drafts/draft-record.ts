// What an editor's draft record holds: the newest values on top, with when they were typed under
// `typedAt`, and, under `earlier`, the older drafts not answered yet (newest first), so that text
// typed while an older draft is offered is kept without writing over it. Each draft comes back as
// an offer of its own, in that order.

export interface StoredDraft<V> {
  key: string;
  revision: number;
  baseRevision: number | null;
  /** When the draft was typed (an ISO time), or '' when that is not known. */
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

// The record's own `updatedAt` is the time of its last write, and a draft still offered is written
// again whenever another is answered: the top draft keeps when it was typed in its value.
const RECORD_MEMBERS = ['earlier', 'typedAt'] as const;

function withoutRecordMembers<V>(value: object): V {
  if (!RECORD_MEMBERS.some((member) => member in value)) return value as V;
  const rest: Record<string, unknown> = { ...value };
  for (const member of RECORD_MEMBERS) delete rest[member];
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
  const typedAt = (record.value as { typedAt?: unknown }).typedAt;
  const top: StoredDraft<V> = {
    key,
    revision,
    baseRevision: record.baseRevision ?? null,
    updatedAt: typeof typedAt === 'string' ? typedAt : (record.updatedAt ?? ''),
    value: withoutRecordMembers<V>(record.value),
  };
  const earlier = (record.value as { earlier?: unknown }).earlier;
  const older = (Array.isArray(earlier) ? earlier : [])
    .map(keptDraft)
    .filter((kept): kept is KeptDraft => kept !== null)
    .map((kept) => ({ ...kept, key, revision, value: withoutRecordMembers<V>(kept.value) }));
  return [top, ...older];
}

/** The value to write: `top`, typed at `typedAt`, with the older drafts kept under it. */
export function recordValue<V extends object>(
  top: V,
  typedAt: string,
  earlier: readonly StoredDraft<V>[],
): V {
  const value = { ...withoutRecordMembers<V>(top), typedAt };
  if (earlier.length === 0) return value;
  const kept: KeptDraft[] = earlier.map(({ value, baseRevision, updatedAt }) => ({
    value,
    baseRevision,
    updatedAt,
  }));
  return { ...value, earlier: kept };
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
