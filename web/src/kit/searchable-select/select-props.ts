// What a searchable select is given: its options, how its trigger shows, its footers, and the
// value with its change handler for a single or a multiple choice.
import type { ReactNode } from 'react';

export interface SearchableSelectOption {
  value: string;
  label: string;
  description?: string;
  disabled?: boolean;
}

interface SearchableSelectBaseProps {
  /** Accessible name; also the trigger text when nothing is chosen and no placeholder is given. */
  label: string;
  options: readonly SearchableSelectOption[];
  searchable?: boolean;
  iconOnly?: boolean;
  triggerIcon?: ReactNode;
  /** A fixed trigger text, whatever is chosen. */
  triggerLabel?: string;
  placeholder?: string;
  className?: string;
  /** Marks the trigger for filters that differ from their default. */
  active?: boolean;
  disabled?: boolean;
  /** Creates an option from the search text; a rejection shows the failure in the panel. */
  onCreate?: (text: string) => Promise<unknown> | void;
  manageLabel?: string;
  onManage?: () => void;
  triggerId?: string;
  triggerTabIndex?: number;
  onTriggerFocus?: () => void;
}

export interface SingleSearchableSelectProps extends SearchableSelectBaseProps {
  multiple?: false;
  value: string;
  onChange: (value: string) => void;
  /** The value that counts as no choice: the trigger then shows the placeholder. */
  emptyValue?: string;
}

export interface MultipleSearchableSelectProps extends SearchableSelectBaseProps {
  multiple: true;
  value: readonly string[];
  onChange: (value: string[]) => void;
  emptyValue?: undefined;
}

export type SearchableSelectProps = SingleSearchableSelectProps | MultipleSearchableSelectProps;
