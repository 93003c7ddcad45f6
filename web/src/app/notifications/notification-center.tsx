// The notification centre of the sidebar footer: the bell with its unread badge and the panel that
// lists the desktop inbox by day and kind, opens an entry and clears entries.
import {
  Bell,
  BellRing,
  CalendarClock,
  ChevronDown,
  FlaskConical,
  ListTodo,
  X,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { EmptyState } from '../../kit/kit-pieces';
import { useMotionPresence } from '../../kit/motion-presence';
import { userMessage } from '../../kit/user-message';
import {
  groupNotificationItems,
  type NotificationItem,
  type NotificationKind,
} from './notification-items';
import './notification-center.css';
import { IsolatedTexts } from '../../kit/isolated-texts';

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

export function KindIcon({ kind, size = 16 }: { kind: NotificationKind; size?: number }) {
  const Icon = kind === 'test' ? FlaskConical : kind === 'reminder' ? CalendarClock : ListTodo;
  return <Icon aria-hidden="true" size={size} className="notification-kind-icon" />;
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
  const [confirmation, setConfirmation] = useState<readonly NotificationItem[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [failedIds, setFailedIds] = useState<string[] | null>(null);
  const busyRef = useRef(false);
  const generation = useRef(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const presence = useMotionPresence(isOpen);

  // Opening or closing starts afresh: what an earlier opening was doing no longer applies.
  const [seenOpen, setSeenOpen] = useState(isOpen);
  if (seenOpen !== isOpen) {
    setSeenOpen(isOpen);
    setError('');
    if (!isOpen) {
      setConfirmation(null);
      setUnreadOnly(false);
      setExpanded(new Set());
    }
  }
  useEffect(() => {
    generation.current += 1;
  }, [isOpen]);

  const dismiss = useCallback(
    async (ids: readonly string[], retry = false) => {
      if (busyRef.current || ids.length === 0) return;
      busyRef.current = true;
      setBusy(true);
      if (!retry) {
        setError('');
        setFailedIds(null);
      }
      const started = generation.current;
      try {
        await onDismissItems([...ids]);
        if (generation.current === started) {
          setConfirmation(null);
          setError('');
          setFailedIds(null);
          closeButton.current?.focus();
        }
      } catch (failure) {
        if (generation.current === started) {
          setFailedIds([...ids]);
          setError(
            userMessage(
              failure,
              t('notifications.updateFailed', "Couldn't update notifications. Please try again."),
            ),
          );
        }
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [onDismissItems, t],
  );

  useEffect(() => {
    if (!isOpen || confirmation !== null) return;
    const onPointer = (event: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [isOpen, confirmation, onClose]);

  const unread = items.filter((item) => !item.read);
  const shown = (item: NotificationItem) => !unreadOnly || !item.read;
  const blocks = groupNotificationItems(items);
  const anyShown = items.some(shown);
  const triggerLabel = unread.length > 0 ? `${title}: ${unreadText} ${unread.length}` : title;

  const cancelConfirmation = () => {
    if (busyRef.current) return;
    setConfirmation(null);
    setError('');
    setFailedIds(null);
  };

  const toggleGroup = (key: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const row = (item: NotificationItem) => (
    <li
      key={item.id}
      className={`notification-item severity-${item.severity}${item.read ? ' is-read' : ''}`}
    >
      <button
        type="button"
        className="notification-item-open"
        disabled={busy}
        onClick={() => onItemClick(item)}
      >
        <KindIcon kind={item.kind} />
        <span className="notification-item-text">
          <span className="notification-item-title">
            <bdi>{item.title}</bdi>
            {item.read ? null : (
              <span
                className={`notification-unread-dot severity-${
                  item.severity === 'critical' || item.severity === 'warning'
                    ? item.severity
                    : 'info'
                }`}
              >
                <span className="sr-only">{unreadText}</span>
              </span>
            )}
          </span>
          {item.message ? <span className="notification-item-message">{item.message}</span> : null}
          <span className="notification-item-meta">{`${item.source} · ${item.time}`}</span>
        </span>
      </button>
      <button
        type="button"
        className="icon-button notification-item-clear"
        aria-label={`${dismissLabel ?? t('notifications.dismiss', 'Clear notification')}: ${item.title}`}
        title={dismissLabel ?? t('notifications.dismiss', 'Clear notification')}
        disabled={busy}
        onClick={() => void dismiss([item.id])}
      >
        <X aria-hidden="true" size={14} />
      </button>
    </li>
  );

  const confirmUnread = (confirmation ?? []).filter((item) => !item.read);
  const deleteCount = confirmation?.length ?? 0;
  const deleteMessage = byCount(
    deleteCount,
    t(
      'notifications.deleteMessageOne',
      'Remove {count} notification from history? Tasks and reminders are kept.',
    ),
    t(
      'notifications.deleteMessage',
      'Remove {count} notifications from history? Tasks and reminders are kept.',
    ),
  ).replace('{count}', String(deleteCount));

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
              onClick={() => setConfirmation([...items])}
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
                  onClick={() => void (failedIds ? dismiss(failedIds, true) : undefined)}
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
                  const first = visible[0];
                  const heading =
                    visible.length === 1
                      ? block.kind === 'task'
                        ? t('notifications.taskGroup', 'Task')
                        : t('notifications.reminderGroup', 'Reminder')
                      : first.source;
                  const unreadCount = visible.filter((item) => !item.read).length;
                  const open = expanded.has(block.key);
                  const listId = `notification-group-${block.key.replace(/[^a-z0-9-]/gi, '-')}`;
                  return (
                    <li key={block.key} className="notification-group">
                      <div className="notification-group-header">
                        <button
                          type="button"
                          className="notification-group-toggle"
                          aria-expanded={open}
                          aria-controls={listId}
                          onClick={() => toggleGroup(block.key)}
                        >
                          <KindIcon kind={block.kind} />
                          <span className="notification-group-text">
                            <span className="notification-group-heading">
                              {heading}
                              <span className="notification-group-count">{visible.length}</span>
                              {unreadCount > 0 ? (
                                <span className="notification-group-unread">
                                  {`${unreadText} ${unreadCount}`}
                                </span>
                              ) : null}
                            </span>
                            <span className="notification-group-titles">
                              <IsolatedTexts
                                texts={visible.slice(0, 2).map((item) => item.title)}
                                separator=" · "
                              />
                            </span>
                            <span className="notification-group-date">{first.groupDate}</span>
                          </span>
                          <ChevronDown
                            aria-hidden="true"
                            size={16}
                            className={
                              open ? 'notification-chevron is-open' : 'notification-chevron'
                            }
                          />
                        </button>
                        <button
                          type="button"
                          className="notification-group-clear"
                          aria-label={`${t('notifications.removeGroup', 'Clear group')}: ${heading} ${first.groupDate}`}
                          disabled={busy}
                          onClick={() => setConfirmation(block.items)}
                        >
                          {t('notifications.removeGroup', 'Clear group')}
                        </button>
                      </div>
                      {open ? (
                        <ul id={listId} className="notification-group-items">
                          {visible.map(row)}
                        </ul>
                      ) : null}
                    </li>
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
        onCancel={cancelConfirmation}
        onConfirm={() => void dismiss((confirmation ?? []).map((item) => item.id))}
        message={
          <>
            <span className="notification-confirm-text">{deleteMessage}</span>
            {confirmUnread.length > 0 ? (
              <span className="notification-confirm-unread">
                <span className="notification-confirm-heading">{unreadText}</span>
                <span role="list">
                  {confirmUnread.map((item) => (
                    <span role="listitem" key={item.id} className="notification-confirm-item">
                      <strong>{item.title}</strong>
                      {item.targets.length > 0 ? (
                        <span>
                          <IsolatedTexts texts={item.targets} separator=" · " />
                        </span>
                      ) : null}
                      <small>{item.time}</small>
                    </span>
                  ))}
                </span>
              </span>
            ) : null}
            {error && confirmation !== null ? (
              <span className="notification-confirm-error" role="alert">
                {error}
              </span>
            ) : null}
          </>
        }
      />
    </div>
  );
}
