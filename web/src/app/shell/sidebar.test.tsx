// @vitest-environment happy-dom
// The sidebar: keyboard and pointer reordering, the stored layout, and the settings dialog.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SIDEBAR_ITEMS, type SidebarLayout } from './sidebar-layout';
import { Sidebar } from './sidebar';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const DEFAULT_ORDER = [...SIDEBAR_ITEMS];

interface FakeStorage {
  read: ReturnType<typeof vi.fn<() => Promise<unknown>>>;
  write: ReturnType<typeof vi.fn<(value: SidebarLayout) => Promise<unknown>>>;
}

function storageWith(stored: unknown = null): FakeStorage {
  return {
    read: vi.fn(async () => stored),
    write: vi.fn(async () => undefined),
  };
}

interface Options {
  storage?: FakeStorage;
  showReminders?: boolean;
  settingsOpen?: boolean;
}

function renderSidebar({ storage = storageWith(), showReminders = true, settingsOpen }: Options) {
  const onNavigate = vi.fn();
  const onOpenSettings = vi.fn();
  function Harness() {
    const [open, setOpen] = useState(settingsOpen ?? false);
    return (
      <Sidebar
        activeModule="tasks"
        showReminders={showReminders}
        onNavigate={onNavigate}
        storage={storage}
        settingsOpen={open}
        onOpenSettings={() => {
          onOpenSettings();
          setOpen(true);
        }}
        onCloseSettings={() => setOpen(false)}
      />
    );
  }
  const view = render(<Harness />);
  return { ...view, storage, onNavigate, onOpenSettings };
}

const nav = () => screen.getByRole('navigation', { name: 'Navigation' });
const shownOrder = () =>
  [...nav().querySelectorAll<HTMLElement>('.sidebar-item')].map((button) => button.dataset.item);
const navButton = (name: string) => within(nav()).getByRole('button', { name });
const status = () => screen.getByRole('status');
const dialog = () => document.querySelector<HTMLElement>('dialog.sidebar-settings-dialog')!;
const disabled = (element: Element) => (element as HTMLButtonElement | HTMLInputElement).disabled;
const lastWritten = (storage: FakeStorage) => storage.write.mock.lastCall?.[0];

async function ready(storage: FakeStorage) {
  await waitFor(() => expect(storage.read).toHaveBeenCalled());
  // The dialog's reset action is enabled exactly while the layout is ready, open or not.
  await waitFor(() =>
    expect(disabled(dialog().querySelector('.sidebar-settings-reset')!)).toBe(false),
  );
}

const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

