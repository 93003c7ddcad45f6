// The one select control of the interface: a trigger and a popover panel with search, keyboard
// use, single or multiple choice, and optional "create" and "manage" footers.
import './searchable-select.css';
import type { SearchableSelectProps } from './select-props';
import { SelectPanel } from './select-panel';
import { SelectTrigger } from './select-trigger';
import { useOpenPanel } from './use-open-panel';
import { useSelectState } from './use-select-state';

export type {
  MultipleSearchableSelectProps,
  SearchableSelectOption,
  SearchableSelectProps,
  SingleSearchableSelectProps,
} from './select-props';

export function SearchableSelect(props: SearchableSelectProps) {
  const {
    label,
    options,
    searchable = true,
    iconOnly = false,
    triggerIcon,
    triggerLabel,
    placeholder,
    className,
    active = false,
    disabled = false,
    manageLabel,
    onManage,
    triggerId,
    triggerTabIndex,
    onTriggerFocus,
  } = props;
  const select = useSelectState(props);
  useOpenPanel(select, searchable);

  return (
    <div
      className={[
        'searchable-select',
        iconOnly ? 'searchable-select-icon-only' : null,
        select.open ? 'is-open' : null,
        className,
      ]
        .filter(Boolean)
        .join(' ')}
    >
      <SelectTrigger
        select={select}
        label={label}
        options={options}
        iconOnly={iconOnly}
        triggerIcon={triggerIcon}
        triggerLabel={triggerLabel}
        placeholder={placeholder}
        active={active}
        disabled={disabled}
        triggerId={triggerId}
        triggerTabIndex={triggerTabIndex}
        onTriggerFocus={onTriggerFocus}
        count={props.multiple ? props.value.length : undefined}
      />
      {select.open ? (
        <SelectPanel
          select={select}
          label={label}
          searchable={searchable}
          multiple={props.multiple === true}
          manageLabel={manageLabel}
          onManage={onManage}
        />
      ) : null}
    </div>
  );
}
