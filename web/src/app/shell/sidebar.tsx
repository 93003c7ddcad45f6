// The workspace's main navigation: one button per module in the account's order, reordered by
// dragging, by Alt+Up/Down or in the sidebar settings dialog.
import './sidebar.css';
import {
  AlarmClock,
  ChevronDown,
  ChevronUp,
  FileText,
  LayoutDashboard,
  ListChecks,
  MessageSquare,
  NotebookPen,
  Repeat,
  RotateCcw,
  type LucideIcon,
} from 'lucide-react';
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
} from 'react';
import { useLanguage, type Translate } from '../../i18n/language';
import { ModalDialog } from '../../kit/modal-dialog';
import {
  defaultSidebarLayout,
  move,
  sameOrder,
  useSidebarLayout,
  type SidebarItem,
  type SidebarLayout,
  type SidebarLayoutError,
  type SidebarLayoutStorage,
} from './sidebar-layout';

const DRAG_THRESHOLD_PX = 6;
const EDGE_ZONE_PX = 24;
const EDGE_SCROLL_PX = 16;
const SLIDE_MS = 140;

interface ItemLook {
  key: string;
  fallback: string;
  icon: LucideIcon;
  /** The button's own shorter text, where it differs from the label. */
  short?: [key: string, fallback: string];
}

const ITEM_LOOKS: Readonly<Record<SidebarItem, ItemLook>> = {
  dashboard: { key: 'nav.dashboard', fallback: 'Dashboard', icon: LayoutDashboard },
  notes: { key: 'nav.notes', fallback: 'Notes', icon: NotebookPen },
  documents: {
    key: 'nav.documents',
    fallback: 'Documents',
    icon: FileText,
    short: ['nav.docs', 'Docs'],
  },
  tasks: { key: 'nav.tasks', fallback: 'Tasks', icon: ListChecks },
  routines: { key: 'nav.routines', fallback: 'Routines', icon: Repeat },
  reminders: { key: 'nav.reminders', fallback: 'Reminders', icon: AlarmClock },
  chat: { key: 'nav.chat', fallback: 'Chat', icon: MessageSquare },
};

export function sidebarItemLabel(t: Translate, item: SidebarItem): string {
  const look = ITEM_LOOKS[item];
  return t(look.key, look.fallback);
}

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function'
    ? window.matchMedia('(prefers-reduced-motion: reduce)').matches
    : false;
}

/** The order of the items a surface shows, taken from a whole order. */
function shownIn(order: readonly SidebarItem[], shown: readonly SidebarItem[]): SidebarItem[] {
  return order.filter((id) => shown.includes(id));
}

export interface SidebarProps {
  activeModule: string;
  showReminders: boolean;
  onNavigate: (module: SidebarItem) => void;
  storage?: SidebarLayoutStorage | null;
  settingsOpen: boolean;
  onOpenSettings: () => void;
  onCloseSettings: () => void;
}

interface Press {
  item: SidebarItem;
  pointerId: number;
  x: number;
  y: number;
  dragging: boolean;
  element: HTMLElement;
}

interface DragView {
  item: SidebarItem;
  target: SidebarItem | null;
}

