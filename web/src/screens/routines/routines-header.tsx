// The routines screen's header: the grouping switch, search, filters, the starred toggle and the
// create button.
import { Filter, List, Repeat, Rows3, Star } from 'lucide-react';
import type { ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { PriorityFilter } from '../../kit/filters';
import { CreateButton, PageFilters, PageSearch } from '../../kit/page-header';
import { SearchableSelect } from '../../kit/searchable-select';
import type { RoutineFrequency } from '../../model';
import type { RoutineStatusFilter } from './routine-schedule';
import type { RoutineFilters } from './use-routine-filters';

export interface RoutinesHeaderProps {
  filters: RoutineFilters;
  listPicker?: ReactNode;
  compactFilters: boolean;
  canCreate: boolean;
  onCreate(): void;
}

export function RoutinesHeader({
  filters,
  listPicker,
  compactFilters,
  canCreate,
  onCreate,
}: RoutinesHeaderProps) {
  const { t } = useLanguage();
  const { grouping, status, frequency, starredOnly } = filters;
  const frequencyOptions = [
    { value: 'all', label: t('routines.allFrequencies', 'All frequencies') },
    { value: 'daily', label: t('routines.daily', 'Daily') },
    { value: 'weekly', label: t('routines.weekly', 'Weekly') },
    { value: 'monthly', label: t('routines.monthly', 'Monthly') },
    { value: 'custom', label: t('routines.custom', 'Custom') },
  ];
  const statusOptions = [
    { value: 'active', label: t('common.active', 'Active') },
    { value: 'all', label: t('common.all', 'All') },
    { value: 'paused', label: t('reminderEntries.inactive', 'Inactive') },
  ];
  const starredLabel = t('routines.starredOnly', 'Starred routines only');

  return (
    <header className="page-header" data-tour="collection-actions">
      <div className="page-actions">
        <div className="page-actions-primary">
          <fieldset
            className="display-mode"
            aria-label={t('routines.layout', 'Routines layout')}
            data-tour="content-layout"
          >
            {(
              [
                ['list', t('routines.groupByList', 'Group by list'), <List key="i" size={16} />],
                [
                  'cadence',
                  t('routines.groupByFrequency', 'Group by frequency'),
                  <Rows3 key="i" size={16} />,
                ],
              ] as const
            ).map(([value, label, icon]) => (
              <button
                key={value}
                type="button"
                aria-label={label}
                title={label}
                aria-pressed={grouping === value}
                className={grouping === value ? 'is-active' : undefined}
                onClick={() => filters.setGrouping(value)}
              >
                {icon}
              </button>
            ))}
          </fieldset>
          <PageSearch
            value={filters.search}
            onChange={filters.setSearch}
            placeholder={t('routines.searchRoutines', 'Search routines...')}
            ariaLabel={t('common.search', 'Search')}
          />
        </div>
        <PageFilters
          compact={compactFilters}
          activeCount={filters.activeFilters}
          onClear={filters.clear}
        >
          <PriorityFilter selected={filters.priorities} onChange={filters.setPriorities} />
          {listPicker}
          <SearchableSelect
            label={t('routines.status', 'Routine status')}
            options={statusOptions}
            value={status}
            iconOnly
            searchable={false}
            triggerIcon={<Filter size={16} />}
            active={status !== 'active'}
            onChange={(value) => filters.setStatus(value as RoutineStatusFilter)}
          />
          <SearchableSelect
            label={t('routines.frequencyFilter', 'Routine frequency')}
            options={frequencyOptions}
            value={frequency}
            iconOnly
            searchable={false}
            triggerIcon={<Repeat size={16} />}
            active={frequency !== 'all'}
            onChange={(value) => filters.setFrequency(value as RoutineFrequency | 'all')}
          />
        </PageFilters>
        <div className="collection-star-action">
          <button
            type="button"
            className={starredOnly ? 'icon-button is-active' : 'icon-button'}
            aria-label={starredLabel}
            title={starredLabel}
            aria-pressed={starredOnly}
            onClick={filters.toggleStarredOnly}
          >
            <Star aria-hidden="true" size={16} fill={starredOnly ? 'currentColor' : 'none'} />
          </button>
        </div>
      </div>
      <CreateButton
        label={t('routines.createRoutine', 'Create routine')}
        disabled={!canCreate}
        onClick={onCreate}
      />
    </header>
  );
}
