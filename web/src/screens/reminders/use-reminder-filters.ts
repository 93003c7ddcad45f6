// What the reminders screen shows: its filters, search, sort and layout, and the entries that
// pass them in their order.
import { useMemo, useState } from 'react';
import type { CollectionMode } from '../../kit/page-header';
import type { ReminderEntryEntity } from '../../model';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import {
  ALL_CATEGORIES,
  UNCATEGORIZED,
  sortEntries,
  visibleEntries,
  type ReminderSort,
  type StatusFilter,
} from '../../content/reminders/reminder-schedule';

export function useReminderFilters(workspace: ReadyWorkspace, now: string, locale: string) {
  const [category, setCategory] = useState<string>(ALL_CATEGORIES);
  const [search, setSearch] = useState('');
  const [starredOnly, setStarredOnly] = useState(false);
  const [status, setStatus] = useState<StatusFilter>('active');
  const [layout, setLayout] = useState<CollectionMode>('grid');
  const [sort, setSort] = useState<ReminderSort>('due');

  const liveCategories = useMemo(
    () => workspace.reminderGroups.filter((group) => group.deletedAt === null),
    [workspace.reminderGroups],
  );
  // A category deleted meanwhile no longer filters anything.
  if (
    category !== ALL_CATEGORIES &&
    category !== UNCATEGORIZED &&
    !liveCategories.some((group) => group.id === category)
  ) {
    setCategory(ALL_CATEGORIES);
  }

  const shown = useMemo(
    () =>
      sortEntries(
        visibleEntries(workspace.reminderEntries, { starredOnly, category, status, search }),
        sort,
        now,
        locale,
      ),
    [workspace.reminderEntries, starredOnly, category, status, search, sort, now, locale],
  );

  const activeFilters =
    (status !== 'active' ? 1 : 0) +
    (sort !== 'due' ? 1 : 0) +
    (category !== ALL_CATEGORIES ? 1 : 0);
  const clearFilters = () => {
    setStatus('active');
    setSort('due');
    setCategory(ALL_CATEGORIES);
  };
  /** The name of an entry's category; none when it has no live one. */
  const categoryOf = (entry: ReminderEntryEntity): string | undefined =>
    entry.groupId === null || entry.groupId === undefined
      ? undefined
      : liveCategories.find((item) => item.id === entry.groupId)?.name;

  return {
    category,
    setCategory,
    search,
    setSearch,
    starredOnly,
    setStarredOnly,
    status,
    setStatus,
    layout,
    setLayout,
    sort,
    setSort,
    liveCategories,
    shown,
    activeFilters,
    clearFilters,
    categoryOf,
  };
}

export type ReminderFilters = ReturnType<typeof useReminderFilters>;
