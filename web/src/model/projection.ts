// The projection: one array of entities per kind, as the screens see the workspace, with the
// accessors by kind.

import type { EntityByKind, EntityKind } from './entities';

export interface Projection {
  tasks: EntityByKind['task'][];
  lists: EntityByKind['list'][];
  tags: EntityByKind['tag'][];
  reminders: EntityByKind['reminder'][];
  routines: EntityByKind['routine'][];
  notes?: EntityByKind['note'][];
  noteGroups?: EntityByKind['noteGroup'][];
  documents?: EntityByKind['document'][];
  documentGroups?: EntityByKind['documentGroup'][];
  reminderEntries?: EntityByKind['reminderEntry'][];
  reminderGroups?: EntityByKind['reminderGroup'][];
}

export const COLLECTION_BY_KIND = {
  task: 'tasks',
  list: 'lists',
  tag: 'tags',
  reminder: 'reminders',
  routine: 'routines',
  note: 'notes',
  noteGroup: 'noteGroups',
  document: 'documents',
  documentGroup: 'documentGroups',
  reminderEntry: 'reminderEntries',
  reminderGroup: 'reminderGroups',
} as const satisfies Record<EntityKind, keyof Projection>;

/** The kind's entities for reading; a missing array reads as empty. */
export function entitiesOf<K extends EntityKind>(
  projection: Projection,
  kind: K,
): readonly EntityByKind[K][] {
  return (projection[COLLECTION_BY_KIND[kind]] as EntityByKind[K][] | undefined) ?? [];
}

/** The kind's array for writing, created empty when it is missing. */
export function collectionFor<K extends EntityKind>(
  projection: Projection,
  kind: K,
): EntityByKind[K][] {
  const key = COLLECTION_BY_KIND[kind];
  const existing = projection[key] as EntityByKind[K][] | undefined;
  if (existing) return existing;
  const created: EntityByKind[K][] = [];
  (projection as unknown as Record<string, unknown>)[key] = created;
  return created;
}
