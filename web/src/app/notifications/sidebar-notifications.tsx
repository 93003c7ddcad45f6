// The shell's notification part in the sidebar footer: the centre over the desktop inbox and the
// focus view of an opened entry, which is removed from the inbox as soon as it is shown.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { ModuleId } from '../../screens/registry';
import { useValueAtMenuPress } from '../titlebar/menu-press';
import { NotificationCenter } from './notification-center';
import { NotificationFocusView } from './notification-focus-view';
import {
  buildNotificationItems,
  displayFormats,
  focusContent,
  type NotificationItem,
  type NotificationSeverity,
} from './notification-items';

export interface FocusRequest {
  title: string;
  severity: NotificationSeverity;
  taskIds: string[];
  reminderEntryIds: string[];
  reminderOccurrences: { reminderEntryId: string; dueDate: string }[];
  test: boolean;
  notificationId: string;
  account: string;
}

export interface SidebarNotificationsProps {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  navigate: (module: ModuleId, force?: boolean) => Promise<boolean>;
  /** A changed value opens the centre when closed and closes it when open (the menu command). */
  toggleRequest: number;
  /** Opens a reminder entry in the reminders module once that module is shown. */
  onOpenReminder?: (id: string) => void;
}

/** Mounted by the shell keyed by the account's email. */
export function SidebarNotifications({
  workspace,
  controller,
  navigate,
  toggleRequest,
  onOpenReminder,
}: SidebarNotificationsProps) {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);
  const [notice, setNotice] = useState('');
  const [focus, setFocus] = useState<FocusRequest | null>(null);
  const formats = displayFormats(workspace);
  const updateFailed = t(
    'notifications.updateFailed',
    "Couldn't update notifications. Please try again.",
  );

  // Chosen with the mouse, View > Notifications arrives after the press on the menu already
  // closed an open centre; the command then closes it rather than opening it again.
  const openAtMenuPress = useValueAtMenuPress(open);
  const [seenToggleRequest, setSeenToggleRequest] = useState(toggleRequest);
  if (seenToggleRequest !== toggleRequest) {
    setSeenToggleRequest(toggleRequest);
    setOpen(!(open || openAtMenuPress.atPress));
    openAtMenuPress.forget();
  }

  // An opening request (a click here, a toast or a link) is taken once, when its entry is listed.
  const request = workspace.nativeNotificationRequest;
  const requestKey = request ? `${workspace.email}|${request.id}|${request.serial}` : null;
  const [handledRequest, setHandledRequest] = useState<string | null>(null);
  if (request && requestKey !== handledRequest) {
    const entry = workspace.nativeNotifications.find((candidate) => candidate.id === request.id);
    if (entry) {
      setHandledRequest(requestKey);
      setNotice('');
      setFocus({
        title: entry.test
          ? t('notifications.desktopTest', 'Talvor notification test')
          : entry.reminderEntryIds.length > 0
            ? t('nav.reminders', 'Reminders')
            : t('notifications.reminderTasks', 'Task Reminders'),
        severity: entry.status === 'uncertain' ? 'warning' : 'info',
        taskIds: entry.taskIds,
        reminderEntryIds: entry.reminderEntryIds,
        reminderOccurrences: entry.reminderOccurrences ?? [],
        test: entry.test,
        notificationId: entry.id,
        account: workspace.email,
      });
    }
  }

  const shownFocus = focus !== null && focus.account === workspace.email ? focus : null;
  const deleted = useRef(new Set<string>());
  const dismiss = controller.deleteNativeNotifications;
  useEffect(() => {
    if (!shownFocus || !dismiss || deleted.current.has(shownFocus.notificationId)) return;
    deleted.current.add(shownFocus.notificationId);
    dismiss([shownFocus.notificationId]).catch(() => setNotice(updateFailed));
  }, [shownFocus, dismiss, updateFailed]);

  const items = useMemo(
    () => buildNotificationItems(workspace.nativeNotifications, workspace, t),
    [workspace, t],
  );

  const close = useCallback(() => setOpen(false), []);
  const toggle = useCallback(() => setOpen((current) => !current), []);
  const dismissItems = useCallback(
    async (ids: string[]) => {
      if (!dismiss) throw new Error('NOTIFICATION_DELETE_FAILED');
      await dismiss(ids);
    },
    [dismiss],
  );
  const openItem = (item: NotificationItem) => {
    setNotice('');
    const openNative = controller.openNativeNotification;
    if (openNative) openNative(item.id).catch(() => setNotice(updateFailed));
    setOpen(false);
  };

  const leaveFor = async (module: ModuleId): Promise<boolean> => {
    if (!(await navigate(module, true))) {
      setNotice(
        t('notifications.finishEditing', 'Finish or close your current editor, then try again.'),
      );
      return false;
    }
    setNotice('');
    setFocus(null);
    return true;
  };
  const openTask = async (id: string) => {
    if (!(await leaveFor('tasks'))) return;
    const address = new URL(window.location.href);
    address.search = '';
    address.searchParams.set('taskId', id);
    window.history.replaceState(window.history.state, '', address);
    window.dispatchEvent(new PopStateEvent('popstate'));
  };

  const content = shownFocus ? focusContent(shownFocus, workspace) : null;
  return (
    <div className="sidebar-notifications">
      <NotificationCenter
        isOpen={open}
        onToggle={toggle}
        onClose={close}
        items={items}
        showReadFilter
        onDismissItems={dismissItems}
        onItemClick={openItem}
      />
      {notice && !shownFocus ? (
        <p className="notification-sidebar-notice" role="alert">
          {notice}
        </p>
      ) : null}
      {shownFocus && content ? (
        <NotificationFocusView
          title={shownFocus.title}
          test={shownFocus.test}
          tasks={content.tasks}
          reminderEntries={content.reminderEntries}
          reminderOccurrences={shownFocus.reminderOccurrences}
          unavailable={content.unavailable}
          timezone={formats.zone}
          dateFormat={formats.dateFormat}
          timeFormat={formats.timeFormat}
          notice={notice}
          onClose={() => {
            setNotice('');
            setFocus(null);
          }}
          onOpenTask={(id) => void openTask(id)}
          onViewAll={() => void leaveFor('tasks')}
          onOpenReminder={(id) =>
            void leaveFor('reminders').then((went) => {
              if (went) onOpenReminder?.(id);
            })
          }
          onViewReminders={() => void leaveFor('reminders')}
        />
      ) : null}
    </div>
  );
}
