// @vitest-environment happy-dom
// The task notifications dialog: starting settings, pages and search, the apply-to-all choice,
// and saving list by list: skipping unchanged lists, partial failures and lists gone meanwhile.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Command, ListEntity, ReminderEntity } from '../../model';
import { CREATED, USER, idOf, makeList } from '../../model/test-fixtures';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { readyWorkspace } from '../manager/manager-test-support';
import { ListNotificationsDialog, type ListNotificationsScope } from './list-notifications-dialog';

afterEach(cleanup);

const ZONE = 'Asia/Ho_Chi_Minh';

const listDaily = (
  id: string,
  listId: string | null,
  dailyTime: string,
  fields: Partial<ReminderEntity> = {},
) =>
  ({
    id,
    userId: USER,
    createdAt: CREATED,
    updatedAt: CREATED,
    deletedAt: null,
    revision: 1,
    localVersion: 1,
    taskId: null,
    triggerKind: 'list_daily',
    fixedTriggerAt: null,
    offsetMinutes: null,
    listId,
    dailyTime,
    timezone: ZONE,
    ...fields,
  }) as ReminderEntity;

const numbered = (count: number) =>
  Array.from({ length: count }, (_, index) =>
    makeList(idOf(100 + index), { name: `List ${index + 1}` }),
  );

/** A controller whose `command` records each call and fails the calls numbered in `failing`. */
function controllerFor(failing: number[] = []) {
  const sent: Command[] = [];
  let ids = 0;
  let calls = 0;
  const controller: WorkspaceController = {
    signIn: () => {},
    signInLabel: 'Sign in',
    newId: vi.fn(() => idOf(900 + ++ids)),
    command: vi.fn(async (command: Command) => {
      sent.push(command);
      if (failing.includes(++calls)) throw new Error('NETWORK_DOWN');
    }),
  };
  return { controller, sent };
}

function setup(
  options: {
    lists?: ListEntity[];
    reminders?: ReminderEntity[];
    scope?: ListNotificationsScope;
    failing?: number[];
    controller?: WorkspaceController;
  } = {},
) {
  const fake = controllerFor(options.failing);
  const controller = options.controller ?? fake.controller;
  const onClose = vi.fn();
  const workspace = readyWorkspace({
    lists: options.lists ?? numbered(4),
    reminders: options.reminders ?? [],
    timezone: ZONE,
  });
  const element = (current: ReadyWorkspace) => (
    <ListNotificationsDialog
      scope={options.scope ?? 'all'}
      workspace={current}
      controller={controller}
      onClose={onClose}
    />
  );
  const view = render(element(workspace));
  const rerender = (change: Partial<ReadyWorkspace>) =>
    view.rerender(element({ ...workspace, ...change }));
  return { ...fake, onClose, workspace, rerender };
}

const dialog = () => screen.getByRole('dialog', { name: 'Task notifications' });
const rowNames = () =>
  [...dialog().querySelectorAll('.list-notification-name')].map((span) => span.textContent);
const toggle = (name: string) => fireEvent.click(screen.getByRole('switch', { name }));
const setTime = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
const save = async () => {
  await act(async () => {
    fireEvent.submit(dialog().querySelector('form')!);
  });
};
const alertText = () => screen.queryByRole('alert')?.textContent ?? null;

