// The merge rule that decides which snapshot of an entity the canonical state keeps.

import type { EntitySnapshot } from './entities';

/**
 * Which snapshot the canonical state keeps when one arrives for an entity it holds: the newer
 * revision wins; at equal revision a reminder entry written before stars existed takes the
 * incoming star.
 */
export function mergeSnapshot(held: EntitySnapshot, incoming: EntitySnapshot): EntitySnapshot {
  if (held.entity.revision < incoming.entity.revision) return incoming;
  if (
    held.kind === 'reminderEntry' &&
    incoming.kind === 'reminderEntry' &&
    held.entity.id === incoming.entity.id &&
    held.entity.userId === incoming.entity.userId &&
    held.entity.revision === incoming.entity.revision &&
    !Object.hasOwn(held.entity, 'starred') &&
    Object.hasOwn(incoming.entity, 'starred')
  ) {
    return { kind: 'reminderEntry', entity: { ...held.entity, starred: incoming.entity.starred } };
  }
  return held;
}
