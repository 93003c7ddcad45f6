// A searchable select's trigger: the chosen labels (or a fixed text, or the placeholder), an icon,
// the count of a multiple choice; a click or an arrow key opens the panel, a second click closes it.
import { ChevronDown } from 'lucide-react';
import type { ReactNode } from 'react';
import { IsolatedTexts } from '../isolated-texts';
import type { SearchableSelectOption } from './select-props';
import type { SelectState } from './use-select-state';

export interface SelectTriggerProps {
  select: SelectState;
  label: string;
  options: readonly SearchableSelectOption[];
  iconOnly: boolean;
  triggerIcon?: ReactNode;
  triggerLabel?: string;
  placeholder?: string;
  active: boolean;
  disabled: boolean;
  triggerId?: string;
  triggerTabIndex?: number;
  onTriggerFocus?: () => void;
  /** How many values a multiple choice has chosen; absent for a single choice. */
  count?: number;
}

export function SelectTrigger({
  select,
  label,
  options,
  iconOnly,
  triggerIcon,
  triggerLabel,
  placeholder,
  active,
  disabled,
  triggerId,
  triggerTabIndex,
  onTriggerFocus,
  count,
}: SelectTriggerProps) {
  const { open, panelId, triggerRef, pressedWhileOpenRef, chosen, hasChoice, chosenLabels } =
    select;
  const { close, openPanel } = select;
  const { creating } = select.create;

  const tooltip = iconOnly
    ? chosenLabels.length
      ? `${label}: ${chosenLabels.join(', ')}`
      : label
    : undefined;
  const triggerText =
    triggerLabel ??
    (chosenLabels.length ? <IsolatedTexts texts={chosenLabels} separator=", " /> : null);

  return (
    <button
      ref={triggerRef}
      id={triggerId}
      type="button"
      className="searchable-select-trigger"
      aria-label={label}
      aria-haspopup="dialog"
      aria-expanded={open}
      aria-controls={open ? panelId : undefined}
      data-active={active ? 'true' : undefined}
      disabled={disabled || creating}
      tabIndex={triggerTabIndex}
      title={tooltip}
      onFocus={onTriggerFocus}
      onPointerDown={() => {
        pressedWhileOpenRef.current = open;
      }}
      onClick={() => {
        const wasOpen = open || pressedWhileOpenRef.current;
        pressedWhileOpenRef.current = false;
        if (wasOpen) {
          close(true);
          return;
        }
        const firstChosen = options
          .filter((option) => !option.disabled)
          .findIndex((option) => hasChoice && chosen.has(option.value));
        openPanel(Math.max(0, firstChosen), false);
      }}
      onKeyDown={(event) => {
        if (open || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
        event.preventDefault();
        openPanel(0, true);
      }}
    >
      {iconOnly ? (
        <span className="searchable-select-icon" aria-hidden="true">
          {triggerIcon}
        </span>
      ) : (
        <>
          {triggerIcon ? (
            <span className="searchable-select-icon" aria-hidden="true">
              {triggerIcon}
            </span>
          ) : null}
          <span
            className={
              triggerText === null
                ? 'searchable-select-value is-placeholder'
                : 'searchable-select-value'
            }
          >
            {triggerText ?? placeholder ?? label}
          </span>
          {count !== undefined && count > 0 && triggerLabel === undefined ? (
            <span className="searchable-select-count">{count}</span>
          ) : null}
          <ChevronDown aria-hidden="true" size={14} className="searchable-select-chevron" />
        </>
      )}
    </button>
  );
}
