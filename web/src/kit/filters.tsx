// The small filters of the screen headers: the priority buttons and the active/inactive status.
import { Check, Eye } from 'lucide-react';
import { useLanguage } from '../i18n/language';
import { TASK_PRIORITIES, type Priority } from '../model';
import { SearchableSelect } from './searchable-select';
import './page-header.css';

const capitalised = (priority: Priority) => priority[0].toUpperCase() + priority.slice(1);

/**
 * The selection after pressing a priority: from "everything" a press narrows to that one; a
 * press that would leave nothing selected brings back all four.
 */
export function togglePriority(selected: readonly Priority[], priority: Priority): Priority[] {
  const all = TASK_PRIORITIES.every((candidate) => selected.includes(candidate));
  if (all) return [priority];
  const next = selected.includes(priority)
    ? selected.filter((candidate) => candidate !== priority)
    : [...selected, priority];
  const ordered = TASK_PRIORITIES.filter((candidate) => next.includes(candidate));
  return ordered.length ? ordered : [...TASK_PRIORITIES];
}

export interface PriorityFilterProps {
  selected: readonly Priority[];
  onChange: (selected: Priority[]) => void;
}

export function PriorityFilter({ selected, onChange }: PriorityFilterProps) {
  const all = TASK_PRIORITIES.every((priority) => selected.includes(priority));
  return (
    <fieldset className="priority-filter-inline" aria-label="Priority filter">
      <button
        type="button"
        className={all ? 'priority-option priority-all is-active' : 'priority-option priority-all'}
        aria-pressed={all}
        title="All priorities"
        onClick={() => onChange([...TASK_PRIORITIES])}
      >
        All
      </button>
      {TASK_PRIORITIES.map((priority) => {
        const pressed = !all && selected.includes(priority);
        const name = capitalised(priority);
        return (
          <button
            key={priority}
            type="button"
            className={`priority-option priority-${priority}${pressed ? ' is-active' : ''}`}
            aria-label={name}
            aria-pressed={pressed}
            title={`${name} priority`}
            onClick={() => onChange(togglePriority(selected, priority))}
          >
            <span className="priority-swatch" aria-hidden="true">
              {pressed ? <Check size={10} strokeWidth={3} /> : null}
            </span>
          </button>
        );
      })}
    </fieldset>
  );
}

export interface EntityStatusFilterProps<T extends string> {
  label: string;
  value: 'active' | 'all' | T;
  inactiveValue: T;
  iconOnly?: boolean;
  onChange: (value: 'active' | 'all' | T) => void;
}

export function EntityStatusFilter<T extends string>({
  label,
  value,
  inactiveValue,
  iconOnly = true,
  onChange,
}: EntityStatusFilterProps<T>) {
  const { t } = useLanguage();
  const options = [
    { value: 'active', label: t('common.active', 'Active') },
    { value: 'all', label: t('common.all', 'All') },
    { value: inactiveValue, label: t('reminderEntries.inactive', 'Inactive') },
  ];
  return (
    <SearchableSelect
      label={label}
      value={value}
      options={options}
      searchable={false}
      iconOnly={iconOnly}
      triggerIcon={<Eye size={16} />}
      active={value !== 'active'}
      onChange={(next) => onChange(next as 'active' | 'all' | T)}
    />
  );
}
