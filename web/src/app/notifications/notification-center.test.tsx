// @vitest-environment happy-dom
// The notification centre: items built from the inbox, day groups, the unread badge and filter,
// clearing with and without confirmation, the retry of a failed clearing, and the focus view.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { idOf, makeList, makeReminderEntry, makeTask } from '../../model/test-fixtures';
import { readyWorkspace } from '../../screens/manager/manager-test-support';
import { DesktopTitleBar } from '../desktop-titlebar';
import type { NativeNotification, ReadyWorkspace } from '../../store/workspace-contract';
import { NotificationCenter } from './notification-center';
import {
  buildNotificationItems,
  groupNotificationItems,
  type NotificationItem,
} from './notification-items';
import { SidebarNotifications } from './sidebar-notifications';

afterEach(cleanup);

const english = (_key: string, fallback: string) => fallback;
const at = (text: string) => Date.parse(text);

function entry(n: number, fields: Partial<NativeNotification> = {}): NativeNotification {
  return {
    id: idOf(0xe00 + n),
    taskIds: [],
    reminderEntryIds: [],
    reminderOccurrences: [],
    count: 1,
    createdAt: at('2026-03-02T09:00:00Z'),
    read: false,
    status: 'submitted',
    test: false,
    ...fields,
  };
}

const TASK_A = idOf(1);
const TASK_B = idOf(2);
const TASK_GONE = idOf(3);
const ARCHIVED_LIST = idOf(50);
const ENTRY_A = idOf(70);

const workspace = (fields: Partial<ReadyWorkspace> = {}) =>
  readyWorkspace({
    tasks: [
      makeTask(TASK_A, { title: 'Pay rent', priority: 'high' }),
      makeTask(TASK_B, { title: 'Call Ann' }),
      makeTask(TASK_GONE, { title: 'Filed away', listId: ARCHIVED_LIST }),
    ],
    lists: [makeList(ARCHIVED_LIST, { archivedAt: '2026-02-01T00:00:00.000Z' })],
    reminderEntries: [makeReminderEntry(ENTRY_A, { title: 'Renew passport' })],
    timezone: 'Asia/Ho_Chi_Minh',
    ...fields,
  });

describe('notification items', () => {
  it.each([
    ['one live task', { taskIds: [TASK_A] }, 'task', 'Pay rent', '', 'Tasks'],
    [
      'two tasks',
      { taskIds: [TASK_A, TASK_B], count: 2 },
      'task',
      '2 tasks',
      '\u2068Pay rent\u2069 · \u2068Call Ann\u2069',
      'Tasks',
    ],
    ['a task in an archived list', { taskIds: [TASK_GONE] }, 'task', '1 task', '', 'Tasks'],
    [
      'one reminder entry',
      { reminderEntryIds: [ENTRY_A], taskIds: [TASK_A] },
      'reminder',
      'Renew passport',
      '',
      'Reminders',
    ],
    [
      'an unconfirmed delivery',
      { reminderEntryIds: [idOf(99)], count: 3, status: 'uncertain' as const },
      'reminder',
      '3 reminders',
      'Delivery unconfirmed. Open to review.',
      'Reminders',
    ],
    [
      'a test',
      { test: true, taskIds: [TASK_A] },
      'test',
      'Talvor notification test',
      'Open this notification to test task navigation.',
      'Test',
    ],
  ])('%s', (_name, fields, kind, title, message, source) => {
    const [item] = buildNotificationItems([entry(1, fields)], workspace(), english);
    expect(item).toMatchObject({ kind, title, message, source });
    expect(item.severity).toBe(kind === 'reminder' && message ? 'warning' : 'info');
  });

  it('dates items in the account zone, newest first, and groups by kind and day', () => {
    // 17:30 UTC is already the next day in Ho Chi Minh City (UTC+7).
    const entries = [
      entry(1, { taskIds: [TASK_A], createdAt: at('2026-03-02T09:00:00Z') }),
      entry(2, { taskIds: [TASK_B], createdAt: at('2026-03-02T17:30:00Z') }),
      entry(3, { taskIds: [TASK_B], createdAt: at('2026-03-02T10:00:00Z') }),
      entry(4, { reminderEntryIds: [ENTRY_A], createdAt: at('2026-03-02T11:00:00Z') }),
      entry(5, { test: true, createdAt: at('2026-03-02T12:00:00Z') }),
    ];
    const items = buildNotificationItems(entries, workspace(), english);
    expect(items.map((item) => item.id)).toEqual([2, 5, 4, 3, 1].map((n) => idOf(0xe00 + n)));
    expect(items[0]).toMatchObject({ groupKey: '2026-03-03', groupDate: '03/03/2026' });
    expect(items[0].time).toBe('03/03/2026 00:30');
    const blocks = groupNotificationItems(items);
    expect(
      blocks.map((block) =>
        block.type === 'single' ? 'test' : `${block.key}:${block.items.length}`,
      ),
    ).toEqual(['task:2026-03-03:1', 'test', 'reminder:2026-03-02:1', 'task:2026-03-02:2']);
  });
});

