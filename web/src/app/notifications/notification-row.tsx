// One notification in the centre's list: a button that opens it, with its kind, title, unread
// mark, message, source and time, and a button that clears it.
import { CalendarClock, FlaskConical, ListTodo, X } from 'lucide-react';
import type { NotificationItem, NotificationKind } from './notification-items';

export function KindIcon({ kind, size = 16 }: { kind: NotificationKind; size?: number }) {
  const Icon = kind === 'test' ? FlaskConical : kind === 'reminder' ? CalendarClock : ListTodo;
  return <Icon aria-hidden="true" size={size} className="notification-kind-icon" />;
}

export interface NotificationRowProps {
  item: NotificationItem;
  busy: boolean;
  unreadText: string;
  dismissLabel: string;
  onOpen: (item: NotificationItem) => void;
  onClear: (item: NotificationItem) => void;
}

export function NotificationRow({
  item,
  busy,
  unreadText,
  dismissLabel,
  onOpen,
  onClear,
}: NotificationRowProps) {
  return (
    <li className={`notification-item severity-${item.severity}${item.read ? ' is-read' : ''}`}>
      <button
        type="button"
        className="notification-item-open"
        disabled={busy}
        onClick={() => onOpen(item)}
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
        aria-label={`${dismissLabel}: ${item.title}`}
        title={dismissLabel}
        disabled={busy}
        onClick={() => onClear(item)}
      >
        <X aria-hidden="true" size={14} />
      </button>
    </li>
  );
}
