// The tasks module's page header: layout switch, task notifications, search, column count, the
// filter popover with the list picker, and the starred and create buttons; and the task filters
// it edits, which live for one opening of a workspace and are never stored.
import { Bell, CalendarDays, LayoutGrid, ListFilter, Star } from 'lucide-react';
import { useCallback, useMemo, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { TASK_PRIORITIES, type ArchiveFilter, type Priority } from '../../model';
import { ColumnCountSelect } from '../../kit/column-count-select';
import { PriorityFilter } from '../../kit/filters';
import { CreateButton, PageFilters, PageSearch } from '../../kit/page-header';
import { SearchableSelect } from '../../kit/searchable-select';
import type { CardSort, TaskDisplayMode, TaskView } from '../../screens/screen-props';
import { WeekIcon } from '../../screens/tasks/week-icon';
import type { DisplaySettings } from './display-settings';
import type { TasksHeaderState } from './tasks-header-state';

export type ListStatus = ArchiveFilter;

const currentMonth = () => {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
};

export interface TaskFilters {
  view: TaskView;
  setView(view: TaskView): void;
  starredOnly: boolean;
  setStarredOnly(on: boolean): void;
  listStatus: ListStatus;
  setListStatus(status: ListStatus): void;
  priorities: readonly Priority[];
  setPriorities(priorities: Priority[]): void;
  search: string;
  setSearch(text: string): void;
  sorts: Readonly<Record<string, CardSort>>;
  setSorts(sorts: Record<string, CardSort>): void;
  calendarMonth: string;
  setCalendarMonth(month: string): void;
  /** Back to the defaults, keeping the search text. */
  reset(): void;
}

export function useTaskFilters(): TaskFilters {
  const [view, setView] = useState<TaskView>('All tasks');
  const [starredOnly, setStarredOnly] = useState(false);
  const [listStatus, setListStatus] = useState<ListStatus>('active');
  const [priorities, setPriorities] = useState<readonly Priority[]>(TASK_PRIORITIES);
  const [search, setSearch] = useState('');
  const [sorts, setSorts] = useState<Readonly<Record<string, CardSort>>>({});
  const [calendarMonth, setCalendarMonth] = useState(currentMonth);
  const reset = useCallback(() => {
    setView('All tasks');
    setStarredOnly(false);
    setListStatus('active');
    setPriorities(TASK_PRIORITIES);
    setSorts({});
    setCalendarMonth(currentMonth());
  }, []);
  return {
    view,
    setView,
    starredOnly,
    setStarredOnly,
    listStatus,
    setListStatus,
    priorities,
    setPriorities,
    search,
    setSearch,
    sorts,
    setSorts,
    calendarMonth,
    setCalendarMonth,
    reset,
  };
}

/** How many filters differ from their defaults: the filter popover's badge. */
export function activeFilterCount(
  filters: Pick<TaskFilters, 'view' | 'listStatus' | 'priorities'>,
  effectiveList: string,
): number {
  return (
    Number(effectiveList !== 'all') +
    Number(filters.listStatus !== 'active') +
    Number(filters.view !== 'All tasks') +
    Number(filters.priorities.length !== TASK_PRIORITIES.length)
  );
}

export interface TasksHeaderProps {
  state: TasksHeaderState;
  filters: TaskFilters;
  settings: DisplaySettings;
  changeSettings(change: Partial<DisplaySettings>): void;
  setSelectedList(list: string): void;
  /** The display settings are loaded for this account. */
  loaded: boolean;
  canNotify: boolean;
  onNotifications(): void;
  canCreate: boolean;
  onCreate(): void;
  onManageLists(): void;
}

const LAYOUTS: readonly { mode: TaskDisplayMode; key: string; label: string }[] = [
  { mode: 'list', key: 'tasks.listLayout', label: 'List layout' },
  { mode: 'week', key: 'tasks.weekLayout', label: 'Week layout' },
  { mode: 'calendar', key: 'tasks.calendarLayout', label: 'Calendar layout' },
];

const LAYOUT_ICONS = {
  list: <LayoutGrid aria-hidden="true" size={16} />,
  week: <WeekIcon />,
  calendar: <CalendarDays aria-hidden="true" size={16} />,
};

/** The shell's list filter control: all lists, the unassigned tasks, or one list. */
export function ListPicker({
  state,
  onChange,
  onManageLists,
}: {
  state: Pick<TasksHeaderState, 'shownLists' | 'effectiveList'>;
  onChange(list: string): void;
  onManageLists(): void;
}) {
  const { t } = useLanguage();
  const options = useMemo(() => {
    const shown = [...state.shownLists].sort((a, b) => a.name.localeCompare(b.name));
    return [
      { value: 'all', label: t('tasks.allLists', 'All Lists') },
      { value: 'default', label: t('lists.unassigned', 'Unassigned') },
      ...shown.map((list) => ({ value: list.id, label: list.name })),
    ];
  }, [state.shownLists, t]);
  return (
    <SearchableSelect
      className="task-list-picker"
      iconOnly
      triggerIcon={<ListFilter aria-hidden="true" size={16} />}
      label={t('tasks.list', 'List')}
      placeholder={t('nav.lists', 'Lists')}
      value={state.effectiveList}
      emptyValue="all"
      active={state.effectiveList !== 'all'}
      options={options}
      onChange={onChange}
      manageLabel={t('lists.manage', 'Manage Lists')}
      onManage={onManageLists}
    />
  );
}

export function TasksHeader({
  state,
  filters,
  settings,
  changeSettings,
  setSelectedList,
  loaded,
  canNotify,
  onNotifications,
  canCreate,
  onCreate,
  onManageLists,
}: TasksHeaderProps) {
  const { t } = useLanguage();
  const mode = settings.displayMode;
  const count = activeFilterCount(filters, state.effectiveList);
  const taskViews: readonly { value: TaskView; label: string }[] = [
    { value: 'All tasks', label: t('tasks.allTasks', 'All tasks') },
    { value: 'Today', label: t('tasks.today', 'Today') },
    { value: 'Upcoming', label: t('tasks.upcoming', 'Upcoming') },
    { value: 'Completed', label: t('tasks.completed', 'Completed') },
  ];
  const starredLabel = t('tasks.starredOnly', 'Starred tasks only');
  return (
    <header className="page-header tasks-page-header" data-tour="collection-actions">
      <div className="page-actions">
        <div className="page-actions-primary">
          <fieldset
            className="display-mode task-layout-switch"
            aria-label={t('tasks.layout', 'Task layout')}
            data-tour="task-layout"
          >
            {LAYOUTS.map(({ mode: layout, key, label }) => {
              const text = t(key, label);
              return (
                <button
                  key={layout}
                  type="button"
                  className={
                    mode === layout ? 'display-mode-button is-active' : 'display-mode-button'
                  }
                  aria-pressed={mode === layout}
                  aria-label={text}
                  title={text}
                  onClick={() => changeSettings({ displayMode: layout })}
                >
                  {LAYOUT_ICONS[layout]}
                </button>
              );
            })}
          </fieldset>
          <button
            type="button"
            className="icon-button task-notifications-button"
            data-tour="task-notifications"
            aria-label={t('tasks.notifications', 'Task notifications')}
            title={t('tasks.notifications', 'Task notifications')}
            disabled={!canNotify}
            onClick={onNotifications}
          >
            <Bell aria-hidden="true" size={16} />
          </button>
          <PageSearch
            value={filters.search}
            onChange={filters.setSearch}
            placeholder={t('tasks.searchTasks', 'Search tasks...')}
            ariaLabel={t('common.search', 'Search')}
          />
        </div>
        {mode !== 'calendar' ? (
          <ColumnCountSelect
            iconOnly
            value={mode === 'week' ? settings.weekColumns : settings.gridColumns}
            onChange={(columns) =>
              changeSettings(mode === 'week' ? { weekColumns: columns } : { gridColumns: columns })
            }
          />
        ) : null}
        <PageFilters
          compact
          activeCount={count}
          onClear={() => {
            setSelectedList('all');
            filters.setListStatus('active');
            filters.setView('All tasks');
            filters.setPriorities([...TASK_PRIORITIES]);
          }}
          secondary={
            <PriorityFilter selected={filters.priorities} onChange={filters.setPriorities} />
          }
        >
          <ListPicker state={state} onChange={setSelectedList} onManageLists={onManageLists} />
          <SearchableSelect
            className="task-list-status"
            searchable={false}
            label={t('lists.status', 'List status')}
            value={filters.listStatus}
            active={filters.listStatus !== 'active'}
            options={[
              { value: 'active', label: t('tasks.activeLists', 'Active lists') },
              { value: 'all', label: t('tasks.allLists', 'All Lists') },
              { value: 'archived', label: t('tasks.archivedLists', 'Archived lists') },
            ]}
            onChange={(status) => {
              filters.setListStatus(status as ListStatus);
              setSelectedList('all');
            }}
          />
          <SearchableSelect
            className="task-view-select"
            searchable={false}
            label={t('tasks.taskView', 'Task view')}
            value={filters.view}
            active={filters.view !== 'All tasks'}
            options={taskViews}
            onChange={(view) => filters.setView(view as TaskView)}
          />
        </PageFilters>
        <button
          type="button"
          className={
            filters.starredOnly
              ? 'icon-button star-filter starred-filter is-active'
              : 'icon-button star-filter starred-filter'
          }
          aria-pressed={filters.starredOnly}
          aria-label={starredLabel}
          title={starredLabel}
          onClick={() => filters.setStarredOnly(!filters.starredOnly)}
        >
          <Star aria-hidden="true" size={16} fill={filters.starredOnly ? 'currentColor' : 'none'} />
        </button>
      </div>
      <CreateButton
        label={t('tasks.createTask', 'Create task')}
        disabled={!loaded || !canCreate}
        onClick={onCreate}
      />
    </header>
  );
}
