// The "more actions" menus of cards and rows, placed as popovers, and their closing rules.
import { EllipsisVertical, Star } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import './actions-menu.css';

export const OPEN_MENUS_SELECTOR = '.task-actions-menu[open], .list-card-menu[open]';

export interface MenuAction {
  key: string;
  icon?: ReactNode;
  label: ReactNode;
  ariaLabel?: string;
  pressed?: boolean;
  destructive?: boolean;
  disabled?: boolean;
  onClick: () => void;
}

export function closeOpenMenus(selector: string = OPEN_MENUS_SELECTOR) {
  for (const menu of document.querySelectorAll<HTMLDetailsElement>(selector)) menu.open = false;
}

/**
 * The menu's entries are drawn over the page but sit inside their row, and the engine hands a
 * removed entry's hover to its parent until the pointer next moves: without this, the row of a
 * menu that just closed would stay highlighted under a still pointer. The marked rows drop their
 * hover look until then.
 */
export function markStaleHover(from: Element) {
  const stale: Element[] = [];
  for (let node = from.parentElement; node; node = node.parentElement) {
    if (!node.matches(':hover')) continue;
    node.setAttribute('data-stale-hover', '');
    stale.push(node);
  }
  if (stale.length === 0) return;
  const clear = () => {
    document.removeEventListener('pointermove', clear, true);
    for (const node of stale) node.removeAttribute('data-stale-hover');
  };
  document.addEventListener('pointermove', clear, true);
}

function supportsPopover(element: HTMLElement): boolean {
  return typeof element.showPopover === 'function';
}

/** Puts an open menu's popover next to its summary, inside the window. */
function placePopover(summary: HTMLElement, popover: HTMLElement) {
  const box = summary.getBoundingClientRect();
  const maxHeight = window.innerHeight - 16;
  popover.style.position = 'fixed';
  popover.style.maxHeight = `${maxHeight}px`;
  popover.style.overflowY = 'auto';
  popover.style.margin = '0';
  const height = Math.min(popover.getBoundingClientRect().height, maxHeight);
  let top = box.bottom + 4;
  if (top + height > window.innerHeight - 8) top = Math.max(8, box.top - 4 - height);
  const right = Math.max(8, window.innerWidth - box.right);
  popover.style.top = `${top}px`;
  popover.style.right = `${right}px`;
  popover.style.left = 'auto';
}

export interface ActionsMenuProps {
  label: string;
  actions: readonly MenuAction[];
  disabled?: boolean;
  /** Shown above the entries. */
  children?: ReactNode;
  /** Shown below the entries. */
  footer?: ReactNode;
  /** The menu's own classes: a row's menu by default, `list-card-menu` for a card's options. */
  className?: string;
  popoverClassName?: string;
}

export function ActionsMenu({
  label,
  actions,
  disabled = false,
  children,
  footer,
  className = 'task-actions-menu',
  popoverClassName = 'task-actions',
}: ActionsMenuProps) {
  const details = useRef<HTMLDetailsElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  // The entries exist only while the menu is open: a board of thousands of rows carries one
  // summary per row, not thousands of hidden menus.
  const [open, setOpen] = useState(false);

  useEffect(() => {
    const menu = details.current;
    const panel = popover.current;
    if (!menu || !panel) return;
    const onToggle = () => {
      if (!menu.open) markStaleHover(menu);
      flushSync(() => setOpen(menu.open));
      const summary = menu.querySelector('summary');
      if (!supportsPopover(panel) || !summary) return;
      if (menu.open) {
        panel.showPopover();
        placePopover(summary, panel);
      } else if (panel.matches(':popover-open')) panel.hidePopover();
    };
    menu.addEventListener('toggle', onToggle);
    return () => menu.removeEventListener('toggle', onToggle);
  }, []);

  return (
    <details ref={details} className={className}>
      <summary
        aria-label={label}
        aria-disabled={disabled || undefined}
        onClick={(event) => {
          if (disabled) event.preventDefault();
        }}
      >
        <EllipsisVertical aria-hidden="true" size={16} />
      </summary>
      <div ref={popover} className={popoverClassName} popover="manual">
        {open ? children : null}
        {(open ? actions : []).map((action) => (
          <button
            key={action.key}
            type="button"
            className={
              action.destructive ? 'task-menu-item destructive-menu-item' : 'task-menu-item'
            }
            aria-label={action.ariaLabel}
            aria-pressed={action.pressed}
            disabled={action.disabled}
            onClick={() => {
              closeOpenMenus();
              action.onClick();
            }}
          >
            {action.key === 'star' ? (
              <Star aria-hidden="true" size={16} fill={action.pressed ? 'currentColor' : 'none'} />
            ) : (
              action.icon
            )}
            {action.label}
          </button>
        ))}
        {open ? footer : null}
      </div>
    </details>
  );
}

/** Closes open menus on a press outside, Escape, scrolling elsewhere and window resizing. */
export function useCloseMenusOnOutside(selector: string = OPEN_MENUS_SELECTOR) {
  useEffect(() => {
    const openMenus = () => [...document.querySelectorAll<HTMLDetailsElement>(selector)];
    const onPointer = (event: PointerEvent) => {
      for (const menu of openMenus()) {
        if (!menu.contains(event.target as Node)) menu.open = false;
      }
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      const menus = openMenus();
      if (!menus.length) return;
      for (const menu of menus) {
        menu.open = false;
        menu.querySelector('summary')?.focus();
      }
      event.preventDefault();
      event.stopPropagation();
    };
    const onScroll = (event: Event) => {
      for (const menu of openMenus()) {
        if (!menu.contains(event.target as Node)) menu.open = false;
      }
    };
    const onResize = () => closeOpenMenus(selector);
    document.addEventListener('pointerdown', onPointer);
    document.addEventListener('keydown', onKey);
    document.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onResize);
    return () => {
      document.removeEventListener('pointerdown', onPointer);
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
    };
  }, [selector]);
}