describe('Sidebar list', () => {
  it('shows the visible items in stored order with labels, current marking and the hint', async () => {
    const storage = storageWith({
      version: 1,
      order: ['chat', 'tasks', 'chat', 'unknown'],
      hidden: ['notes'],
    });
    renderSidebar({ storage, showReminders: false, settingsOpen: true });
    await ready(storage);
    expect(shownOrder()).toEqual(['chat', 'tasks', 'dashboard', 'documents', 'routines']);
    expect(nav().getAttribute('data-tour')).toBe('feature-navigation');
    expect(nav().className).toBe('sidebar-body desktop-sidebar-items');
    const tasks = navButton('Tasks');
    expect(tasks.getAttribute('aria-current')).toBe('page');
    const hint = document.getElementById(tasks.getAttribute('aria-describedby') ?? '');
    expect(hint?.textContent).toBe('Drag to reorder. Alt + Up / Down to move.');
    expect(navButton('Documents').textContent).toContain('Docs');
    // The dialog lists the hidden item too, but not the reminders the shell does not offer.
    expect(within(dialog()).getAllByRole('checkbox')).toHaveLength(6);
  });

  it('moves by Alt+Up / Alt+Down, keeps focus, announces and writes the layout', async () => {
    const { storage } = renderSidebar({});
    await ready(storage);
    const notes = navButton('Notes');
    notes.focus();
    fireEvent.keyDown(notes, { key: 'ArrowDown', altKey: true });
    expect(shownOrder()).toEqual([
      'dashboard',
      'documents',
      'notes',
      'tasks',
      'routines',
      'reminders',
      'chat',
    ]);
    expect(status().textContent).toContain('Notes: 3 / 7');
    expect(document.activeElement).toBe(navButton('Notes'));
    await waitFor(() =>
      expect(lastWritten(storage)).toEqual({
        version: 1,
        order: ['dashboard', 'documents', 'notes', 'tasks', 'routines', 'reminders', 'chat'],
        hidden: [],
      }),
    );

    fireEvent.keyDown(navButton('Tasks'), { key: 'ArrowUp', altKey: true });
    expect(status().textContent).toContain('Tasks: 3 / 7');
    await waitFor(() => expect(storage.write).toHaveBeenCalledTimes(2));
    expect(lastWritten(storage)?.order.slice(0, 4)).toEqual([
      'dashboard',
      'documents',
      'tasks',
      'notes',
    ]);

    // Without Alt the arrows do nothing here.
    fireEvent.keyDown(navButton('Tasks'), { key: 'ArrowDown' });
    await settle();
    expect(storage.write).toHaveBeenCalledTimes(2);
  });

  it('does nothing for Alt+Down on the last visible item and Alt+Up on the first', async () => {
    // Chat, hidden, sits after reminders: moving reminders "two below" would only put it behind chat.
    const storage = storageWith({ version: 1, order: DEFAULT_ORDER, hidden: ['chat'] });
    renderSidebar({ storage });
    await ready(storage);
    fireEvent.keyDown(navButton('Reminders'), { key: 'ArrowDown', altKey: true });
    fireEvent.keyDown(navButton('Dashboard'), { key: 'ArrowUp', altKey: true });
    await settle();
    expect(storage.write).not.toHaveBeenCalled();
    expect(status().textContent).toBe('');
    expect(shownOrder()).toEqual(DEFAULT_ORDER.filter((id) => id !== 'chat'));

    // The item above the last one still moves to the end.
    fireEvent.keyDown(navButton('Routines'), { key: 'ArrowDown', altKey: true });
    expect(status().textContent).toContain('Routines: 7 / 7');
    await waitFor(() => expect(storage.write).toHaveBeenCalledTimes(1));
  });

  it('after a failed read keeps the defaults and refuses changes until a retry succeeds', async () => {
    const storage = storageWith();
    storage.read.mockRejectedValueOnce(new Error('LOCKED'));
    storage.read.mockResolvedValueOnce({ version: 1, order: ['chat'], hidden: [] });
    renderSidebar({ storage, settingsOpen: true });
    const error = await within(dialog()).findByRole('alert');
    expect(error.textContent).toContain(
      "Couldn't load your sidebar. Try again before making changes.",
    );
    expect(shownOrder()).toEqual(DEFAULT_ORDER);
    for (const box of within(dialog()).getAllByRole('checkbox')) expect(disabled(box)).toBe(true);

    fireEvent.keyDown(navButton('Notes'), { key: 'ArrowDown', altKey: true });
    fireEvent.click(within(dialog()).getAllByRole('checkbox')[0]);
    await settle();
    expect(storage.write).not.toHaveBeenCalled();
    expect(shownOrder()).toEqual(DEFAULT_ORDER);

    fireEvent.click(within(error).getByRole('button', { name: 'Retry' }));
    await ready(storage);
    expect(shownOrder()[0]).toBe('chat');
    fireEvent.keyDown(navButton('Notes'), { key: 'ArrowDown', altKey: true });
    await waitFor(() => expect(storage.write).toHaveBeenCalledTimes(1));
  });

  it('marks a failed save with "!" that opens the settings dialog with Retry', async () => {
    const storage = storageWith();
    storage.write.mockRejectedValueOnce(new Error('DISK_FULL'));
    const { onOpenSettings } = renderSidebar({ storage });
    await ready(storage);
    fireEvent.keyDown(navButton('Chat'), { key: 'ArrowUp', altKey: true });
    const mark = await within(nav()).findByRole('button', {
      name: 'Open View > Sidebar to retry saving',
    });
    // The order stays on screen for this run.
    expect(shownOrder().slice(-2)).toEqual(['chat', 'reminders']);
    fireEvent.click(mark);
    expect(onOpenSettings).toHaveBeenCalledTimes(1);
    const alert = within(dialog()).getByRole('alert');
    expect(alert.textContent).toContain("Your sidebar changes haven't been saved yet.");
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(storage.write).toHaveBeenCalledTimes(2));
    await waitFor(() => expect(within(dialog()).queryByRole('alert')).toBeNull());
    expect(lastWritten(storage)?.order.slice(-2)).toEqual(['chat', 'reminders']);
    expect(within(nav()).queryByRole('button', { name: /retry saving/ })).toBeNull();
  });
});

