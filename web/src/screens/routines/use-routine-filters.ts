// The routines screen's view choices: grouping, the filters and search, the routines they leave,
// and how many filters are set.
import { useMemo, useState } from 'react';
import {
  TASK_PRIORITIES,
  type Priority,
  type RoutineEntity,
  type RoutineFrequency,
} from '../../model';
import { visibleRoutines, type ListFilter, type RoutineStatusFilter } from './routine-schedule';

export type Grouping = 'list' | 'cadence';

export interface RoutineFiltersOptions {
  routines: readonly RoutineEntity[];
  listFilter: ListFilter;
  listSelectionActive: boolean;
  onClearListFilters?(): void;
}

export function useRoutineFilters({
  routines,
  listFilter,
  listSelectionActive,
  onClearListFilters,
}: RoutineFiltersOptions) {
  const [grouping, setGrouping] = useState<Grouping>('list');
  const [status, setStatus] = useState<RoutineStatusFilter>('active');
  const [frequency, setFrequency] = useState<RoutineFrequency | 'all'>('all');
  const [starredOnly, setStarredOnly] = useState(false);
  const [priorities, setPriorities] = useState<Priority[]>([...TASK_PRIORITIES]);
  const [search, setSearch] = useState('');

  const visible = useMemo(
    () => visibleRoutines(routines, { status, frequency, starredOnly, priorities, search }),
    [routines, status, frequency, starredOnly, priorities, search],
  );

  const fewerPriorities = priorities.length < TASK_PRIORITIES.length;
  const activeFilters =
    (listSelectionActive ? 1 : 0) +
    (listFilter !== 'active' ? 1 : 0) +
    (status !== 'active' ? 1 : 0) +
    (frequency !== 'all' ? 1 : 0) +
    (fewerPriorities ? 1 : 0);
  // The star and the search are left as they are: they sit outside the filters' panel.
  const clear = () => {
    onClearListFilters?.();
    setStatus('active');
    setFrequency('all');
    setPriorities([...TASK_PRIORITIES]);
  };

  return {
    grouping,
    setGrouping,
    status,
    setStatus,
    frequency,
    setFrequency,
    starredOnly,
    toggleStarredOnly: () => setStarredOnly((value) => !value),
    priorities,
    setPriorities,
    search,
    setSearch,
    visible,
    activeFilters,
    clear,
  };
}

export type RoutineFilters = ReturnType<typeof useRoutineFilters>;
