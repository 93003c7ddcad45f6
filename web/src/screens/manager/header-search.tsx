// A search button for a dialog header that opens its field in a small popover below it.
import { Search } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { SearchField } from '../../kit/kit-pieces';
import { useMotionPresence } from '../../kit/motion-presence';
import './entity-manager.css';

const DEFAULT_WIDTH = 200;
const VIEWPORT_MARGIN = 12;
const TRIGGER_GAP = 8;

/** Right-aligns the popover with the trigger, below it, inside the viewport. */
export function placeHeaderSearch(trigger: HTMLElement, popover: HTMLElement) {
  const box = trigger.getBoundingClientRect();
  const wanted = Number.parseFloat(
    getComputedStyle(trigger).getPropertyValue('--page-search-width'),
  );
  const viewport = window.innerWidth;
  const width = Math.max(
    0,
    Math.min(Number.isFinite(wanted) && wanted > 0 ? wanted : DEFAULT_WIDTH, viewport - 24),
  );
  const left = Math.min(
    Math.max(box.right - width, VIEWPORT_MARGIN),
    Math.max(VIEWPORT_MARGIN, viewport - VIEWPORT_MARGIN - width),
  );
  popover.style.position = 'fixed';
  popover.style.margin = '0';
  popover.style.width = `${width}px`;
  popover.style.left = `${left}px`;
  popover.style.top = `${box.bottom + TRIGGER_GAP}px`;
}

function showAsPopover(element: HTMLElement) {
  // In the top layer the popover stays above the modal dialog that holds its trigger.
  if (typeof element.showPopover !== 'function') return;
  try {
    if (!element.matches(':popover-open')) element.showPopover();
  } catch {
    // Without popovers the fixed element still shows in place.
  }
}

export interface HeaderSearchProps {
  value: string;
  onChange: (text: string) => void;
  disabled?: boolean;
}

export function HeaderSearch({ value, onChange, disabled = false }: HeaderSearchProps) {
  const { t } = useLanguage();
  const [wantOpen, setWantOpen] = useState(false);
  // A search that becomes disabled closes, and stays closed once it is enabled again.
  if (disabled && wantOpen) setWantOpen(false);
  const open = wantOpen && !disabled;
  const { mounted, state } = useMotionPresence(open);
  const trigger = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const label = t('common.search', 'Search');

  useLayoutEffect(() => {
    const anchor = trigger.current;
    const panel = popover.current;
    if (!mounted || !anchor || !panel) return;
    showAsPopover(panel);
    const place = () => placeHeaderSearch(anchor, panel);
    place();
    window.addEventListener('resize', place);
    document.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      document.removeEventListener('scroll', place, true);
    };
  }, [mounted]);

  useEffect(() => {
    if (!open) return;
    field.current?.focus({ preventScroll: true });
    const outside = (target: EventTarget | null) =>
      !(target instanceof Node) ||
      (!popover.current?.contains(target) && !trigger.current?.contains(target));
    const onPress = (event: PointerEvent) => {
      if (outside(event.target)) setWantOpen(false);
    };
    const onFocus = (event: FocusEvent) => {
      if (outside(event.target)) setWantOpen(false);
    };
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('focusin', onFocus);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('focusin', onFocus);
    };
  }, [open]);

  return (
    <div className="header-search">
      <button
        ref={trigger}
        type="button"
        className={`icon-button header-search-trigger${value.trim() ? ' is-active' : ''}`}
        aria-label={label}
        data-tooltip={label}
        aria-haspopup="dialog"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setWantOpen((current) => !current)}
      >
        <Search aria-hidden="true" size={18} />
      </button>
      {mounted ? (
        <div
          ref={popover}
          role="dialog"
          aria-label={label}
          className="header-search-popover"
          popover="manual"
          data-motion-state={state}
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            // Escape closes the search only, not the dialog around it.
            event.preventDefault();
            event.stopPropagation();
            setWantOpen(false);
            trigger.current?.focus();
          }}
        >
          <SearchField
            value={value}
            onChange={onChange}
            inputRef={field}
            aria-label={label}
            placeholder={label}
            inputMode="search"
            enterKeyHint="search"
            onClear={() => field.current?.focus()}
          />
        </div>
      ) : null}
    </div>
  );
}
