// The reminders screen's header: layout, search, the starred switch, the create button and the
// filters of category, status and order.
import { ArrowUpDown, Folder, Star } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { useEntityManager } from '../../kit/entity-manager-context';
import { EntityStatusFilter } from '../../kit/filters';
import { CollectionToolbar, PageFilters } from '../../kit/page-header';
import { SearchableSelect } from '../../kit/searchable-select';
import {
  ALL_CATEGORIES,
  UNCATEGORIZED,
  type ReminderSort,
} from '../../content/reminders/reminder-schedule';
import type { ReminderFilters } from './use-reminder-filters';

export interface RemindersToolbarProps {
  filters: ReminderFilters;
  /** Reminders can be created. */
  canCreate: boolean;
  onCreate(): void;
}

export function RemindersToolbar({ filters, canCreate, onCreate }: RemindersToolbarProps) {
  const { t } = useLanguage();
  const manager = useEntityManager();
  const { category, sort, starredOnly } = filters;
  const categoryOptions = [
    { value: ALL_CATEGORIES, label: t('notes.allCategories', 'All categories') },
    { value: UNCATEGORIZED, label: t('notes.uncategorized', 'Uncategorized') },
    ...filters.liveCategories.map((group) => ({ value: group.id, label: group.name })),
  ];
  const sortOptions: { value: ReminderSort; label: string }[] = [
    { value: 'due', label: t('reminderEntries.dueDate', 'Due date') },
    { value: 'updated', label: t('notes.updated', 'Recently updated') },
    { value: 'created', label: t('notes.created', 'Recently created') },
    { value: 'title', label: t('reminderEntries.sortTitle', 'A-Z') },
  ];
  const starredLabel = t('tasks.starred', 'Starred');
  return (
    <CollectionToolbar
      mode={filters.layout}
      onModeChange={filters.setLayout}
      layoutLabel={t('reminderEntries.layout', 'Reminder layout')}
      query={filters.search}
      onQueryChange={filters.setSearch}
      searchLabel={t('reminderEntries.search', 'Search reminders')}
      createLabel={t('reminderEntries.create', 'Create reminder')}
      createDisabled={!canCreate}
      onCreate={onCreate}
      primaryActions={
        <button
          type="button"
          className={starredOnly ? 'icon-button is-active' : 'icon-button'}
          aria-label={starredLabel}
          title={starredLabel}
          aria-pressed={starredOnly}
          onClick={() => filters.setStarredOnly((value) => !value)}
        >
          <Star aria-hidden="true" size={16} fill={starredOnly ? 'currentColor' : 'none'} />
        </button>
      }
      filters={
        <PageFilters compact activeCount={filters.activeFilters} onClear={filters.clearFilters}>
          <SearchableSelect
            label={t('notes.category', 'Category')}
            options={categoryOptions}
            value={category}
            iconOnly
            triggerIcon={<Folder size={16} />}
            active={category !== ALL_CATEGORIES}
            manageLabel={t('notes.manageCategories', 'Manage Categories')}
            onManage={manager ? () => manager.manage('reminderGroup') : undefined}
            onChange={filters.setCategory}
          />
          <EntityStatusFilter
            label={t('reminderEntries.showReminders', 'Show reminders')}
            value={filters.status}
            inactiveValue="archived"
            onChange={filters.setStatus}
          />
          <SearchableSelect
            label={t('reminderEntries.sort', 'Sort reminders')}
            options={sortOptions}
            value={sort}
            iconOnly
            searchable={false}
            triggerIcon={<ArrowUpDown size={16} />}
            active={sort !== 'due'}
            onChange={(value) => filters.setSort(value as ReminderSort)}
          />
        </PageFilters>
      }
    />
  );
}
