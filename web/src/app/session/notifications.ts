// The session's notification work: delivering due reminders, opening an inbox entry, and the
// settings' test notification and system notification settings.
import type { NativeNotification } from '../../store/workspace-contract';
import { fail, type AccountRecord } from './profile';
import type { WorkspaceSession } from './workspace-session';

const ignore = () => undefined;

export async function openNativeNotification(
  session: WorkspaceSession,
  record: AccountRecord,
  id: string,
): Promise<void> {
  session.checkAccount(record);
  const entries = (await session.deps.notifications.list(record.userId)) as NativeNotification[];
  session.checkAccount(record);
  if (!entries.some((entry) => entry.id === id)) return;
  session.requestCounter += 1;
  session.nativeNotificationRequest = { id, serial: session.requestCounter };
  session.update({ settingsOpen: false });
  await session.refreshView();
}

export async function deliverDueReminders(session: WorkspaceSession): Promise<void> {
  const open = session.services;
  if (!open || session.delivering || session.signingOut || session.unmounted) return;
  session.delivering = true;
  const { repository, account } = open;
  const { notifications } = session.deps;
  // Whether the inbox may have changed. A round that shows nothing leaves it as it was and
  // writes the document only through the repository, whose writes the refresh looks for.
  let shown = true;
  try {
    if (!(await notifications.allowed())) {
      session.notificationStatus = session.text('notificationsBlocked');
      shown = false;
      return;
    }
    session.notificationStatus = session.text('notificationsAllowed');
    const outcome = await repository.deliverReminders(
      session.nowIso(),
      (count, taskIds, reminderEntryIds, occurrences) =>
        notifications.submit(account.userId, count, taskIds, reminderEntryIds, occurrences),
      () =>
        !session.unmounted && !session.signingOut && session.services?.repository === repository,
    );
    if (outcome === 'failed') session.notificationStatus = session.text('notificationsFailed');
    else if (outcome === 'submitted')
      session.notificationStatus = session.text('notificationsSubmitted');
    else shown = false;
  } catch {
    session.notificationStatus = session.text('notificationsUnavailable');
  } finally {
    session.delivering = false;
    session.refreshView(!shown).catch(ignore);
  }
}

export async function sendTestNotification(session: WorkspaceSession): Promise<void> {
  const test = session.view.controller?.testNotifications;
  try {
    if (!test || !(await session.deps.notifications.allowed())) fail('NOTIFICATIONS_BLOCKED');
    await test!();
    session.update({ settingsNotice: session.text('testSent') });
  } catch {
    session.update({ settingsNotice: session.text('testFailed') });
  }
}

export async function openNotificationSettings(session: WorkspaceSession): Promise<void> {
  try {
    await session.deps.notifications.openSettings();
  } catch {
    session.update({ settingsNotice: session.text('settingsFallback') });
  }
}