describe('ListNotificationsDialog settings', () => {
  it('starts each list from its live reminder, else its deleted one, else off at 09:00', () => {
    const lists = numbered(3);
    setup({
      lists: [...lists, makeList(idOf(190), { name: 'Old', archivedAt: CREATED })],
      reminders: [
        listDaily(idOf(10), null, '06:45'),
        listDaily(idOf(11), lists[0].id, '07:00', { deletedAt: CREATED }),
        listDaily(idOf(12), lists[0].id, '08:15'),
        listDaily(idOf(13), lists[1].id, '21:00', { deletedAt: CREATED }),
      ],
    });
    // Archived lists are left out; My tasks comes first.
    expect(rowNames()).toEqual(['My tasks', 'List 1', 'List 2', 'List 3']);
    const state = (name: string) => [
      (screen.getByRole('switch', { name }) as HTMLInputElement).checked,
      (screen.getByLabelText(`Notification time: ${name}`) as HTMLInputElement).value,
      (screen.getByLabelText(`Notification time: ${name}`) as HTMLInputElement).disabled,
    ];
    expect(state('My tasks')).toEqual([true, '06:45', false]);
    expect(state('List 1')).toEqual([true, '08:15', false]);
    expect(state('List 2')).toEqual([false, '21:00', true]);
    expect(state('List 3')).toEqual([false, '09:00', true]);
    expect(dialog().textContent).toContain(
      `${ZONE} · Due today & overdue. For earlier alerts, set a task reminder.`,
    );
    expect(dialog().textContent).toContain('Choose a daily time for each List.');
  });

  it('shows one list without toolbar or pages, the list name as description', () => {
    setup({ scope: { id: null, name: 'My tasks' }, lists: numbered(30) });
    expect(rowNames()).toEqual(['My tasks']);
    expect(dialog().querySelector('.dialog-description')!.textContent).toBe('My tasks');
    expect(
      screen.queryByRole('checkbox', { name: 'Apply the same settings to all Lists' }),
    ).toBeNull();
    expect(screen.queryByRole('button', { name: 'Search' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
  });
});

describe('ListNotificationsDialog pages and search', () => {
  it('shows 45 lists and My tasks in pages of 20, 20 and 6', () => {
    setup({ lists: numbered(45) });
    const previous = screen.getByRole('button', { name: 'Previous' }) as HTMLButtonElement;
    const next = screen.getByRole('button', { name: 'Next' }) as HTMLButtonElement;
    const seen: string[][] = [];
    const labels: string[] = [];
    for (let page = 0; page < 3; page += 1) {
      seen.push(rowNames() as string[]);
      labels.push(dialog().querySelector('.list-notification-pages span')!.textContent!);
      if (page === 0) expect(previous.disabled).toBe(true);
      if (page < 2) fireEvent.click(next);
    }
    expect(seen.map((page) => page.length)).toEqual([20, 20, 6]);
    expect(seen[0][0]).toBe('My tasks');
    expect(seen[2].at(-1)).toBe('List 45');
    expect(labels).toEqual(['1 / 3', '2 / 3', '3 / 3']);
    expect(next.disabled).toBe(true);
    fireEvent.click(previous);
    expect(rowNames()[0]).toBe('List 20');
  });

  it('filters by trimmed lower-cased name, returns to page one, and clears on closing', () => {
    setup({ lists: numbered(45) });
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    const toggleButton = screen.getByRole('button', { name: 'Search' });
    fireEvent.click(toggleButton);
    expect(toggleButton.getAttribute('aria-pressed')).toBe('true');
    const field = screen.getByRole('textbox', { name: 'Search Lists' }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect(field.placeholder).toBe('Search Lists');
    fireEvent.change(field, { target: { value: '  LIST 4 ' } });
    // "List 4" and "List 40" to "List 45": one page, so no pagination.
    expect(rowNames()).toEqual([
      'List 4',
      ...Array.from({ length: 6 }, (_, i) => `List ${40 + i}`),
    ]);
    expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
    fireEvent.change(field, { target: { value: 'list' } });
    expect(rowNames()[0]).toBe('List 1');
    expect(screen.getByText('1 / 3')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'nothing' } });
    expect(screen.getByText('No Lists match your search.')).toBeTruthy();
    fireEvent.click(toggleButton);
    expect(screen.queryByRole('textbox', { name: 'Search Lists' })).toBeNull();
    expect(rowNames()).toHaveLength(20);
    fireEvent.click(toggleButton);
    expect((screen.getByRole('textbox', { name: 'Search Lists' }) as HTMLInputElement).value).toBe(
      '',
    );
  });

  it('replaces the rows by one common row when applying to all, closing the search', () => {
    setup({ lists: numbered(45) });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Search Lists' }), {
      target: { value: 'List 3' },
    });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Apply the same settings to all Lists' }));
    expect(screen.queryByRole('textbox', { name: 'Search Lists' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Search' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
    const common = screen.getByRole('switch', { name: 'All Lists' }) as HTMLInputElement;
    const time = screen.getByLabelText('Notification time') as HTMLInputElement;
    expect([common.checked, time.value, time.disabled]).toEqual([true, '09:00', false]);
    fireEvent.click(common);
    expect(time.disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Apply the same settings to all Lists' }));
    expect(rowNames()).toHaveLength(20);
    expect(rowNames()[0]).toBe('My tasks');
  });
});

describe('ListNotificationsDialog saving', () => {
  it('sends only changed lists, reusing a deleted reminder id, and closes', async () => {
    const lists = numbered(3);
    const { sent, onClose } = setup({
      lists,
      reminders: [
        listDaily(idOf(10), null, '06:45'),
        listDaily(idOf(11), lists[0].id, '07:00', { deletedAt: CREATED }),
        // Enabled at an unchanged time but under another zone: sent again in the account zone.
        listDaily(idOf(12), lists[1].id, '08:00', { timezone: 'UTC' }),
        // Disabled under another zone: left alone.
        listDaily(idOf(13), lists[2].id, '08:00', { timezone: 'UTC', deletedAt: CREATED }),
      ],
    });
    toggle('List 1');
    await save();
    expect(sent).toEqual([
      {
        type: 'list.reminder.set',
        id: idOf(11),
        listId: lists[0].id,
        enabled: true,
        dailyTime: '07:00',
        timezone: ZONE,
      },
      {
        type: 'list.reminder.set',
        id: idOf(12),
        listId: lists[1].id,
        enabled: true,
        dailyTime: '08:00',
        timezone: ZONE,
      },
    ]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('gives a new list reminder a new id and disables one by its own id', async () => {
    const lists = numbered(2);
    const { sent } = setup({ lists, reminders: [listDaily(idOf(10), lists[1].id, '06:00')] });
    toggle('List 1');
    setTime('Notification time: List 1', '10:30');
    toggle('List 2');
    await save();
    expect(sent).toEqual([
      {
        type: 'list.reminder.set',
        id: idOf(901),
        listId: lists[0].id,
        enabled: true,
        dailyTime: '10:30',
        timezone: ZONE,
      },
      {
        type: 'list.reminder.set',
        id: idOf(10),
        listId: lists[1].id,
        enabled: false,
        dailyTime: '06:00',
        timezone: ZONE,
      },
    ]);
  });

  it('applies 07:30 to all, skipping lists already enabled at 07:30 in the account zone', async () => {
    const lists = numbered(3);
    const { sent } = setup({
      lists,
      reminders: [
        listDaily(idOf(10), null, '07:30'),
        listDaily(idOf(11), lists[0].id, '07:30', { timezone: 'UTC' }),
        listDaily(idOf(12), lists[1].id, '07:30'),
      ],
    });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Apply the same settings to all Lists' }));
    setTime('Notification time', '07:30');
    await save();
    expect(sent.map((command) => command.type === 'list.reminder.set' && command.listId)).toEqual([
      lists[0].id,
      lists[2].id,
    ]);
    expect(sent.every((command) => 'dailyTime' in command && command.dailyTime === '07:30')).toBe(
      true,
    );
  });

  it('reports a partial save after failing on the third of five, then sends only the rest', async () => {
    const lists = numbered(4);
    const { sent, onClose } = setup({ lists, failing: [3] });
    for (const name of ['My tasks', 'List 1', 'List 2', 'List 3', 'List 4']) toggle(name);
    await save();
    expect(alertText()).toBe('Some Lists were saved. Save again to retry the remaining Lists.');
    expect(onClose).not.toHaveBeenCalled();
    // The edited settings stay.
    expect((screen.getByRole('switch', { name: 'List 4' }) as HTMLInputElement).checked).toBe(true);
    const firstIds = sent.map((command) => 'id' in command && command.id);
    sent.length = 0;
    await save();
    expect(sent.map((command) => command.type === 'list.reminder.set' && command.listId)).toEqual([
      lists[1].id,
      lists[2].id,
      lists[3].id,
    ]);
    // The failed list keeps the id of its first attempt.
    expect('id' in sent[0] && sent[0].id).toBe(firstIds[2]);
    expect(alertText()).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('reports the save error when nothing was saved, or without command or ids', async () => {
    const { sent } = setup({ failing: [1] });
    toggle('List 2');
    await save();
    expect(alertText()).toBe(
      'Could not save notifications. Your settings are kept here; please retry.',
    );
    expect(sent).toHaveLength(1);
    cleanup();
    setup({ controller: { signIn: () => {}, signInLabel: 'Sign in', command: vi.fn() } });
    toggle('List 2');
    await save();
    expect(alertText()).toBe(
      'Could not save notifications. Your settings are kept here; please retry.',
    );
  });

  it('skips lists deleted or archived meanwhile, saves the rest and names the skipped', async () => {
    const lists = numbered(4);
    const { sent, onClose, rerender } = setup({ lists });
    for (const name of ['List 1', 'List 2', 'List 3', 'List 4']) toggle(name);
    // A sync removes List 2 and archives List 3 while the dialog is open.
    rerender({
      lists: [
        lists[0],
        { ...lists[1], deletedAt: CREATED },
        { ...lists[2], archivedAt: CREATED },
        lists[3],
      ],
    });
    await save();
    expect(sent.map((command) => command.type === 'list.reminder.set' && command.listId)).toEqual([
      lists[0].id,
      lists[3].id,
    ]);
    expect(alertText()).toBeNull();
    expect(screen.getByRole('status').textContent).toBe(
      'These Lists were deleted or archived meanwhile and were not saved: List 2, List 3.',
    );
    expect(onClose).not.toHaveBeenCalled();
    expect(rowNames()).toEqual(['My tasks', 'List 1', 'List 4']);
    // Nothing is left to send: the next save closes the dialog.
    sent.length = 0;
    await save();
    expect(sent).toEqual([]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('refuses to close while saving and disables its buttons', async () => {
    let finish = () => {};
    const controller: WorkspaceController = {
      signIn: () => {},
      signInLabel: 'Sign in',
      newId: () => idOf(900),
      command: () => new Promise<void>((resolve) => (finish = resolve)),
    };
    const { onClose } = setup({ controller });
    toggle('List 1');
    await save();
    const footer = dialog().querySelector('.editor-footer')!;
    for (const name of ['Cancel', 'Save']) {
      expect(
        (within(footer as HTMLElement).getByRole('button', { name }) as HTMLButtonElement).disabled,
      ).toBe(true);
    }
    fireEvent.click(within(footer as HTMLElement).getByRole('button', { name: 'Cancel' }));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => finish());
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
