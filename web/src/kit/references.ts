// Keeps an editor's values free of deleted tags, lists and categories, so that a save never
// refers to an entity the reducer would refuse.

export type GroupKind = 'noteGroup' | 'documentGroup' | 'reminderGroup';

interface Referenced {
  id: string;
  deletedAt: string | null;
}

export interface KnownReferences {
  tags: readonly Referenced[];
  lists: readonly Referenced[];
  noteGroups: readonly Referenced[];
  documentGroups?: readonly Referenced[];
  reminderGroups?: readonly Referenced[];
}

export interface ReferenceOptions {
  /** The kind of category the values' `groupId` names: that of the edited item. */
  groupKind?: GroupKind;
}

export interface ReferenceValues {
  tagIds?: readonly string[];
  listId?: string | null;
  groupId?: string | null;
}

function deletedIds(entities: readonly Referenced[] | undefined): Set<string> {
  const ids = new Set<string>();
  for (const entity of entities ?? []) if (entity.deletedAt !== null) ids.add(entity.id);
  return ids;
}

function groupsOf(known: KnownReferences, kind: GroupKind): readonly Referenced[] | undefined {
  if (kind === 'documentGroup') return known.documentGroups;
  if (kind === 'reminderGroup') return known.reminderGroups;
  return known.noteGroups;
}

/**
 * Drops tag ids of deleted tags and clears a `listId` or `groupId` that names a deleted list or
 * category. A `groupId` is looked up only among the categories of the item's own kind, since an
 * id never names two entities. Ids naming no known entity stay; unchanged values are answered
 * as the same object.
 */
export function dropDeletedReferences<T extends ReferenceValues>(
  values: T,
  known: KnownReferences,
  options: ReferenceOptions = {},
): T {
  let next = values;
  if (values.tagIds && values.tagIds.length > 0) {
    const gone = deletedIds(known.tags);
    const kept = values.tagIds.filter((id) => !gone.has(id));
    if (kept.length !== values.tagIds.length) next = { ...next, tagIds: kept };
  }
  if (typeof values.listId === 'string' && deletedIds(known.lists).has(values.listId)) {
    next = { ...next, listId: null };
  }
  if (typeof values.groupId === 'string') {
    const groups = groupsOf(known, options.groupKind ?? 'noteGroup');
    if (deletedIds(groups).has(values.groupId)) next = { ...next, groupId: null };
  }
  return next;
}
