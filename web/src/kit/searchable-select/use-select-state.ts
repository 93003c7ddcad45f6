// The state of one searchable select: open or not, the search text, the active option and its
// highlight, what is chosen and what matches, and opening, closing and choosing.
import { useId, useRef, useState } from 'react';
import { browserHasPopovers } from './select-placement';
import type { SearchableSelectOption, SearchableSelectProps } from './select-props';
import { useSelectCreate } from './use-select-create';

export type SelectState = ReturnType<typeof useSelectState>;

export function useSelectState(props: SearchableSelectProps) {
  const { options, disabled = false, onCreate } = props;
  const baseId = useId();
  const panelId = `${baseId}-panel`;
  const listId = `${baseId}-list`;
  const optionId = (index: number) => `${baseId}-option-${index}`;

  const triggerRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  // The browser's light dismiss closes the panel on the trigger's press, before its click.
  const pressedWhileOpenRef = useRef(false);

  const [open, setOpen] = useState(false);
  const [popoverSupported, setPopoverSupported] = useState(true);
  const [search, setSearch] = useState('');
  const [activeIndex, setActiveIndex] = useState(0);
  const [highlighted, setHighlighted] = useState(false);
  const create = useSelectCreate(onCreate, options, search, setSearch, inputRef);
  const { creatingRef, setCreateFailed } = create;

  const chosen = new Set<string>(props.multiple ? props.value : [props.value]);
  const hasChoice = props.multiple ? props.value.length > 0 : props.value !== props.emptyValue;
  const chosenLabels = hasChoice
    ? options.filter((option) => chosen.has(option.value)).map((option) => option.label)
    : [];

  const query = search.trim().toLowerCase();
  const matching = query
    ? options.filter((option) => option.label.toLowerCase().includes(query))
    : options;
  const enabled = matching.filter((option) => !option.disabled);
  const current = enabled.length ? Math.min(activeIndex, enabled.length - 1) : -1;
  const activeOption = current >= 0 ? enabled[current] : undefined;
  const activeDescendant =
    highlighted && activeOption ? optionId(matching.indexOf(activeOption)) : undefined;

  const close = (restoreFocus: boolean) => {
    if (creatingRef.current) return;
    setOpen(false);
    if (restoreFocus) triggerRef.current?.focus();
  };

  const openPanel = (index: number, highlight: boolean) => {
    if (disabled || creatingRef.current) return;
    setSearch('');
    setCreateFailed(false);
    setActiveIndex(index);
    setHighlighted(highlight);
    setPopoverSupported(browserHasPopovers());
    setOpen(true);
  };

  const choose = (option: SearchableSelectOption) => {
    if (option.disabled || creatingRef.current || disabled) return;
    if (props.multiple) {
      props.onChange(
        props.value.includes(option.value)
          ? props.value.filter((value) => value !== option.value)
          : [...props.value, option.value],
      );
      return;
    }
    props.onChange(option.value);
    close(true);
  };

  const moveTo = (index: number) => {
    setActiveIndex(index);
    setHighlighted(true);
  };

  return {
    panelId,
    listId,
    optionId,
    triggerRef,
    panelRef,
    inputRef,
    listRef,
    pressedWhileOpenRef,
    open,
    setOpen,
    popoverSupported,
    search,
    setSearch,
    setActiveIndex,
    highlighted,
    setHighlighted,
    create,
    chosen,
    hasChoice,
    chosenLabels,
    matching,
    enabled,
    current,
    activeOption,
    activeDescendant,
    close,
    openPanel,
    choose,
    moveTo,
  };
}
