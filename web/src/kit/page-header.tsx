// The page header controls of the workspace screens: the search that folds into a button, the
// filters that fold into a popover, the create button, the collection toolbar and two card parts.
import { Clock, LayoutGrid, List, Plus, Search, SlidersHorizontal, Star, X } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { useLanguage } from '../i18n/language';
import { SearchField } from './kit-pieces';
import { PRESENCE_EXIT_MS, useMotionPresence } from './motion-presence';
import './page-header.css';

export const SEARCH_COMPACT_BELOW = 920;
export const SEARCH_WIDE_FROM = 932;
const SEARCH_POPOVER_WIDTH = 274;
const VIEWPORT_MARGIN = 12;
const POPOVER_GAP = 6;
const FILTERS_HYSTERESIS = 12;
const SLIDE_EASING = 'cubic-bezier(0.2, 0, 0, 1)';

const joinClasses = (...names: (string | false | null | undefined)[]) =>
  names.filter(Boolean).join(' ');

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function'
    ? window.matchMedia('(prefers-reduced-motion: reduce)').matches
    : false;
}

/** Whether the search should fold, given the header width and whether it is folded now. */
export function isSearchCompact(width: number, compact: boolean, quickAssistant: boolean) {
  return quickAssistant || width < (compact ? SEARCH_WIDE_FROM : SEARCH_COMPACT_BELOW);
}

export interface PageSearchProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  ariaLabel?: string;
  className?: string;
}