function Centre({
  items,
  onDismissItems,
}: {
  items: NotificationItem[];
  onDismissItems: (ids: string[]) => Promise<void>;
}) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <NotificationCenter
        isOpen={open}
        onToggle={() => setOpen((current) => !current)}
        onClose={() => setOpen(false)}
        items={items}
        showReadFilter
        onDismissItems={onDismissItems}
        onItemClick={() => {}}
      />
      <p>outside</p>
    </>
  );
}

const itemsOf = (entries: NativeNotification[]) =>
  buildNotificationItems(entries, workspace({ timezone: 'UTC' }), english);

describe('NotificationCenter', () => {
  const day = [
    entry(1, { taskIds: [TASK_A], createdAt: at('2026-03-02T09:00:00Z'), read: true }),
    entry(2, { taskIds: [TASK_B], createdAt: at('2026-03-02T10:00:00Z') }),
    entry(3, { taskIds: [TASK_B], createdAt: at('2026-03-01T10:00:00Z') }),
  ];

  it('counts unread items on the bell and shows collapsed day groups', () => {
    render(<Centre items={itemsOf(day)} onDismissItems={async () => {}} />);
    const bell = screen.getByRole('button', { name: 'Notifications: Unread 2' });
    expect(bell.textContent).toBe('2');
    const toggles = screen.getAllByRole('button', { expanded: false });
    expect(toggles.map((toggle) => toggle.textContent)).toEqual([
      'Tasks2Unread 1Call Ann · Pay rent02/03/2026',
      'Task1Unread 1Call Ann01/03/2026',
    ]);
    expect(document.querySelector('.notification-item')).toBeNull();
    fireEvent.click(toggles[0]);
    const rows = [...document.querySelectorAll('.notification-item')];
    expect(rows.map((row) => row.className)).toEqual([
      'notification-item severity-info',
      'notification-item severity-info is-read',
    ]);
    expect(within(rows[0] as HTMLElement).getByText('Unread')).toBeTruthy();
  });

  it('labels the bell with the title alone when everything is read', () => {
    render(<Centre items={itemsOf([entry(1, { read: true })])} onDismissItems={async () => {}} />);
    expect(screen.getByRole('button', { name: 'Notifications' })).toBeTruthy();
    expect(document.querySelector('.notification-badge')).toBeNull();
  });

  it('clears a whole group under the Unread filter after confirming, read items included', async () => {
    const onDismissItems = vi.fn(async () => {});
    render(<Centre items={itemsOf(day)} onDismissItems={onDismissItems} />);
    fireEvent.click(screen.getByRole('button', { name: /^Unread/ }));
    // The filter shows one item of the day's group; clearing the group takes both.
    fireEvent.click(screen.getByRole('button', { name: 'Clear group: Task 02/03/2026' }));
    expect(onDismissItems).not.toHaveBeenCalled();
    const dialog = screen.getByRole('dialog');
    expect(
      within(dialog).getByText(
        'Remove 2 notifications from history? Tasks and reminders are kept.',
      ),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Clear all' }));
    await waitFor(() => expect(onDismissItems).toHaveBeenCalledWith([idOf(0xe02), idOf(0xe01)]));
  });

  it('asks before clearing all, naming the count and listing the unread ones', async () => {
    const onDismissItems = vi.fn(async () => {});
    render(<Centre items={itemsOf(day)} onDismissItems={onDismissItems} />);
    fireEvent.click(screen.getByRole('button', { name: 'Clear all notifications' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Clear notifications?')).toBeTruthy();
    expect(
      within(dialog).getByText(
        'Remove 3 notifications from history? Tasks and reminders are kept.',
      ),
    ).toBeTruthy();
    expect(
      within(dialog)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['Call AnnCall Ann02/03/2026 10:00', 'Call AnnCall Ann01/03/2026 10:00']);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Clear all' }));
    await waitFor(() => expect(onDismissItems).toHaveBeenCalledTimes(1));
    expect(onDismissItems).toHaveBeenCalledWith([idOf(0xe02), idOf(0xe01), idOf(0xe03)]);
    await waitFor(() => expect(document.querySelector('dialog')?.open).toBe(false));
    expect(document.activeElement).toBe(
      document.querySelector('.notification-center-header [aria-label="Close"]'),
    );
  });

  it('clears one item at once and offers Retry with the same ids after a failure', async () => {
    const onDismissItems = vi
      .fn<(ids: string[]) => Promise<void>>()
      .mockRejectedValueOnce(new Error('NOTIFICATION_DELETE_FAILED'))
      .mockResolvedValueOnce(undefined);
    render(<Centre items={itemsOf([entry(1, { test: true })])} onDismissItems={onDismissItems} />);
    fireEvent.click(
      screen.getByRole('button', { name: 'Clear notification: Talvor notification test' }),
    );
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe("Couldn't update notifications. Please try again.Retry");
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(onDismissItems.mock.calls).toEqual([[[idOf(0xe01)]], [[idOf(0xe01)]]]);
  });

  it('says all caught up, pointing to All when the Unread filter hides read items', () => {
    const { unmount } = render(<Centre items={[]} onDismissItems={async () => {}} />);
    expect(screen.getByText('All caught up!')).toBeTruthy();
    expect(screen.getByText('No overdue tasks or pending reminders.')).toBeTruthy();
    unmount();
    render(<Centre items={itemsOf([entry(1, { read: true })])} onDismissItems={async () => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /^Unread/ }));
    expect(
      screen.getByText('No unread notifications. Previous notifications are in All.'),
    ).toBeTruthy();
  });

  it('closes on a press outside and drops the filter on closing', () => {
    render(<Centre items={itemsOf(day)} onDismissItems={async () => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /^Unread/ }));
    fireEvent.mouseDown(screen.getByText('outside'));
    const bell = screen.getByRole('button', { name: 'Notifications: Unread 2' });
    expect(bell.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(bell);
    expect(screen.getByRole('button', { name: /^All/ }).getAttribute('aria-pressed')).toBe('true');
  });

  it('closes on Escape unless it is asking before clearing, and reopens with its groups shut', () => {
    render(<Centre items={itemsOf(day)} onDismissItems={async () => {}} />);
    const bell = screen.getByRole('button', { name: 'Notifications: Unread 2' });
    fireEvent.click(screen.getAllByRole('button', { expanded: false })[0]);
    expect(document.querySelectorAll('.notification-item')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Clear all notifications' }));
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(bell.getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    fireEvent.keyDown(document, { key: 'Enter' });
    expect(bell.getAttribute('aria-expanded')).toBe('true');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(bell.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(bell);
    expect(document.querySelector('.notification-item')).toBeNull();
  });

  it('drops what a clearing answers once the panel has closed since it began', async () => {
    let fail = (_error: Error) => {};
    const onDismissItems = vi.fn(
      () =>
        new Promise<void>((_resolve, reject) => {
          fail = reject;
        }),
    );
    render(<Centre items={itemsOf([entry(1, { test: true })])} onDismissItems={onDismissItems} />);
    const clear = screen.getByRole('button', {
      name: 'Clear notification: Talvor notification test',
    });
    fireEvent.click(clear);
    expect(clear).toHaveProperty('disabled', true);
    const bell = screen.getByRole('button', { name: 'Notifications: Unread 1' });
    fireEvent.click(bell);
    fireEvent.click(bell);
    await act(async () => fail(new Error('NOTIFICATION_DELETE_FAILED')));
    const again = screen.getByRole('button', {
      name: 'Clear notification: Talvor notification test',
    });
    await waitFor(() => expect(again).toHaveProperty('disabled', false));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(onDismissItems).toHaveBeenCalledTimes(1);
  });
});

describe('SidebarNotifications', () => {
  function mount(
    entries: NativeNotification[],
    options: { navigate?: () => Promise<boolean>; fields?: Partial<ReadyWorkspace> } = {},
  ) {
    const deleteNativeNotifications = vi.fn(async () => {});
    const openNativeNotification = vi.fn(async () => {});
    const navigate = vi.fn(options.navigate ?? (async () => true));
    const controller = {
      signIn: () => {},
      signInLabel: 'Sign in',
      deleteNativeNotifications,
      openNativeNotification,
    };
    const element = (fields: Partial<ReadyWorkspace>) => (
      <SidebarNotifications
        workspace={workspace({ nativeNotifications: entries, ...options.fields, ...fields })}
        controller={controller}
        navigate={navigate}
        toggleRequest={0}
      />
    );
    const view = render(element({}));
    return {
      deleteNativeNotifications,
      openNativeNotification,
      navigate,
      request: (id: string, serial = 1) =>
        view.rerender(element({ nativeNotificationRequest: { id, serial } })),
    };
  }

  it('opens a requested entry once, deletes it, and opens its task', async () => {
    const first = entry(1, { taskIds: [TASK_A, TASK_GONE], count: 2 });
    const fixture = mount([first]);
    fixture.request(first.id);
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Task Reminders')).toBeTruthy();
    expect(within(dialog).getByText('1 task in this reminder')).toBeTruthy();
    expect(
      within(dialog).getByText(
        'Some items are no longer available. They may have been completed, deleted or archived.',
      ),
    ).toBeTruthy();
    await waitFor(() => expect(fixture.deleteNativeNotifications).toHaveBeenCalledWith([first.id]));
    window.history.replaceState(null, '', '/?view=week');
    const popstate = vi.fn();
    window.addEventListener('popstate', popstate);
    fireEvent.click(within(dialog).getByRole('button', { name: /Pay rent/ }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    window.removeEventListener('popstate', popstate);
    expect(fixture.navigate).toHaveBeenCalledWith('tasks', true);
    expect(window.location.search).toBe(`?taskId=${TASK_A}`);
    expect(popstate).toHaveBeenCalledTimes(1);
    expect(fixture.deleteNativeNotifications).toHaveBeenCalledTimes(1);
  });

  it('keeps the view open with a notice when the editor refuses to leave', async () => {
    const first = entry(1, {
      reminderEntryIds: [ENTRY_A],
      reminderOccurrences: [{ reminderEntryId: ENTRY_A, dueDate: '2026-03-05' }],
    });
    const fixture = mount([first], { navigate: async () => false });
    fixture.request(first.id);
    const dialog = screen.getByRole('dialog');
    expect(
      within(dialog).getByRole('button', { name: /Renew passport.*05\/03\/2026/ }),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'View all reminders' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe(
      'Finish or close your current editor, then try again.',
    );
    expect(fixture.navigate).toHaveBeenCalledWith('reminders', true);
    expect(within(dialog).queryByRole('button', { name: 'View all tasks' })).toBeNull();
  });

  it('shows the success text for a test entry and ignores a request for an unlisted entry', async () => {
    const test = entry(1, { test: true });
    const fixture = mount([test]);
    fixture.request(idOf(0xfff));
    expect(screen.queryByRole('dialog')).toBeNull();
    fixture.request(test.id, 2);
    expect(
      screen.getByText('Your notifications are working. Talvor opened successfully.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => {});
    expect(fixture.deleteNativeNotifications).toHaveBeenCalledWith([test.id]);
  });
});

describe('View > Notifications', () => {
  // The real title bar beside the centre, with the desktop side handing the command straight back
  // as the shell does.
  function Harness() {
    const [toggle, setToggle] = useState(0);
    const [chrome] = useState(() => ({
      minimize: async () => null,
      close: async () => null,
      isMaximized: async () => false,
      toggleMaximize: async () => false,
      startDragging: async () => null,
      onResize: () => () => {},
      onQuitKeys: () => () => {},
      command: async (id: string) => {
        if (id === 'notifications') setToggle((serial) => serial + 1);
        return null;
      },
    }));
    return (
      <>
        <DesktopTitleBar
          chrome={chrome}
          title="Tasks"
          ready
          updateReady={false}
          onRestartUpdate={() => {}}
        />
        <SidebarNotifications
          workspace={workspace({ nativeNotifications: [entry(1, { taskIds: [TASK_A] })] })}
          controller={{ signIn: () => {}, signInLabel: 'Sign in' }}
          navigate={async () => true}
          toggleRequest={toggle}
        />
      </>
    );
  }

  // A press as the window delivers it: the pointer, then the mouse, then the click.
  const pressAndClick = (element: Element) => {
    fireEvent.pointerDown(element);
    fireEvent.mouseDown(element);
    fireEvent.mouseUp(element);
    fireEvent.click(element);
  };
  const bell = () => screen.getByRole('button', { name: /^Notifications: Unread/ });
  const centreOpen = () => bell().getAttribute('aria-expanded') === 'true';
  const chooseWithMouse = async () => {
    pressAndClick(screen.getByRole('menuitem', { name: 'View' }));
    pressAndClick(await screen.findByRole('menuitem', { name: /^Notifications/ }));
  };

  it.each([
    ['closes an open centre', true, false],
    ['opens a closed centre', false, true],
  ])('chosen with the mouse %s', async (_name, openFirst, openAfter) => {
    render(<Harness />);
    if (openFirst) fireEvent.click(bell());
    expect(centreOpen()).toBe(openFirst);
    await chooseWithMouse();
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    await act(async () => {});
    expect(centreOpen()).toBe(openAfter);
  });

  it('toggles from the keyboard, and a later press elsewhere forgets the menu press', async () => {
    render(<Harness />);
    fireEvent.keyDown(window, { key: 'I', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(centreOpen()).toBe(true));
    fireEvent.keyDown(window, { key: 'I', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(centreOpen()).toBe(false));

    fireEvent.click(bell());
    // Opening View closes the centre; leaving the menu with Escape and pressing elsewhere means
    // the next View > Notifications opens it again.
    pressAndClick(screen.getByRole('menuitem', { name: 'View' }));
    expect(centreOpen()).toBe(false);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    pressAndClick(document.body);
    await chooseWithMouse();
    await waitFor(() => expect(centreOpen()).toBe(true));
  });
});