export function Sidebar({
  activeModule,
  showReminders,
  onNavigate,
  storage,
  settingsOpen,
  onOpenSettings,
  onCloseSettings,
}: SidebarProps) {
  const { t } = useLanguage();
  const { layout, ready, error, save, retry } = useSidebarLayout(storage);
  const hintId = useId();
  const listed = useMemo(
    () => layout.order.filter((id) => showReminders || id !== 'reminders'),
    [layout.order, showReminders],
  );
  const visible = useMemo(
    () => listed.filter((id) => !layout.hidden.includes(id)),
    [listed, layout.hidden],
  );
  const [announcement, setAnnouncement] = useState('');
  const [drag, setDrag] = useState<DragView | null>(null);

  const navRef = useRef<HTMLElement | null>(null);
  const buttons = useRef(new Map<SidebarItem, HTMLButtonElement>());
  const press = useRef<Press | null>(null);
  const swallowClick = useRef(false);
  const slideFrom = useRef<Map<SidebarItem, number> | null>(null);
  const focusAfterMove = useRef<SidebarItem | null>(null);

  const blocked = !ready || settingsOpen;
  // The layout leaving ready or the dialog opening ends a running drag without a move.
  if (blocked && drag) setDrag(null);

  const endPress = useCallback(() => {
    const current = press.current;
    press.current = null;
    if (!current) return;
    if (current.dragging) swallowClick.current = true;
    try {
      if (current.element.hasPointerCapture?.(current.pointerId))
        current.element.releasePointerCapture(current.pointerId);
    } catch {
      // The element may already be gone; the capture went with it.
    }
  }, []);

  const cancelDrag = useCallback(() => {
    endPress();
    setDrag(null);
  }, [endPress]);

  useEffect(() => {
    if (blocked) endPress();
  }, [blocked, endPress]);

  const dragging = drag !== null;
  useEffect(() => {
    if (!dragging) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      cancelDrag();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', cancelDrag);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', cancelDrag);
    };
  }, [dragging, cancelDrag]);

  // Moved buttons slide from their old places; focus goes back to a button moved by keyboard.
  const visibleKey = visible.join(' ');
  useLayoutEffect(() => {
    const from = slideFrom.current;
    slideFrom.current = null;
    if (from && !prefersReducedMotion()) {
      for (const [id, top] of from) {
        const element = buttons.current.get(id);
        if (!element || typeof element.animate !== 'function') continue;
        const offset = top - element.getBoundingClientRect().top;
        if (offset === 0) continue;
        element.animate(
          [{ transform: `translateY(${offset}px)` }, { transform: 'translateY(0)' }],
          { duration: SLIDE_MS, easing: 'ease-out' },
        );
      }
    }
    const focus = focusAfterMove.current;
    focusAfterMove.current = null;
    const element = focus ? buttons.current.get(focus) : undefined;
    if (element && document.activeElement !== element) element.focus({ preventScroll: true });
  }, [visibleKey]);

  /**
   * Moves `item` in front of `before` when that changes the order of the items `shown`; answers
   * whether it did. A move that changes nothing there is neither saved nor announced.
   */
  const reorder = useCallback(
    (
      item: SidebarItem,
      before: SidebarItem | null,
      shown: readonly SidebarItem[],
      keepFocus: boolean,
    ): boolean => {
      if (!ready) return false;
      const order = move(layout.order, item, before);
      if (sameOrder(shownIn(order, shown), shownIn(layout.order, shown))) return false;
      const places = new Map<SidebarItem, number>();
      for (const [id, element] of buttons.current) {
        places.set(id, element.getBoundingClientRect().top);
      }
      slideFrom.current = places;
      focusAfterMove.current = keepFocus ? item : null;
      const inList = shownIn(order, listed);
      setAnnouncement(
        `${sidebarItemLabel(t, item)}: ${inList.indexOf(item) + 1} / ${inList.length}`,
      );
      save({ ...layout, order });
      return true;
    },
    [ready, layout, listed, save, t],
  );

  const dropTargetAt = (y: number, item: SidebarItem): SidebarItem | null => {
    for (const id of visible) {
      if (id === item) continue;
      const box = buttons.current.get(id)?.getBoundingClientRect();
      if (box && box.top + box.height / 2 > y) return id;
    }
    return null;
  };

  const scrollNearEdge = (y: number) => {
    const nav = navRef.current;
    if (!nav) return;
    const box = nav.getBoundingClientRect();
    if (y < box.top + EDGE_ZONE_PX) nav.scrollTop -= EDGE_SCROLL_PX;
    else if (y > box.bottom - EDGE_ZONE_PX) nav.scrollTop += EDGE_SCROLL_PX;
  };

  const handlePointerDown = (event: PointerEvent<HTMLButtonElement>, item: SidebarItem) => {
    swallowClick.current = false;
    if (event.button !== 0 || !event.isPrimary || blocked || press.current) return;
    const element = event.currentTarget;
    try {
      element.setPointerCapture(event.pointerId);
    } catch {
      // Without capture the drag still follows the events that reach the button.
    }
    press.current = {
      item,
      pointerId: event.pointerId,
      x: event.clientX,
      y: event.clientY,
      dragging: false,
      element,
    };
  };

  const handlePointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    const current = press.current;
    if (!current || current.pointerId !== event.pointerId) return;
    if (blocked) {
      cancelDrag();
      return;
    }
    if (!current.dragging) {
      const distance = Math.hypot(event.clientX - current.x, event.clientY - current.y);
      if (distance <= DRAG_THRESHOLD_PX) return;
      current.dragging = true;
    }
    event.preventDefault();
    scrollNearEdge(event.clientY);
    const target = dropTargetAt(event.clientY, current.item);
    setDrag((shown) =>
      shown && shown.item === current.item && shown.target === target
        ? shown
        : { item: current.item, target },
    );
  };

  const handlePointerUp = (event: PointerEvent<HTMLButtonElement>) => {
    const current = press.current;
    if (!current || current.pointerId !== event.pointerId) return;
    endPress();
    if (!current.dragging) return;
    setDrag(null);
    if (!blocked) reorder(current.item, dropTargetAt(event.clientY, current.item), visible, false);
  };

  const handlePointerLost = (event: PointerEvent<HTMLButtonElement>) => {
    if (press.current?.pointerId === event.pointerId) cancelDrag();
  };

  const handleKeyDown = (event: KeyboardEvent<HTMLButtonElement>, item: SidebarItem) => {
    swallowClick.current = false;
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    if (!ready || press.current) return;
    const at = visible.indexOf(item);
    if (at < 0) return;
    if (event.key === 'ArrowUp') {
      if (at > 0) reorder(item, visible[at - 1], visible, true);
    } else if (at < visible.length - 1) {
      // The last visible item stays: "two below" would put it behind hidden items only.
      reorder(item, visible[at + 2] ?? null, visible, true);
    }
  };

  const handleClick = (item: SidebarItem) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    onNavigate(item);
  };

  const shownDrag = blocked ? null : drag;

  return (
    <>
      <nav
        ref={navRef}
        className={`sidebar-body desktop-sidebar-items${shownDrag ? ' is-dragging' : ''}`}
        aria-label={t('nav.navigation', 'Navigation')}
        data-tour="feature-navigation"
      >
        <span id={hintId} className="talvor-visually-hidden">
          {t('sidebar.dragHint', 'Drag to reorder. Alt + Up / Down to move.')}
        </span>
        {visible.map((item) => {
          const look = ITEM_LOOKS[item];
          const Icon = look.icon;
          const label = sidebarItemLabel(t, item);
          const active = activeModule === item;
          const classes = ['sidebar-item'];
          if (active) classes.push('is-active');
          if (shownDrag?.item === item) classes.push('is-dragged');
          return (
            <button
              key={item}
              ref={(element) => {
                if (element) buttons.current.set(item, element);
                else buttons.current.delete(item);
              }}
              type="button"
              className={classes.join(' ')}
              aria-label={label}
              aria-current={active ? 'page' : undefined}
              aria-describedby={hintId}
              data-item={item}
              data-drop={shownDrag && shownDrag.target === item ? 'true' : undefined}
              draggable={false}
              onDragStart={(event) => event.preventDefault()}
              onPointerDown={(event) => handlePointerDown(event, item)}
              onPointerMove={handlePointerMove}
              onPointerUp={handlePointerUp}
              onPointerCancel={cancelDrag}
              onLostPointerCapture={handlePointerLost}
              onKeyDown={(event) => handleKeyDown(event, item)}
              onClick={() => handleClick(item)}
            >
              <Icon aria-hidden="true" size={18} />
              <span className="sidebar-item-label">
                {look.short ? t(look.short[0], look.short[1]) : label}
              </span>
            </button>
          );
        })}
        {shownDrag && shownDrag.target === null ? (
          <span className="sidebar-drop-end" aria-hidden="true" />
        ) : null}
        {visible.length === 0 ? (
          <p className="sidebar-restore-hint">
            {t('sidebar.restoreHint', 'Show tabs in View > Sidebar')}
          </p>
        ) : null}
        {error === 'write' ? (
          <button
            type="button"
            className="sidebar-save-error"
            aria-label={t('sidebar.openToRetry', 'Open View > Sidebar to retry saving')}
            title={t('sidebar.openToRetry', 'Open View > Sidebar to retry saving')}
            onClick={onOpenSettings}
          >
            !
          </button>
        ) : null}
      </nav>
      <p className="talvor-visually-hidden" role="status" aria-live="polite">
        {announcement}
      </p>
      <SidebarSettingsDialog
        isOpen={settingsOpen}
        onClose={onCloseSettings}
        items={listed}
        layout={layout}
        ready={ready}
        error={error}
        onSave={save}
        onMove={(item, before) => reorder(item, before, listed, false)}
        onRetry={retry}
      />
    </>
  );
}

