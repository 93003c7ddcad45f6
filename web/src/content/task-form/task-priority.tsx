// The priority chooser of the editor form and the priority names; the mark itself is the kit's.
import { Check, Flag } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { TASK_PRIORITIES, type Priority } from '../../model';
import './task-editor-form.css';

export { PriorityDot, priorityWord } from '../../kit/priority-dot';

/** The translated name of a priority, as the chooser and the details view show it. */
export function usePriorityLabel(): (priority: Priority) => string {
  const { t } = useLanguage();
  return (priority) => {
    if (priority === 'low') return t('tasks.priorityLow', 'Low');
    if (priority === 'medium') return t('tasks.priorityMedium', 'Medium');
    if (priority === 'high') return t('tasks.priorityHigh', 'High');
    return t('common.none', 'None');
  };
}

export interface PriorityFieldProps {
  value: Priority;
  onChange: (priority: Priority) => void;
  disabled?: boolean;
  name?: string;
  legend: string;
  className?: string;
  compact?: boolean;
}

export function PriorityField({
  value,
  onChange,
  disabled = false,
  name = 'priority',
  legend,
  className = 'task-priority',
  compact = false,
}: PriorityFieldProps) {
  const labelOf = usePriorityLabel();
  return (
    <fieldset
      className={compact ? `${className} editor-priority-colors` : className}
      disabled={disabled}
    >
      <legend>
        <Flag aria-hidden="true" size={14} />
        {legend}
      </legend>
      <div className="task-priority-options">
        {TASK_PRIORITIES.map((priority) => {
          const label = labelOf(priority);
          const checked = value === priority;
          return (
            <label
              key={priority}
              className={`task-priority-option priority-${priority}${checked ? ' is-active' : ''}`}
              title={label}
            >
              <input
                type="radio"
                name={name}
                value={priority}
                checked={checked}
                disabled={disabled}
                onChange={() => onChange(priority)}
              />
              {compact ? (
                <>
                  <span className="priority-swatch" aria-hidden="true">
                    {checked ? <Check size={10} strokeWidth={3} /> : null}
                  </span>
                  <span className="task-priority-word">{label}</span>
                </>
              ) : (
                <span>{label}</span>
              )}
            </label>
          );
        })}
      </div>
    </fieldset>
  );
}
