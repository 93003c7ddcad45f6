// The one select control of the interface: a trigger and a popover panel with search, keyboard
// use, single or multiple choice, and optional "create" and "manage" footers.
import { Check, ChevronDown, Plus, Settings } from 'lucide-react';
import {
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useLanguage } from '../i18n/language';
import './searchable-select.css';
import { IsolatedTexts } from './isolated-texts';
import { AFTER_TYPING } from './keystroke-order';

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

export const PANEL_MIN_WIDTH = 260;
export const PANEL_MIN_WIDTH_PLAIN = 176;
export const PANEL_MAX_HEIGHT = 360;
export const PANEL_MIN_HEIGHT = 100;
const VIEWPORT_MARGIN = 12;
const TRIGGER_GAP = 6;
const ROOM_WANTED_BELOW = 240;

function browserHasPopovers(): boolean {
  return (
    typeof HTMLElement !== 'undefined' && typeof HTMLElement.prototype.showPopover === 'function'
  );
}

/** Puts the panel under the trigger, or above it when there is clearly more room there. */
export function placeSelectPanel(trigger: HTMLElement, panel: HTMLElement, searchable: boolean) {
  const box = trigger.getBoundingClientRect();
  const viewportWidth = window.innerWidth;
  const viewportHeight = window.innerHeight;
  const width = Math.min(
    Math.max(box.width, searchable ? PANEL_MIN_WIDTH : PANEL_MIN_WIDTH_PLAIN),
    viewportWidth - 2 * VIEWPORT_MARGIN,
  );
  const left = Math.max(
    VIEWPORT_MARGIN,
    Math.min(box.left, viewportWidth - VIEWPORT_MARGIN - width),
  );
  const roomBelow = viewportHeight - box.bottom - VIEWPORT_MARGIN;
  const roomAbove = box.top - VIEWPORT_MARGIN;
  const above = roomBelow < ROOM_WANTED_BELOW && roomAbove > roomBelow;
  const maxHeight = Math.max(
    PANEL_MIN_HEIGHT,
    Math.min(PANEL_MAX_HEIGHT, above ? roomAbove : roomBelow),
  );
  const style = panel.style;
  style.position = 'fixed';
  style.margin = '0';
  style.right = 'auto';
  style.width = `${width}px`;
  style.left = `${left}px`;
  style.maxHeight = `${maxHeight}px`;
  if (above) {
    style.top = 'auto';
    style.bottom = `${viewportHeight - box.top + TRIGGER_GAP}px`;
  } else {
    style.top = `${box.bottom + TRIGGER_GAP}px`;
    style.bottom = 'auto';
  }
  panel.dataset.placement = above ? 'top' : 'bottom';
}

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
    onCreate,
    manageLabel,
    onManage,
    triggerId,
    triggerTabIndex,
    onTriggerFocus,
  } = props;
  const { t } = useLanguage();
  const baseId = useId();
  const panelId = `${baseId}-panel`;
  const listId = `${baseId}-list`;
  const optionId = (index: number) => `${baseId}-option-${index}`;

  const triggerRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  // The browser's light dismiss closes the panel on the trigger's press, before its click.
  const pressedWhileOpen = useRef(false);
  const creatingRef = useRef(false);

  const [open, setOpen] = useState(false);
  const [popoverSupported, setPopoverSupported] = useState(true);
  const [search, setSearch] = useState('');
  const [activeIndex, setActiveIndex] = useState(0);
  const [highlighted, setHighlighted] = useState(false);
  const [creating, setCreating] = useState(false);
  const [createFailed, setCreateFailed] = useState(false);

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

  const createText = search.trim();
  const offerCreate =
    onCreate !== undefined &&
    createText !== '' &&
    !options.some((option) => option.label.toLowerCase() === createText.toLowerCase());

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

  /** Arrow keys (wrapping) and, where asked, Home and End; answers whether the key was used. */
  const navigate = (event: KeyboardEvent, homeEnd: boolean): boolean => {
    const count = enabled.length;
    switch (event.key) {
      case 'ArrowDown':
        if (count) moveTo(current < 0 ? 0 : (current + 1) % count);
        return true;
      case 'ArrowUp':
        if (count) moveTo(current <= 0 ? count - 1 : current - 1);
        return true;
      case 'Home':
        if (!homeEnd) return false;
        if (count) moveTo(0);
        return true;
      case 'End':
        if (!homeEnd) return false;
        if (count) moveTo(count - 1);
        return true;
      default:
        return false;
    }
  };

  const onSearchKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Without Alt, Home and End stay with the text field and move the caret.
    if (navigate(event, event.altKey)) {
      event.preventDefault();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (activeOption) choose(activeOption);
    }
  };

  const onListKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    if (searchable) return;
    if (navigate(event, true)) {
      event.preventDefault();
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      if (activeOption) choose(activeOption);
    }
  };

  const runCreate = async () => {
    if (!onCreate || creatingRef.current) return;
    creatingRef.current = true;
    setCreating(true);
    setCreateFailed(false);
    try {
      await onCreate(createText);
      setSearch('');
      inputRef.current?.focus({ preventScroll: true });
    } catch {
      setCreateFailed(true);
    } finally {
      creatingRef.current = false;
      setCreating(false);
    }
  };

  useLayoutEffect(() => {
    if (!open) return;
    const trigger = triggerRef.current;
    const panel = panelRef.current;
    if (!trigger || !panel) return;
    const place = () => placeSelectPanel(trigger, panel, searchable);
    place();
    const usesPopover = popoverSupported && typeof panel.showPopover === 'function';
    if (usesPopover && !panel.matches(':popover-open')) panel.showPopover();
    (searchable ? inputRef.current : listRef.current)?.focus({ preventScroll: true });

    const outside = (target: EventTarget | null) =>
      !(target instanceof Node) || !(panel.contains(target) || trigger.contains(target));
    const onPress = (event: PointerEvent) => {
      if (outside(event.target)) close(false);
    };
    const onFocus = (event: FocusEvent) => {
      if (outside(event.target)) close(false);
    };
    const onToggle = (event: Event) => {
      if ((event as ToggleEvent).newState !== 'closed') return;
      // A running create keeps the panel: its outcome is shown there.
      if (creatingRef.current) panel.showPopover();
      else setOpen(false);
    };
    const resizes = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    resizes?.observe(panel);
    window.addEventListener('resize', place);
    document.addEventListener('scroll', place, true);
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('focusin', onFocus);
    panel.addEventListener('toggle', onToggle);
    return () => {
      resizes?.disconnect();
      window.removeEventListener('resize', place);
      document.removeEventListener('scroll', place, true);
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('focusin', onFocus);
      panel.removeEventListener('toggle', onToggle);
    };
  }, [open, popoverSupported, searchable]);

  useEffect(() => {
    if (!open || !activeDescendant) return;
    document.getElementById(activeDescendant)?.scrollIntoView?.({ block: 'nearest' });
  }, [open, activeDescendant]);

  const tooltip = iconOnly
    ? chosenLabels.length
      ? `${label}: ${chosenLabels.join(', ')}`
      : label
    : undefined;
  const triggerText =
    triggerLabel ??
    (chosenLabels.length ? <IsolatedTexts texts={chosenLabels} separator=", " /> : null);

  return (
    <div
      className={[
        'searchable-select',
        iconOnly ? 'searchable-select-icon-only' : null,
        open ? 'is-open' : null,
        className,
      ]
        .filter(Boolean)
        .join(' ')}
    >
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
          pressedWhileOpen.current = open;
        }}
        onClick={() => {
          const wasOpen = open || pressedWhileOpen.current;
          pressedWhileOpen.current = false;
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
            {props.multiple && triggerLabel === undefined ? (
              <span className="searchable-select-count">{props.value.length}</span>
            ) : null}
            <ChevronDown aria-hidden="true" size={14} className="searchable-select-chevron" />
          </>
        )}
      </button>
      {open ? (
        <div
          ref={panelRef}
          id={panelId}
          role="dialog"
          aria-label={label}
          className={
            popoverSupported
              ? 'searchable-select-panel'
              : 'searchable-select-panel searchable-select-fallback-open'
          }
          popover={popoverSupported ? 'auto' : undefined}
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            event.preventDefault();
            event.stopPropagation();
            close(true);
          }}
        >
          {searchable ? (
            <input
              ref={inputRef}
              type="text"
              role="combobox"
              className="searchable-select-search"
              aria-label={`${t('common.search', 'Search')}: ${label}`}
              aria-expanded="true"
              aria-controls={listId}
              aria-autocomplete="list"
              aria-activedescendant={activeDescendant}
              placeholder={t('common.search', 'Search')}
              autoComplete="off"
              spellCheck={false}
              value={search}
              onChange={(event) => {
                setSearch(event.target.value);
                setActiveIndex(0);
                setHighlighted(true);
              }}
              onKeyDown={onSearchKeyDown}
            />
          ) : null}
          <ul
            ref={listRef}
            id={listId}
            role="listbox"
            className="searchable-select-options"
            aria-label={label}
            aria-multiselectable={props.multiple || undefined}
            aria-activedescendant={searchable ? undefined : activeDescendant}
            tabIndex={searchable ? -1 : 0}
            onKeyDown={onListKeyDown}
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
                    className={
                      props.multiple ? 'searchable-select-checkbox' : 'searchable-select-check'
                    }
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
          {matching.length === 0 ? (
            <p className="searchable-select-empty">{t('common.noResults', 'No results found.')}</p>
          ) : null}
          {createFailed ? (
            <p className="searchable-select-error" role="alert">
              {t('validation.createTagFailed', 'Could not create tag. Retry.')}
            </p>
          ) : null}
          {offerCreate ? (
            <button
              type="button"
              className="searchable-select-footer"
              aria-disabled={creating || undefined}
              // It creates what was typed, the last keys too.
              {...{ [AFTER_TYPING]: '' }}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => void runCreate()}
            >
              <Plus aria-hidden="true" size={14} />
              <span>
                {creating
                  ? t('common.saving', 'Saving...')
                  : `${t('common.create', 'Create')}: ${createText}`}
              </span>
            </button>
          ) : null}
          {onManage ? (
            <button
              type="button"
              className="searchable-select-footer searchable-select-manage"
              onClick={() => {
                close(false);
                onManage();
              }}
            >
              <Settings aria-hidden="true" size={14} />
              <span>{manageLabel ?? t('common.manage', 'Manage')}</span>
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