describe('Sidebar pointer dragging', () => {
  const ROW = 40;
  beforeEach(() => {
    // Each button is one 40 px row in document order; the list itself is tall.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
      this: HTMLElement,
    ) {
      const rows = [...document.querySelectorAll('.sidebar-item')];
      const at = rows.indexOf(this);
      return at < 0 ? new DOMRect(0, -1000, 200, 3000) : new DOMRect(0, at * ROW, 200, ROW);
    });
  });

  const pointer = (clientY: number, extra: Record<string, unknown> = {}) => ({
    pointerId: 1,
    button: 0,
    isPrimary: true,
    clientX: 20,
    clientY,
    ...extra,
  });

  it('drags an item past the threshold in front of the drop target without navigating', async () => {
    const { storage, onNavigate } = renderSidebar({});
    await ready(storage);
    const tasks = navButton('Tasks');
    fireEvent.pointerDown(tasks, pointer(140));
    fireEvent.pointerMove(tasks, pointer(120));
    expect(navButton('Notes').getAttribute('data-drop')).toBeNull();
    fireEvent.pointerMove(tasks, pointer(50));
    // The first other item whose middle lies below the pointer is the target.
    expect(navButton('Notes').getAttribute('data-drop')).toBe('true');
    expect(tasks.classList.contains('is-dragged')).toBe(true);
    fireEvent.pointerUp(tasks, pointer(50));
    fireEvent.click(tasks);
    expect(onNavigate).not.toHaveBeenCalled();
    expect(shownOrder().slice(0, 3)).toEqual(['dashboard', 'tasks', 'notes']);
    expect(status().textContent).toContain('Tasks: 2 / 7');
    await waitFor(() => expect(lastWritten(storage)?.order[1]).toBe('tasks'));
    expect(nav().querySelector('[data-drop]')).toBeNull();
  });

  it('drops at the end below the last item, shown by the end marker', async () => {
    const { storage } = renderSidebar({});
    await ready(storage);
    const notes = navButton('Notes');
    fireEvent.pointerDown(notes, pointer(60));
    fireEvent.pointerMove(notes, pointer(900));
    expect(nav().querySelector('.sidebar-drop-end')).not.toBeNull();
    fireEvent.pointerUp(notes, pointer(900));
    expect(shownOrder().at(-1)).toBe('notes');
    await waitFor(() => expect(storage.write).toHaveBeenCalledTimes(1));
  });

  it('navigates on a short press, and a drop that changes nothing saves nothing', async () => {
    const { storage, onNavigate } = renderSidebar({});
    await ready(storage);
    const routines = navButton('Routines');
    fireEvent.pointerDown(routines, pointer(180));
    fireEvent.pointerMove(routines, pointer(184, { clientX: 24 }));
    fireEvent.pointerUp(routines, pointer(184));
    fireEvent.click(routines);
    expect(onNavigate).toHaveBeenCalledWith('routines');

    // Dropped in front of the item right below itself: the order is the same.
    fireEvent.pointerDown(routines, pointer(180));
    fireEvent.pointerMove(routines, pointer(195));
    expect(navButton('Reminders').getAttribute('data-drop')).toBe('true');
    fireEvent.pointerUp(routines, pointer(195));
    await settle();
    expect(storage.write).not.toHaveBeenCalled();
    expect(status().textContent).toBe('');
  });

  it('saves nothing when the drop only puts the last visible item behind hidden ones', async () => {
    const storage = storageWith({ version: 1, order: DEFAULT_ORDER, hidden: ['chat'] });
    renderSidebar({ storage });
    await ready(storage);
    const reminders = navButton('Reminders');
    fireEvent.pointerDown(reminders, pointer(220));
    fireEvent.pointerMove(reminders, pointer(900));
    fireEvent.pointerUp(reminders, pointer(900));
    await settle();
    expect(storage.write).not.toHaveBeenCalled();
    expect(status().textContent).toBe('');
  });

  it.each([
    ['Escape', (button: HTMLElement) => fireEvent.keyDown(button, { key: 'Escape' })],
    ['a cancelled pointer', (button: HTMLElement) => fireEvent.pointerCancel(button, pointer(0))],
    [
      'losing the capture',
      (button: HTMLElement) => fireEvent.lostPointerCapture(button, pointer(0)),
    ],
    ['the window losing focus', () => fireEvent.blur(window)],
  ])('%s ends the drag without a move', async (_case, cancel) => {
    const { storage, onNavigate } = renderSidebar({});
    await ready(storage);
    const chat = navButton('Chat');
    fireEvent.pointerDown(chat, pointer(260));
    fireEvent.pointerMove(chat, pointer(10));
    expect(navButton('Dashboard').getAttribute('data-drop')).toBe('true');
    cancel(chat);
    expect(nav().querySelector('[data-drop]')).toBeNull();
    fireEvent.pointerUp(chat, pointer(10));
    fireEvent.click(chat);
    await settle();
    expect(storage.write).not.toHaveBeenCalled();
    expect(onNavigate).not.toHaveBeenCalled();
    expect(shownOrder()).toEqual(DEFAULT_ORDER);
  });

  it.each([
    ['slides the moved items for 140 ms', false, 2],
    ['does not slide under reduced motion', true, 0],
  ])('%s', async (_case, reduced, slides) => {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) => ({ matches: reduced && query.includes('reduce') }) as MediaQueryList,
    );
    const animate = vi.fn();
    Object.defineProperty(HTMLElement.prototype, 'animate', { value: animate, configurable: true });
    try {
      const { storage } = renderSidebar({});
      await ready(storage);
      fireEvent.keyDown(navButton('Tasks'), { key: 'ArrowUp', altKey: true });
      // Tasks and documents swap places; the others stay.
      expect(animate).toHaveBeenCalledTimes(slides);
      if (slides) {
        expect(animate.mock.calls[0][1]).toEqual({ duration: 140, easing: 'ease-out' });
        const moved = animate.mock.contexts.map((element) => (element as HTMLElement).dataset.item);
        expect(moved.sort()).toEqual(['documents', 'tasks']);
      }
    } finally {
      delete (HTMLElement.prototype as Partial<HTMLElement>).animate;
    }
  });

  it('suppresses the native drag of the buttons', async () => {
    renderSidebar({});
    const dashboard = navButton('Dashboard');
    expect(dashboard.getAttribute('draggable')).toBe('false');
    expect(fireEvent.dragStart(dashboard)).toBe(false);
  });
});

