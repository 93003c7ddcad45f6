// A searchable select's list of matching options: each with its check (or checkbox for a multiple
// choice), label and description; the pointer makes an option active, a click or key chooses it.
import { Check } from 'lucide-react';
import type { KeyboardEvent } from 'react';
import type { SelectState } from './use-select-state';

export interface SelectOptionsProps {
  select: SelectState;
  label: string;
  searchable: boolean;
  multiple: boolean;
  onKeyDown: (event: KeyboardEvent<HTMLUListElement>) => void;
}

export function SelectOptions({
  select,
  label,
  searchable,
  multiple,
  onKeyDown,
}: SelectOptionsProps) {
  const { listRef, listId, activeDescendant, matching, chosen, activeOption, highlighted } = select;
  const { enabled, optionId, setActiveIndex, setHighlighted, choose } = select;
  return (
    <ul
      ref={listRef}
      id={listId}
      role="listbox"
      className="searchable-select-options"
      aria-label={label}
      aria-multiselectable={multiple || undefined}
      aria-activedescendant={searchable ? undefined : activeDescendant}
      tabIndex={searchable ? -1 : 0}
      onKeyDown={onKeyDown}
    >
      {matching.map((option, index) => {
        const selected = chosen.has(option.value);
        const isActive = option === activeOption;
        return (
          <li
            key={option.value}
            id={optionId(index)}
            role="option"
            className="searchable-select-option"
            aria-selected={selected}
            aria-disabled={option.disabled || undefined}
            data-active={highlighted && isActive ? 'true' : undefined}
            tabIndex={-1}
            onMouseDown={(event) => event.preventDefault()}
            onMouseMove={() => {
              if (option.disabled || (isActive && !highlighted)) return;
              setActiveIndex(enabled.indexOf(option));
              setHighlighted(false);
            }}
            onClick={() => choose(option)}
            onKeyDown={(event) => {
              if (event.key !== 'Enter' && event.key !== ' ') return;
              event.preventDefault();
              event.stopPropagation();
              choose(option);
            }}
          >
            <span
              className={multiple ? 'searchable-select-checkbox' : 'searchable-select-check'}
              aria-hidden="true"
            >
              {selected ? <Check size={14} /> : null}
            </span>
            <span className="searchable-select-text">
              <span className="searchable-select-label">{option.label}</span>
              {option.description ? (
                <small className="searchable-select-description">{option.description}</small>
              ) : null}
            </span>
          </li>
        );
      })}
    </ul>
  );
}
