// The document limits, titles made from content, and the merge rule that decides which
// snapshot of an entity the canonical state keeps.

import type { EntitySnapshot } from './entities';

/** The longest document text, in UTF-16 code units. */
export const DOCUMENT_TEXT_LIMIT = 100_000;
/** The largest uploaded document file: 20 MiB. */
export const DOCUMENT_FILE_LIMIT_BYTES = 20_971_520;

const TITLE_LIMIT = 120;

/**
 * The first line with something besides white space, trimmed, cut to whole characters within
 * 120 UTF-16 code units; an empty text when there is no such line.
 */
export function titleFromContent(content: string): string {
  for (const line of content.split('\n')) {
    const trimmed = line.trim();
    if (trimmed === '') continue;
    let title = '';
    for (const character of trimmed) {
      if (title.length + character.length > TITLE_LIMIT) break;
      title += character;
    }
    return title;
  }
  return '';
}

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