export function PageSearch({
  value,
  onChange,
  placeholder,
  ariaLabel,
  className,
}: PageSearchProps) {
  const { t } = useLanguage();
  const label = ariaLabel ?? t('common.search', 'Search');
  const hint = placeholder ?? t('common.search', 'Search');
  const popoverId = useId();
  const rootRef = useRef<HTMLDivElement>(null);
  const inlineRef = useRef<HTMLInputElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const popoverInputRef = useRef<HTMLInputElement>(null);
  const compactRef = useRef(false);
  const focusAfterChange = useRef<'inline' | 'popover' | null>(null);
  const [compact, setCompact] = useState(false);
  const [open, setOpen] = useState(false);
  const presence = useMotionPresence(open && compact);
  const hasQuery = value.trim() !== '';

  const measure = useCallback(() => {
    const root = rootRef.current;
    if (!root) return;
    const header = root.closest('.page-header') ?? root.parentElement;
    const width = header ? header.getBoundingClientRect().width : window.innerWidth;
    const shell = root.closest('.talvor-shell') ?? document.querySelector('.talvor-shell');
    const quick = shell?.classList.contains('with-quick-assistant') ?? false;
    const next = isSearchCompact(width, compactRef.current, quick);
    if (next === compactRef.current) return;
    compactRef.current = next;
    const focused = document.activeElement;
    if (next && focused === inlineRef.current) {
      focusAfterChange.current = 'popover';
      setOpen(true);
    } else if (!next && focused instanceof Node && root.contains(focused)) {
      focusAfterChange.current = 'inline';
      setOpen(false);
    }
    setCompact(next);
  }, []);

  useLayoutEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    measure();
    const header = root.closest('.page-header') ?? root.parentElement;
    const shell = root.closest('.talvor-shell') ?? document.querySelector('.talvor-shell');
    const sizes = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    if (header) sizes?.observe(header);
    const classes = shell ? new MutationObserver(measure) : null;
    if (shell) classes?.observe(shell, { attributes: true, attributeFilter: ['class'] });
    window.addEventListener('resize', measure);
    return () => {
      sizes?.disconnect();
      classes?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [measure]);

  // The input that should hold the focus is usable only once the change has rendered.
  useEffect(() => {
    const target = focusAfterChange.current;
    if (target === 'inline' && !compact) {
      focusAfterChange.current = null;
      inlineRef.current?.focus({ preventScroll: true });
    } else if (target === 'popover' && compact && presence.mounted) {
      focusAfterChange.current = null;
      popoverInputRef.current?.focus({ preventScroll: true });
    }
  }, [compact, presence.mounted]);

  const showPopover = open && compact;
  useLayoutEffect(() => {
    if (!showPopover) return;
    const root = rootRef.current;
    const button = buttonRef.current;
    const popover = popoverRef.current;
    if (!root || !button || !popover) return;
    const place = () => {
      const box = button.getBoundingClientRect();
      const width = Math.min(SEARCH_POPOVER_WIDTH, window.innerWidth - 2 * VIEWPORT_MARGIN);
      const left = Math.max(
        VIEWPORT_MARGIN,
        Math.min(box.left, window.innerWidth - VIEWPORT_MARGIN - width),
      );
      popover.style.position = 'fixed';
      popover.style.width = `${width}px`;
      popover.style.left = `${left}px`;
      popover.style.top = `${box.bottom + POPOVER_GAP}px`;
    };
    place();
    const onPress = (event: PointerEvent) => {
      if (event.pointerType !== 'mouse' && event.pointerType !== 'touch' && event.pointerType)
        return;
      if (event.target instanceof Node && root.contains(event.target)) return;
      setOpen(false);
    };
    window.addEventListener('resize', place);
    document.addEventListener('scroll', place, true);
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      window.removeEventListener('resize', place);
      document.removeEventListener('scroll', place, true);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [showPopover]);

  const buttonLabel = hasQuery ? `${label}: "${value}"` : label;

  return (
    <div
      ref={rootRef}
      className={joinClasses('page-actions-search', compact && 'is-compact', className)}
      data-tour="search"
      onKeyDown={(event) => {
        if (event.key !== 'Escape' || !showPopover) return;
        event.preventDefault();
        event.stopPropagation();
        setOpen(false);
        buttonRef.current?.focus({ preventScroll: true });
      }}
    >
      <div className="search-bar-inline" inert={compact} hidden={compact}>
        <SearchField
          inputRef={inlineRef}
          value={value}
          onChange={onChange}
          placeholder={hint}
          aria-label={label}
          onClear={() => inlineRef.current?.focus({ preventScroll: true })}
          onKeyDown={(event) => {
            if (event.key !== 'Escape' || value === '') return;
            event.preventDefault();
            event.stopPropagation();
            onChange('');
          }}
        />
      </div>
      <button
        ref={buttonRef}
        type="button"
        className={joinClasses(
          'icon-button search-button-compact',
          hasQuery && 'has-query',
          showPopover && 'is-open',
        )}
        inert={!compact}
        hidden={!compact}
        aria-label={buttonLabel}
        title={buttonLabel}
        aria-pressed={hasQuery}
        aria-expanded={showPopover}
        aria-controls={showPopover ? popoverId : undefined}
        onClick={() => {
          if (showPopover) {
            setOpen(false);
            return;
          }
          focusAfterChange.current = 'popover';
          setOpen(true);
        }}
      >
        <Search aria-hidden="true" size={16} />
        {hasQuery ? <span className="search-indicator-dot" aria-hidden="true" /> : null}
      </button>
      {presence.mounted && compact ? (
        <div
          ref={popoverRef}
          id={popoverId}
          role="dialog"
          aria-label={label}
          className="search-popover-dropdown"
          data-motion-state={presence.state}
        >
          <SearchField
            inputRef={popoverInputRef}
            value={value}
            onChange={onChange}
            placeholder={hint}
            aria-label={label}
            onClear={() => popoverInputRef.current?.focus({ preventScroll: true })}
          />
        </div>
      ) : null}
    </div>
  );
}

export interface PageFiltersProps {
  compact?: boolean;
  activeCount?: number;
  className?: string;
  children?: ReactNode;
  secondary?: ReactNode;
  onClear?: () => void;
}

// Marks a control in a filter whose action leads away from the filters.
const LEAVES_FILTERS = '[data-leaves-filters]';
const SLIDING_ITEMS = '.page-actions-primary, .task-columns, .create-task-button';

function boxWidth(element: Element): number {
  return element.getBoundingClientRect().width;
}

function gapOf(element: Element): number {
  const gap = Number.parseFloat(getComputedStyle(element).columnGap);
  return Number.isFinite(gap) ? gap : 0;
}

/**
 * Whether the header lacks the room for the filters beside its other items; `narrow` adds a
 * margin so that the state does not flip back and forth at the edge.
 */
export function filtersAreNarrow(header: Element, slot: Element, narrow: boolean): boolean {
  const actions = header.querySelector('.page-actions');
  const items = [
    ...(actions ? [...actions.children] : []).filter(
      (item) => item !== slot && !item.classList.contains('page-filters-toggle'),
    ),
    ...[...header.children].filter((item) => item.classList.contains('create-task-button')),
  ].filter((item) => !(item as HTMLElement).hidden);
  const icons = slot.querySelector('.page-filters-icons');
  const iconChildren = icons ? [...icons.children] : [];
  const iconsWidth =
    iconChildren.reduce((sum, child) => sum + boxWidth(child), 0) +
    (icons && iconChildren.length > 1 ? gapOf(icons) * (iconChildren.length - 1) : 0);
  const columnGap = actions ? gapOf(actions) : 0;
  const needed =
    items.reduce((sum, item) => sum + boxWidth(item), 0) +
    iconsWidth +
    columnGap * items.length +
    (narrow ? FILTERS_HYSTERESIS : 0);
  const style = getComputedStyle(header);
  const inner =
    boxWidth(header) -
    (Number.parseFloat(style.paddingLeft) || 0) -
    (Number.parseFloat(style.paddingRight) || 0);
  return needed > inner;
}

export function PageFilters({
  compact = false,
  activeCount = 0,
  className = 'page-actions-filters',
  children,
  secondary,
  onClear,
}: PageFiltersProps) {
  const { t } = useLanguage();
  const slotId = useId();
  const toggleRef = useRef<HTMLButtonElement>(null);
  const slotRef = useRef<HTMLDivElement>(null);
  const narrowRef = useRef(false);
  const slideFrom = useRef<Map<Element, DOMRect> | null>(null);
  const focusFirstFilter = useRef(false);
  const [narrow, setNarrow] = useState(false);
  const [open, setOpen] = useState(false);
  const clearLabel = t('common.clearFilters', 'Clear filters');
  const filtersLabel = t('common.filters', 'Filters');

  const clear =
    onClear && activeCount > 0 ? (
      <button
        type="button"
        className="page-filters-clear"
        aria-label={clearLabel}
        title={clearLabel}
        onClick={onClear}
      >
        <X aria-hidden="true" size={14} />
        <span>{clearLabel}</span>
      </button>
    ) : null;

  useLayoutEffect(() => {
    const slot = slotRef.current;
    const header = slot?.closest('.page-header');
    if (!compact || !slot || !header) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const next = filtersAreNarrow(header, slot, narrowRef.current);
      if (next === narrowRef.current) return;
      slideFrom.current = new Map(
        [...header.querySelectorAll(SLIDING_ITEMS)].map((item) => [
          item,
          item.getBoundingClientRect(),
        ]),
      );
      narrowRef.current = next;
      const focused = document.activeElement;
      // Read now: hiding the toggle may take the focus from it before the change has rendered.
      focusFirstFilter.current = !next && focused === toggleRef.current;
      if (next && focused instanceof Node && slot.contains(focused)) setOpen(true);
      if (!next) setOpen(false);
      setNarrow(next);
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measure();
    const sizes = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
    const watched = [
      header,
      ...header.querySelectorAll(SLIDING_ITEMS),
      ...slot.querySelectorAll('.page-filters-icons'),
    ];
    for (const element of watched) sizes?.observe(element);
    const content = new MutationObserver(schedule);
    content.observe(header, { childList: true, subtree: true });
    window.addEventListener('resize', schedule);
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      sizes?.disconnect();
      content.disconnect();
      window.removeEventListener('resize', schedule);
    };
  }, [compact]);

  // After a change of state: hand the focus on and slide the moved items from where they were.
  useLayoutEffect(() => {
    if (focusFirstFilter.current) {
      focusFirstFilter.current = false;
      slotRef.current
        ?.querySelector<HTMLElement>('.page-filters-icons button')
        ?.focus({ preventScroll: true });
    }
    const from = slideFrom.current;
    slideFrom.current = null;
    if (!from || prefersReducedMotion()) return;
    for (const [item, before] of from) {
      if (!item.isConnected || typeof (item as HTMLElement).animate !== 'function') continue;
      const after = item.getBoundingClientRect();
      const dx = before.left - after.left;
      const dy = before.top - after.top;
      if (Math.abs(dx) < 1 && Math.abs(dy) < 1) continue;
      (item as HTMLElement).animate(
        [{ transform: `translate(${dx}px, ${dy}px)` }, { transform: 'none' }],
        { duration: PRESENCE_EXIT_MS, easing: SLIDE_EASING },
      );
    }
  }, [narrow]);

  // The open popover closes on a press anywhere outside it and its toggle (another layout, the
  // board), on the focus going elsewhere, and on Escape wherever the focus is, unless something
  // inside already took the key.
  const slotOpen = narrow && open;
  useEffect(() => {
    if (!slotOpen) return;
    const outside = (target: EventTarget | null) =>
      !(target instanceof Node) ||
      (!slotRef.current?.contains(target) && !toggleRef.current?.contains(target));
    const press = (event: PointerEvent) => {
      if (outside(event.target)) setOpen(false);
    };
    const key = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      const focused = document.activeElement;
      setOpen(false);
      if (focused === document.body || !outside(focused)) {
        toggleRef.current?.focus({ preventScroll: true });
      }
    };
    // The person moved on to something else (a panel a filter's own action opened, Tab past the
    // last filter): the popover would only hang over it.
    const focus = (event: FocusEvent) => {
      if (outside(event.target) && event.target !== document.body) setOpen(false);
    };
    document.addEventListener('pointerdown', press, true);
    document.addEventListener('keydown', key);
    document.addEventListener('focusin', focus);
    return () => {
      document.removeEventListener('pointerdown', press, true);
      document.removeEventListener('keydown', key);
      document.removeEventListener('focusin', focus);
    };
  }, [slotOpen]);

  // The open popover hangs under its toggle, kept inside the header, rather than at the header's
  // far end over content that has nothing to do with it. The header may narrow while it is open
  // (a panel docks beside the page): the popover then narrows and moves with it rather than stick
  // out past the page.
  useLayoutEffect(() => {
    const slot = slotRef.current;
    const toggle = toggleRef.current;
    if (!slotOpen || !slot || !toggle) return;
    const place = () => {
      const header = slot.offsetParent;
      if (!(header instanceof HTMLElement)) return;
      const headerBox = header.getBoundingClientRect();
      slot.style.setProperty('--page-header-width', `${headerBox.width}px`);
      const width = slot.getBoundingClientRect().width;
      const wanted = toggle.getBoundingClientRect().left - headerBox.left;
      slot.style.left = `${Math.max(0, Math.min(wanted, headerBox.width - width))}px`;
      slot.style.right = 'auto';
    };
    place();
    const sizes = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    if (slot.offsetParent) sizes?.observe(slot.offsetParent);
    sizes?.observe(slot);
    window.addEventListener('resize', place);
    return () => {
      sizes?.disconnect();
      window.removeEventListener('resize', place);
      slot.style.left = '';
      slot.style.right = '';
      slot.style.removeProperty('--page-header-width');
    };
  }, [slotOpen]);

  if (!compact) {
    return (
      <>
        <div className={className} data-tour="filters">
          {children}
          {clear}
        </div>
        {secondary}
      </>
    );
  }

  return (
    <>
      <button
        ref={toggleRef}
        type="button"
        className="icon-button page-filters-toggle"
        data-visible={narrow ? 'true' : undefined}
        inert={!narrow}
        hidden={!narrow}
        aria-label={filtersLabel}
        title={filtersLabel}
        aria-expanded={slotOpen}
        aria-controls={slotId}
        onClick={() => setOpen((value) => !value)}
        onKeyDown={(event) => {
          if (event.key !== 'Escape' || !slotOpen) return;
          event.preventDefault();
          event.stopPropagation();
          setOpen(false);
        }}
      >
        <SlidersHorizontal aria-hidden="true" size={16} />
        {activeCount > 0 ? <span className="page-filters-count">{activeCount}</span> : null}
      </button>
      <div
        ref={slotRef}
        id={slotId}
        className={joinClasses(className, 'page-filters-slot', narrow && 'is-narrow')}
        data-open={slotOpen ? 'true' : 'false'}
        // Kept in the layout while closed so that the filters can still be measured.
        inert={narrow && !slotOpen}
        aria-hidden={narrow && !slotOpen ? true : undefined}
        onKeyDown={(event) => {
          if (event.key !== 'Escape' || !slotOpen) return;
          event.preventDefault();
          event.stopPropagation();
          setOpen(false);
          toggleRef.current?.focus({ preventScroll: true });
        }}
        // A filter's action that takes the person elsewhere (a select's "Manage" footer) is done
        // with the filters, whether or not what it opens takes the focus.
        onClick={(event) => {
          if (event.target instanceof Element && event.target.closest(LEAVES_FILTERS)) {
            setOpen(false);
          }
        }}
      >
        <div className="page-filters-icons">
          {children}
          {secondary}
          {clear}
        </div>
      </div>
    </>
  );
}

