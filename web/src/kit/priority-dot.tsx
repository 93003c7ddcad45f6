// The priority mark of a task: a dot in the priority's colour, with its name as a tooltip.
import type { Priority } from '../model';
import './priority-dot.css';

/** The priority's display word: its value with the first letter in upper case. */
export const priorityWord = (priority: Priority) => priority[0].toUpperCase() + priority.slice(1);

export function PriorityDot({ priority }: { priority: Priority }) {
  return (
    <span
      className={`priority-dot priority-${priority}`}
      title={`${priorityWord(priority)} priority`}
      aria-hidden="true"
    />
  );
}
