// What the centre's confirmation says before clearing: how many go, the unread ones among them
// with what they point to, and why the last try failed.
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { IsolatedTexts } from '../../kit/isolated-texts';
import type { NotificationItem } from './notification-items';

export function NotificationClearMessage({
  items,
  unreadText,
  error,
}: {
  items: readonly NotificationItem[];
  unreadText: string;
  error: string;
}) {
  const { t } = useLanguage();
  const unread = items.filter((item) => !item.read);
  const message = byCount(
    items.length,
    t(
      'notifications.deleteMessageOne',
      'Remove {count} notification from history? Tasks and reminders are kept.',
    ),
    t(
      'notifications.deleteMessage',
      'Remove {count} notifications from history? Tasks and reminders are kept.',
    ),
  ).replace('{count}', String(items.length));
  return (
    <>
      <span className="notification-confirm-text">{message}</span>
      {unread.length > 0 ? (
        <span className="notification-confirm-unread">
          <span className="notification-confirm-heading">{unreadText}</span>
          <span role="list">
            {unread.map((item) => (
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
      {error ? (
        <span className="notification-confirm-error" role="alert">
          {error}
        </span>
      ) : null}
    </>
  );
}