export interface CreateButtonProps {
  label: string;
  disabled?: boolean;
  onClick: () => void;
}

export function CreateButton({ label, disabled = false, onClick }: CreateButtonProps) {
  const { t } = useLanguage();
  return (
    <button
      type="button"
      className="secondary-button create-task-button"
      data-tour="create"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
    >
      <Plus aria-hidden="true" size={16} />
      <span>{t('common.create', 'Create')}</span>
    </button>
  );
}

export type CollectionMode = 'grid' | 'list';

export interface CollectionToolbarProps {
  mode: CollectionMode;
  onModeChange: (mode: CollectionMode) => void;
  layoutLabel: string;
  query: string;
  onQueryChange: (query: string) => void;
  searchLabel: string;
  primaryActions?: ReactNode;
  filters?: ReactNode;
  extraActions?: ReactNode;
  createLabel: string;
  onCreate: () => void;
  createDisabled?: boolean;
}

export function CollectionToolbar({
  mode,
  onModeChange,
  layoutLabel,
  query,
  onQueryChange,
  searchLabel,
  primaryActions,
  filters,
  extraActions,
  createLabel,
  onCreate,
  createDisabled = false,
}: CollectionToolbarProps) {
  const modes = [
    { mode: 'grid', label: 'Grid', icon: <LayoutGrid aria-hidden="true" size={16} /> },
    { mode: 'list', label: 'List', icon: <List aria-hidden="true" size={16} /> },
  ] as const;
  return (
    <header className="page-header" data-tour="collection-actions">
      <div className="page-actions">
        <div className="page-actions-primary">
          <fieldset className="display-mode" aria-label={layoutLabel} data-tour="content-layout">
            {modes.map((option) => (
              <button
                key={option.mode}
                type="button"
                aria-label={option.label}
                title={option.label}
                aria-pressed={mode === option.mode}
                className={mode === option.mode ? 'is-active' : undefined}
                onClick={() => onModeChange(option.mode)}
              >
                {option.icon}
              </button>
            ))}
          </fieldset>
          <PageSearch value={query} onChange={onQueryChange} ariaLabel={searchLabel} />
        </div>
        {filters}
        {primaryActions ? <div className="collection-star-action">{primaryActions}</div> : null}
        {extraActions}
      </div>
      <CreateButton label={createLabel} disabled={createDisabled} onClick={onCreate} />
    </header>
  );
}

export interface NoteCardHeaderProps {
  title: string;
  starred?: boolean;
  onOpen: () => void;
  actions?: ReactNode;
}

export function NoteCardHeader({ title, starred = false, onOpen, actions }: NoteCardHeaderProps) {
  return (
    <header className="note-card-header">
      <h2>
        <button type="button" className="note-open note-title" onClick={onOpen}>
          {starred ? (
            <Star aria-hidden="true" size={14} fill="currentColor" className="note-starred" />
          ) : null}
          <span>{title}</span>
        </button>
      </h2>
      {actions}
    </header>
  );
}

export interface EntityTimestampProps {
  at: string;
  label: string;
}

export function EntityTimestamp({ at, label }: EntityTimestampProps) {
  return (
    <time className="entity-timestamp" dateTime={at} title={label}>
      <Clock aria-hidden="true" size={12} />
      <span>{label}</span>
    </time>
  );
}