describe('SidebarSettingsDialog', () => {
  it('hides and shows items; with all hidden the list shows the restore hint', async () => {
    const { storage } = renderSidebar({ settingsOpen: true });
    await ready(storage);
    const box = within(dialog()).getByRole('checkbox', { name: 'Notes' });
    fireEvent.click(box);
    expect(shownOrder()).not.toContain('notes');
    await waitFor(() => expect(lastWritten(storage)?.hidden).toEqual(['notes']));

    for (const each of within(dialog()).getAllByRole('checkbox')) {
      if ((each as HTMLInputElement).checked) fireEvent.click(each);
    }
    expect(shownOrder()).toEqual([]);
    expect(nav().textContent).toContain('Show tabs in View > Sidebar');
    expect(within(dialog()).getAllByRole('checkbox')).toHaveLength(7);

    fireEvent.click(within(dialog()).getByRole('checkbox', { name: 'Chat' }));
    expect(shownOrder()).toEqual(['chat']);
    expect(nav().textContent).not.toContain('Show tabs in View > Sidebar');
  });

  it('moves with the buttons, disables them at the ends and follows the focus rules', async () => {
    const { storage } = renderSidebar({ settingsOpen: true });
    await ready(storage);
    const button = (name: string) => within(dialog()).getByRole('button', { name });
    expect(disabled(button('Move up Dashboard'))).toBe(true);
    expect(disabled(button('Move down Chat'))).toBe(true);

    // To the top: focus goes to the item's down button.
    button('Move up Notes').focus();
    fireEvent.click(button('Move up Notes'));
    expect(shownOrder().slice(0, 2)).toEqual(['notes', 'dashboard']);
    expect(document.activeElement).toBe(button('Move down Notes'));
    expect(status().textContent).toContain('Notes: 1 / 7');

    // To the bottom: focus goes to the up button.
    button('Move down Reminders').focus();
    fireEvent.click(button('Move down Reminders'));
    expect(shownOrder().slice(-2)).toEqual(['chat', 'reminders']);
    expect(document.activeElement).toBe(button('Move up Reminders'));

    // In between: focus stays on the pressed button.
    button('Move down Notes').focus();
    fireEvent.click(button('Move down Notes'));
    expect(shownOrder().slice(0, 2)).toEqual(['dashboard', 'notes']);
    expect(document.activeElement).toBe(button('Move down Notes'));
    await waitFor(() => expect(storage.write).toHaveBeenCalledTimes(3));
    expect(lastWritten(storage)?.order).toEqual([
      'dashboard',
      'notes',
      'documents',
      'tasks',
      'routines',
      'chat',
      'reminders',
    ]);
  });

  it('restores the defaults', async () => {
    const storage = storageWith({
      version: 1,
      order: ['chat', 'tasks'],
      hidden: ['notes', 'dashboard'],
    });
    renderSidebar({ storage, settingsOpen: true });
    await ready(storage);
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Restore defaults' }));
    expect(shownOrder()).toEqual(DEFAULT_ORDER);
    await waitFor(() =>
      expect(lastWritten(storage)).toEqual({ version: 1, order: DEFAULT_ORDER, hidden: [] }),
    );
  });

  it('shows Loading... until the first read answers', async () => {
    const storage = storageWith();
    let answer!: (value: unknown) => void;
    storage.read.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    renderSidebar({ storage, settingsOpen: true });
    expect(dialog().textContent).toContain('Loading...');
    expect(disabled(within(dialog()).getByRole('button', { name: 'Restore defaults' }))).toBe(true);
    answer(null);
    await ready(storage);
    expect(dialog().textContent).not.toContain('Loading...');
  });
});
