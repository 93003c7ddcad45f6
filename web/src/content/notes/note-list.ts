// Which notes or documents the screen shows, in which order, and the filter rules around them.
import type { DocumentEntity, NoteEntity } from '../../model';

export type ContentItem = NoteEntity | DocumentEntity;
export type ContentEntity = 'note' | 'document';
export type ContentSort = 'updated' | 'created' | 'title';
/** "all", "none" (items without a category) or a category id. */
export type CategoryFilter = string;

export interface ListFilters {
  search: string;
  category: CategoryFilter;
  tagIds: readonly string[];
  starredOnly: boolean;
}

export const NO_FILTERS: ListFilters = {
  search: '',
  category: 'all',
  tagIds: [],
  starredOnly: false,
};

export function hasOriginalFile(item: ContentItem): boolean {
  return 'fileId' in item && typeof item.fileId === 'string';
}

/** The live items that pass the filters, sorted; ties fall back to the id. */
export function visibleItems<T extends ContentItem>(
  items: readonly T[],
  filters: ListFilters,
  sort: ContentSort,
  locale: string,
): T[] {
  const query = filters.search.trim().toLocaleLowerCase(locale);
  const kept = items.filter((item) => {
    if (item.deletedAt !== null) return false;
    if (filters.category !== 'all' && filters.category !== (item.groupId ?? 'none')) return false;
    if (!filters.tagIds.every((id) => item.tagIds.includes(id))) return false;
    if (filters.starredOnly && !item.starred) return false;
    if (query === '') return true;
    return `${item.title}\n${item.content}`.toLocaleLowerCase(locale).includes(query);
  });
  const byId = (a: T, b: T) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  const newerFirst = (a: string, b: string) => (a < b ? 1 : a > b ? -1 : 0);
  const compare =
    sort === 'title'
      ? (a: T, b: T) => a.title.localeCompare(b.title, locale) || byId(a, b)
      : sort === 'created'
        ? (a: T, b: T) => newerFirst(a.createdAt, b.createdAt) || byId(a, b)
        : (a: T, b: T) => newerFirst(a.updatedAt, b.updatedAt) || byId(a, b);
  return kept.sort(compare);
}

interface Live {
  id: string;
  deletedAt: string | null;
}

/**
 * The filters with a deleted (or unknown) category returned to "all" and deleted tags dropped;
 * the same object when nothing changed.
 */
export function settleFilters(
  filters: ListFilters,
  groups: readonly Live[],
  tags: readonly Live[],
): ListFilters {
  let next = filters;
  const category = filters.category;
  if (category !== 'all' && category !== 'none') {
    const group = groups.find((candidate) => candidate.id === category);
    if (!group || group.deletedAt !== null) next = { ...next, category: 'all' };
  }
  const liveTags = new Set(tags.filter((tag) => tag.deletedAt === null).map((tag) => tag.id));
  const keptTags = filters.tagIds.filter((id) => liveTags.has(id));
  if (keptTags.length !== filters.tagIds.length) next = { ...next, tagIds: keptTags };
  return next;
}

/** The filter bar's badge: the category, each chosen tag, and a sort other than the default. */
export function activeFilterCount(filters: ListFilters, sort: ContentSort): number {
  return (
    (filters.category === 'all' ? 0 : 1) + filters.tagIds.length + (sort === 'updated' ? 0 : 1)
  );
}
