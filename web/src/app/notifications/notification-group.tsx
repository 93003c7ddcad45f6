// A day's notifications of one kind in the centre: a toggle that shows the count, the unread
// count, the first titles and the day, a button that clears the whole group, and the rows when open.
import { ChevronDown } from 'lucide-react';
import type { ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { IsolatedTexts } from '../../kit/isolated-texts';
import type { NotificationBlock, NotificationItem } from './notification-items';
import { KindIcon } from './notification-row';

export interface NotificationGroupProps {
  block: NotificationBlock & { type: 'group' };
  /** The group's items the filter shows, at least one. */
  visible: readonly NotificationItem[];
  open: boolean;
  busy: boolean;
  unreadText: string;
  onToggle: () => void;
  /** Asks to clear the whole group, the items the filter hides included. */
  onClear: () => void;
  row: (item: NotificationItem) => ReactNode;
}

export function NotificationGroup({
  block,
  visible,
  open,
  busy,
  unreadText,
  onToggle,
  onClear,
  row,
}: NotificationGroupProps) {
  const { t } = useLanguage();
  const first = visible[0];
  const heading =
    visible.length === 1
      ? block.kind === 'task'
        ? t('notifications.taskGroup', 'Task')
        : t('notifications.reminderGroup', 'Reminder')
      : first.source;
  const unreadCount = visible.filter((item) => !item.read).length;
  const listId = `notification-group-${block.key.replace(/[^a-z0-9-]/gi, '-')}`;
  return (
    <li className="notification-group">
      <div className="notification-group-header">
        <button
          type="button"
          className="notification-group-toggle"
          aria-expanded={open}
          aria-controls={listId}
          onClick={onToggle}
        >
          <KindIcon kind={block.kind} />
          <span className="notification-group-text">
            <span className="notification-group-heading">
              {heading}
              <span className="notification-group-count">{visible.length}</span>
              {unreadCount > 0 ? (
                <span className="notification-group-unread">{`${unreadText} ${unreadCount}`}</span>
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
            className={open ? 'notification-chevron is-open' : 'notification-chevron'}
          />
        </button>
        <button
          type="button"
          className="notification-group-clear"
          aria-label={`${t('notifications.removeGroup', 'Clear group')}: ${heading} ${first.groupDate}`}
          disabled={busy}
          onClick={onClear}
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
}
