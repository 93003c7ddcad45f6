// Keeps what did not change: a projection read again from the document is answered with the
// previous entity objects (and whole collections) wherever their content is the same, so screens
// that remember by identity redraw only what changed.
import type { Projection } from '../model';

/** Whether two JSON values (as read from the document) are equal, member by member. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every((item, index) => sameJson(item, b[index]));
  }
  if (Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.hasOwn(right, key) && sameJson(left[key], right[key]));
}

function shareCollection<T extends { id: string }>(
  previous: readonly T[] | undefined,
  next: readonly T[] | undefined,
): T[] | undefined {
  if (!previous || !next) return next as T[] | undefined;
  const held = new Map(previous.map((entity) => [entity.id, entity]));
  let unchanged = previous.length === next.length;
  const shared = next.map((entity, index) => {
    const before = held.get(entity.id);
    const kept = before !== undefined && sameJson(before, entity) ? before : entity;
    if (kept !== previous[index]) unchanged = false;
    return kept;
  });
  return unchanged ? (previous as T[]) : shared;
}

/** `next` with every entity and collection equal to the one in `previous` taken from there. */
export function shareUnchanged(
  previous: Projection | null | undefined,
  next: Projection,
): Projection {
  if (!previous) return next;
  const shared: Record<string, unknown> = { ...next };
  for (const key of Object.keys(next) as (keyof Projection)[]) {
    shared[key] = shareCollection(
      previous[key] as { id: string }[] | undefined,
      next[key] as { id: string }[] | undefined,
    );
  }
  return shared as unknown as Projection;
}