export interface SidebarSettingsDialogProps {
  isOpen: boolean;
  onClose: () => void;
  /** The items offered, hidden ones included, in layout order. */
  items: readonly SidebarItem[];
  layout: SidebarLayout;
  ready: boolean;
  error: SidebarLayoutError;
  onSave: (layout: SidebarLayout) => void;
  /** Moves `item` in front of `before` (null: the end); answers whether the order changed. */
  onMove: (item: SidebarItem, before: SidebarItem | null) => boolean;
  onRetry: () => void;
}

type MoveDirection = 'up' | 'down';

export function SidebarSettingsDialog({
  isOpen,
  onClose,
  items,
  layout,
  ready,
  error,
  onSave,
  onMove,
  onRetry,
}: SidebarSettingsDialogProps) {
  const { t } = useLanguage();
  const moveButtons = useRef(new Map<string, HTMLButtonElement>());
  const focusAfterMove = useRef<{ item: SidebarItem; direction: MoveDirection } | null>(null);

  // At the top or bottom the pressed button is disabled, so focus goes to the other one.
  useLayoutEffect(() => {
    const moved = focusAfterMove.current;
    focusAfterMove.current = null;
    if (!moved) return;
    const at = items.indexOf(moved.item);
    const direction: MoveDirection =
      at === 0 ? 'down' : at === items.length - 1 ? 'up' : moved.direction;
    const element = moveButtons.current.get(`${moved.item}:${direction}`);
    if (element && document.activeElement !== element) element.focus({ preventScroll: true });
  }, [items]);

  const moveBy = (item: SidebarItem, direction: MoveDirection) => {
    const at = items.indexOf(item);
    const before = direction === 'up' ? items[at - 1] : (items[at + 2] ?? null);
    if (direction === 'up' && at <= 0) return;
    if (direction === 'down' && (at < 0 || at >= items.length - 1)) return;
    focusAfterMove.current = { item, direction };
    if (!onMove(item, before)) focusAfterMove.current = null;
  };

  const toggle = (item: SidebarItem) => {
    const hidden = layout.hidden.includes(item)
      ? layout.hidden.filter((id) => id !== item)
      : [...layout.hidden, item];
    onSave({ ...layout, hidden });
  };

  const up = t('sidebar.up', 'Move up');
  const down = t('sidebar.down', 'Move down');

  return (
    <ModalDialog
      isOpen={isOpen}
      onClose={onClose}
      className="sidebar-settings-dialog"
      title={t('sidebar.title', 'Sidebar')}
      description={t('sidebar.description', 'Choose and arrange your tabs.')}
      size="sm"
      actions={
        <button
          type="button"
          className="secondary-button sidebar-settings-reset"
          disabled={!ready}
          onClick={() => onSave(defaultSidebarLayout())}
        >
          <RotateCcw aria-hidden="true" size={16} />
          {t('sidebar.reset', 'Restore defaults')}
        </button>
      }
    >
      <ul className="sidebar-settings-list">
        {items.map((item, index) => {
          const look = ITEM_LOOKS[item];
          const Icon = look.icon;
          const label = sidebarItemLabel(t, item);
          const moveButton = (direction: MoveDirection) => (
            <button
              type="button"
              className="icon-button sidebar-settings-move"
              ref={(element) => {
                const key = `${item}:${direction}`;
                if (element) moveButtons.current.set(key, element);
                else moveButtons.current.delete(key);
              }}
              aria-label={`${direction === 'up' ? up : down} ${label}`}
              disabled={!ready || (direction === 'up' ? index === 0 : index === items.length - 1)}
              onClick={() => moveBy(item, direction)}
            >
              {direction === 'up' ? (
                <ChevronUp aria-hidden="true" size={16} />
              ) : (
                <ChevronDown aria-hidden="true" size={16} />
              )}
            </button>
          );
          return (
            <li key={item} className="sidebar-settings-row" data-item={item}>
              <label className="sidebar-settings-toggle">
                <input
                  type="checkbox"
                  checked={!layout.hidden.includes(item)}
                  disabled={!ready}
                  onChange={() => toggle(item)}
                />
                <Icon aria-hidden="true" size={16} />
                <span>{label}</span>
              </label>
              {moveButton('up')}
              {moveButton('down')}
            </li>
          );
        })}
      </ul>
      {error ? (
        <div className="sidebar-settings-error" role="alert">
          <p>
            {error === 'read'
              ? t(
                  'sidebar.readError',
                  "Couldn't load your sidebar. Try again before making changes.",
                )
              : t('sidebar.writeError', "Your sidebar changes haven't been saved yet.")}
          </p>
          <button type="button" className="secondary-button" onClick={onRetry}>
            {t('common.retry', 'Retry')}
          </button>
        </div>
      ) : !ready ? (
        <p className="sidebar-settings-loading">{t('common.loading', 'Loading...')}</p>
      ) : null}
    </ModalDialog>
  );
}
