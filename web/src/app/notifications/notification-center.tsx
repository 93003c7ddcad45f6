// The notification centre of the sidebar footer: the bell with its unread badge and the panel that
// lists the desktop inbox by day and kind, opens an entry and clears entries.
import { Bell, BellRing, X } from 'lucide-react';
import { useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { EmptyState } from '../../kit/kit-pieces';
import { useMotionPresence } from '../../kit/motion-presence';
import { useCloseOutside } from './use-close-outside';
import { useNotificationClearing } from './use-notification-clearing';
import { NotificationClearMessage } from './notification-clear-message';
import { NotificationGroup } from './notification-group';
import { groupNotificationItems, type NotificationItem } from './notification-items';
import { NotificationRow } from './notification-row';
import './notification-center.css';

export interface NotificationCenterProps {
  isOpen: boolean;
  onToggle: () => void;
  onClose: () => void;
  items: readonly NotificationItem[];
  showReadFilter: boolean;
  onDismissItems: (ids: string[]) => Promise<void>;
  onItemClick: (item: NotificationItem) => void;
  title?: string;
  emptyTitle?: string;
  emptyDescription?: string;
  clearAllLabel?: string;
  dismissLabel?: string;
  className?: string;
  triggerButtonClassName?: string;
  bellSize?: number;
}

export function NotificationCenter({
  isOpen,
  onToggle,
  onClose,
  items,
  showReadFilter,
  onDismissItems,
  onItemClick,
  title: titleProp,
  emptyTitle,
  emptyDescription,
  clearAllLabel,
  dismissLabel,
  className,
  triggerButtonClassName = 'compact-notif-btn',
  bellSize = 18,
}: NotificationCenterProps) {
  const { t } = useLanguage();
  const title = titleProp ?? t('notifications.title', 'Notifications');
  const unreadText = t('notifications.unread', 'Unread');
  const [unreadOnly, setUnreadOnly] = useState(false);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const rootRef = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const presence = useMotionPresence(isOpen);
  const clearing = useNotificationClearing(isOpen, onDismissItems, closeButton);
  const { busy, confirmation, error } = clearing;
  useCloseOutside(rootRef, isOpen && confirmation === null, onClose);

  // Closing forgets the filter and the open groups: the next opening starts afresh.
  const [seenOpen, setSeenOpen] = useState(isOpen);
  if (seenOpen !== isOpen) {
    setSeenOpen(isOpen);
    if (!isOpen) {
      setUnreadOnly(false);
      setExpanded(new Set());
    }
  }

  const unread = items.filter((item) => !item.read);
  const shown = (item: NotificationItem) => !unreadOnly || !item.read;
  const blocks = groupNotificationItems(items);
  const anyShown = items.some(shown);
  const triggerLabel = unread.length > 0 ? `${title}: ${unreadText} ${unread.length}` : title;

  const toggleGroup = (key: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const row = (item: NotificationItem) => (
    <NotificationRow
      key={item.id}
      item={item}
      busy={busy}
      unreadText={unreadText}
      dismissLabel={dismissLabel ?? t('notifications.dismiss', 'Clear notification')}
      onOpen={onItemClick}
      onClear={() => void clearing.clear([item.id])}
    />
  );

  return (
    <div ref={rootRef} className={['notification-center', className].filter(Boolean).join(' ')}>
      <button
        type="button"
        className={triggerButtonClassName}
        data-tour="notifications"
        aria-label={triggerLabel}
        title={title}
        aria-expanded={isOpen}
        onClick={onToggle}
      >
        {items.length > 0 ? (
          <BellRing aria-hidden="true" size={bellSize} />
        ) : (
          <Bell aria-hidden="true" size={bellSize} />
        )}
        {unread.length > 0 ? (
          <span className="notification-badge" aria-hidden="true">
            {unread.length}
          </span>
        ) : null}
      </button>
      {presence.mounted ? (
        <section
          className="notification-center-panel"
          data-state={presence.state}
          inert={!isOpen}
          aria-label={title}
        >
          <header className="notification-center-header">
            <h2>{title}</h2>
            {showReadFilter ? null : (
              <span className="notification-center-count">{`${unreadText} ${unread.length}`}</span>
            )}
            <button
              type="button"
              className="notification-center-clear-all"
              disabled={busy || items.length === 0}
              onClick={() => clearing.ask(items)}
            >
              {clearAllLabel ?? t('notifications.dismissAll', 'Clear all notifications')}
            </button>
            <button
              ref={closeButton}
              type="button"
              className="icon-button"
              aria-label={t('common.close', 'Close')}
              title={t('common.close', 'Close')}
              onClick={onClose}
            >
              <X aria-hidden="true" size={16} />
            </button>
          </header>
          {showReadFilter ? (
            <div
              className="notification-read-filter"
              role="group"
              aria-label={t('common.filters', 'Filters')}
            >
              <button
                type="button"
                aria-pressed={!unreadOnly}
                className={unreadOnly ? undefined : 'is-active'}
                onClick={() => setUnreadOnly(false)}
              >
                {t('common.all', 'All')}
                <span className="notification-filter-count">{items.length}</span>
              </button>
              <button
                type="button"
                aria-pressed={unreadOnly}
                className={unreadOnly ? 'is-active' : undefined}
                onClick={() => setUnreadOnly(true)}
              >
                {unreadText}
                <span className="notification-filter-count">{unread.length}</span>
              </button>
            </div>
          ) : null}
          <div className="notification-center-body talvor-scroll">
            {error && confirmation === null ? (
              <div className="notification-center-error" role="alert">
                <span>{error}</span>
                <button
                  type="button"
                  className="secondary-button"
                  disabled={busy}
                  onClick={clearing.retry}
                >
                  {t('common.retry', 'Retry')}
                </button>
              </div>
            ) : null}
            {anyShown ? (
              <ul className="notification-list">
                {blocks.map((block) => {
                  if (block.type === 'single') return shown(block.item) ? row(block.item) : null;
                  const visible = block.items.filter(shown);
                  if (visible.length === 0) return null;
                  return (
                    <NotificationGroup
                      key={block.key}
                      block={block}
                      visible={visible}
                      open={expanded.has(block.key)}
                      busy={busy}
                      unreadText={unreadText}
                      onToggle={() => toggleGroup(block.key)}
                      onClear={() => clearing.ask(block.items)}
                      row={row}
                    />
                  );
                })}
              </ul>
            ) : (
              <EmptyState
                compact
                className="notification-center-empty"
                icon={<Bell size={22} />}
                title={emptyTitle ?? t('notifications.allCaughtUp', 'All caught up!')}
                description={
                  emptyDescription ??
                  (unreadOnly && items.length > 0
                    ? t(
                        'notifications.noUnread',
                        'No unread notifications. Previous notifications are in All.',
                      )
                    : t('notifications.noNotifications', 'No overdue tasks or pending reminders.'))
                }
              />
            )}
          </div>
        </section>
      ) : null}
      <ConfirmDialog
        isOpen={confirmation !== null}
        variant="primary"
        title={t('notifications.dismissTitle', 'Clear notifications?')}
        confirmLabel={t('common.clearAll', 'Clear all')}
        loading={busy}
        onCancel={clearing.cancel}
        onConfirm={() => void clearing.clear((confirmation ?? []).map((item) => item.id))}
        message={
          <NotificationClearMessage
            items={confirmation ?? []}
            unreadText={unreadText}
            error={confirmation !== null ? error : ''}
          />
        }
      />
    </div>
  );
}
