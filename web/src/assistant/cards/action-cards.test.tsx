// @vitest-environment happy-dom
// The assistant's result cards: what each kind of action shows, deleting and refreshing found
// items, confirming proposed updates, malformed replies, error texts and task ticking.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../chat-types';
import { ActionCards, type ActionCardsProps } from './action-cards';
import { assistantErrorText } from './assistant-error-text';
import { toggleTaskStatus, type RunningToggles } from './task-status-toggle';

afterEach(cleanup);

const T1 = '01900000-0000-7000-8000-000000000001';
const N1 = '01900000-0000-7000-8000-000000000011';
const N2 = '01900000-0000-7000-8000-000000000012';
const R1 = '01900000-0000-7000-8000-000000000021';
const R2 = '01900000-0000-7000-8000-000000000022';
const USER = '01900000-0000-7000-8000-0000000000aa';
const STAMP = '2026-03-01T08:00:00.000Z';

function found(count: number, extra: Record<string, unknown> = {}) {
  return Array.from({ length: count }, (_, index) => ({
    id: `task-${index + 1}`,
    title: `Task ${index + 1}`,
    status: 'open',
    priority: 'none',
    due: null,
    ...extra,
  }));
}

const note = (id: string, title: string, fields: Record<string, unknown> = {}) => ({
  id,
  title,
  content: '# Heading\n\nSome **bold** words',
  groupId: null,
  starred: false,
  updatedAt: '2026-03-01T17:30:00.000Z',
  userId: USER,
  ...fields,
});

const entry = (id: string, title: string, fields: Record<string, unknown> = {}) => ({
  id,
  userId: USER,
  createdAt: STAMP,
  updatedAt: STAMP,
  deletedAt: null,
  revision: 3,
  localVersion: 1,
  title,
  description: '',
  anchorDate: '2026-04-10',
  intervalMonths: 12,
  intervalDays: null,
  daysBefore: 7,
  time: '09:00',
  timezone: 'Asia/Ho_Chi_Minh',
  occurrence: 0,
  archivedAt: null,
  completedAt: null,
  lastRenewedAt: null,
  starred: false,
  groupId: null,
  ...fields,
});

function draw(actions: unknown, props: Partial<ActionCardsProps> = {}) {
  return render(
    <ActionCards
      actions={actions}
      userTimezone="Asia/Ho_Chi_Minh"
      userDateFormat="DD/MM/YYYY"
      userTimeFormat="24h"
      onInspectItem={vi.fn()}
      onEditItem={vi.fn()}
      {...props}
    />,
  );
}

describe('cards by action', () => {
  it.each<[string, unknown[], (string | RegExp)[], string[]]>([
    [
      'a failed action',
      [{ action: 'add', type: 'task', success: false }],
      ['Action failed. Please retry.'],
      [],
    ],
    [
      'an action this device did not confirm',
      [{ action: 'add', type: 'task', success: false, error: 'LOCAL_ACTION_NOT_CONFIRMED' }],
      [/has not confirmed this action/],
      ['Action failed. Please retry.'],
    ],
    [
      // 17:30 UTC is already the next day at 00:30 in Ho Chi Minh City.
      'a saved task with a timed due value, in the local date and time',
      [
        {
          action: 'add',
          type: 'task',
          saved: true,
          data: {
            title: 'Pay rent',
            description: 'Before the bank closes',
            due: { kind: 'datetime', at: '2026-03-01T17:30:00.000Z' },
            priority: 'high',
            starred: true,
            tags: ['home'],
          },
        },
      ],
      [
        'Pay rent',
        'Saved',
        '02/03/2026 00:30',
        'High',
        'Starred',
        '#home',
        'Before the bank closes',
      ],
      ['01/03/2026 17:30'],
    ],
    [
      'a saved routine',
      [
        {
          action: 'add',
          type: 'routine',
          data: {
            name: 'Stretch',
            activeFrom: '2026-05-04',
            frequency: 'weekly',
            cron: '0 7 * * 1',
          },
        },
      ],
      ['Stretch', '04/05/2026', 'weekly (0 7 * * 1)'],
      [],
    ],
    [
      'a saved task without a date but scheduled',
      [
        {
          action: 'add',
          type: 'task',
          data: { title: 'Plan', scheduled: { kind: 'date', date: '2026-06-01' } },
        },
      ],
      ['No date set', 'Sched: 01/06/2026'],
      [],
    ],
    [
      '12 found tasks',
      [{ action: 'find', type: 'task', success: true, results: found(12), count: 12 }],
      ['Tasks:', '12 Tasks', 'Task 10', '... and 2 more items (12)'],
      ['Task 11'],
    ],
    [
      'a count',
      [{ action: 'find', type: 'task', operation: 'count', count: 3, results: [] }],
      ['3 items'],
      ['No items found matching the criteria.'],
    ],
    [
      'a page of a larger result, with its filters',
      [
        {
          action: 'find',
          type: 'routine',
          results: found(50),
          count: 57,
          filters: {
            query: 'gym',
            paused: false,
            date_from: '2026-01-01',
            date_to: '2026-01-31',
            priority: 'high',
          },
        },
      ],
      ['Routines:', '50 of 57 Routines', '"gym"', 'Active', '2026-01-01 → 2026-01-31', 'HIGH'],
      [],
    ],
    [
      'no results',
      [{ action: 'find', type: 'task', results: [] }],
      ['No items found matching the criteria.', '0 Tasks', 'View latest'],
      [],
    ],
    [
      'found notes with their preview, group and local time',
      [
        {
          action: 'find',
          type: 'note',
          results: [note(N1, 'Groceries'), note(N2, 'Gone', { deletedAt: STAMP }), { id: 'bad' }],
          filters: { groupId: null, starred: false },
        },
      ],
      [
        'Notes:',
        'Groceries',
        'Heading Some bold words',
        'Uncategorized',
        'Not starred',
        '02/03/2026 00:30',
        '1 Note',
      ],
      ['Gone'],
    ],
    [
      'found reminders',
      [
        {
          action: 'find',
          type: 'reminder',
          results: [
            entry(R1, 'Renew passport', {
              formToken: 'tok',
              expiresAt: STAMP,
              intervalMonths: null,
            }),
            entry(R2, 'Old', { archivedAt: STAMP }),
          ],
          filters: { date_to: '2026-12-31', active: true },
        },
      ],
      [
        'Reminders:',
        'Renew passport',
        'Once',
        '10/04/2026',
        'Every 1 year',
        '≤ 2026-12-31',
        'Inactive',
      ],
      [],
    ],
    [
      'a proposed update',
      [
        {
          action: 'update',
          type: 'task',
          id: T1,
          saved: false,
          before: { title: 'Old title' },
          data: { title: 'New title', priority: 'high' },
        },
      ],
      [
        'Proposed update for Tasks: New title',
        'Review',
        'title:',
        'Old title',
        'priority:',
        '(empty)',
        'Confirm',
        'Cancel',
      ],
      ['Success'],
    ],
    [
      'an applied update',
      [{ action: 'update', type: 'note', id: T1, saved: true, data: {} }],
      [`Updated Notes: Item #${T1.slice(0, 8)}`, 'Success'],
      ['Confirm', 'No date set'],
    ],
    [
      'a deletion',
      [{ action: 'delete', type: 'task', id: T1 }],
      ['Deleted from the system', 'Deleted'],
      [],
    ],
  ])('%s', (_name, actions, present, absent) => {
    const { container } = draw(actions);
    const text = container.textContent ?? '';
    for (const expected of present) {
      if (typeof expected === 'string') expect(text).toContain(expected);
      else expect(text).toMatch(expected);
    }
    for (const missing of absent) expect(text).not.toContain(missing);
  });

  it('draws nothing for unnamed created items or actions without a card', () => {
    const { container } = draw([
      { action: 'add', type: 'task', data: { title: '  ', name: '' } },
      { action: 'update_proposal', type: 'task' },
    ]);
    expect(container.querySelector('.action-cards')).toBeNull();
  });

  it('marks an open task whose due time has passed as overdue, but not a completed one', () => {
    draw([
      {
        action: 'find',
        type: 'task',
        results: [
          { id: 'a', title: 'Late', status: 'open', due: { kind: 'date', date: '2020-01-01' } },
          {
            id: 'b',
            title: 'Done late',
            status: 'completed',
            due: { kind: 'date', date: '2020-01-01' },
          },
          { id: 'c', title: 'Gone', status: 'open', deletedAt: STAMP },
        ],
      },
    ]);
    expect(screen.getAllByTitle('Overdue task!')).toHaveLength(1);
    expect(screen.getByText(/Gone/).textContent).toBe('Gone (deleted)');
    expect(screen.queryByRole('button', { name: 'Edit: Gone' })).toBeNull();
  });

  it('hands the local due date and time of a found task to its callbacks', () => {
    const onInspectItem = vi.fn();
    draw(
      [
        {
          action: 'find',
          type: 'task',
          results: found(1, { due: { kind: 'datetime', at: '2026-03-01T17:30:00.000Z' } }),
        },
      ],
      { onInspectItem },
    );
    fireEvent.click(screen.getByRole('button', { name: 'View: Task 1' }));
    expect(onInspectItem.mock.calls[0][0]).toMatchObject({
      id: 'task-1',
      due_date: '2026-03-02',
      due_time: '00:30',
    });
  });

  it('ticks a task through the toggle callback', () => {
    const onToggleTaskStatus = vi.fn();
    draw([{ action: 'find', type: 'task', results: found(1, { revision: 4 }) }], {
      onToggleTaskStatus,
    });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Complete Task 1' }));
    expect(onToggleTaskStatus).toHaveBeenCalledWith('task-1', 'open', 4);
  });
});

describe('malformed replies', () => {
  it.each([
    ['actions that are not a list', { actions: 'oops' }],
    ['null and text elements', [null, 'x', 7, { action: 'delete', type: 'task' }]],
    ['results that are not a list', [{ action: 'find', type: 'task', results: { a: 1 } }]],
    [
      'null results inside a list',
      [
        { action: 'find', type: 'note', results: [null, 5] },
        { action: 'find', type: 'reminder', results: [null] },
      ],
    ],
    [
      'a find with filters that are not a record',
      [{ action: 'find', type: 'task', results: [null], filters: 'x' }],
    ],
  ])('draws %s without failing', (_name, actions) => {
    expect(() => draw(actions)).not.toThrow();
  });
});

describe('deleting found items', () => {
  const deletable = [
    {
      action: 'find',
      type: 'task',
      resultMode: 'delete',
      formToken: 'find-tok',
      results: found(2, { revision: 2 }),
    },
  ];

  it('asks first, keeps the operation id for a retry, and closes after success', async () => {
    const onDeleteItem = vi
      .fn<(item: unknown, operationId: string) => Promise<void>>()
      .mockRejectedValueOnce(new Error('Busy, try later'))
      .mockResolvedValueOnce(undefined);
    draw(deletable, { onDeleteItem });
    fireEvent.click(screen.getByRole('button', { name: 'Delete: Task 2' }));
    expect(onDeleteItem).not.toHaveBeenCalled();
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('Task 2');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(await within(dialog).findByText('Busy, try later')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(onDeleteItem).toHaveBeenCalledTimes(2);
    const [[item, firstId], [, secondId]] = onDeleteItem.mock.calls;
    expect(item).toMatchObject({
      type: 'task',
      id: 'task-2',
      revision: 2,
      snapshot: { formToken: 'find-tok' },
    });
    expect(secondId).toBe(firstId);
  });

  it('cancelling deletes nothing', async () => {
    const onDeleteItem = vi.fn(async () => {});
    draw(deletable, { onDeleteItem });
    fireEvent.click(screen.getByRole('button', { name: 'Delete: Task 1' }));
    fireEvent.click(
      within(await screen.findByRole('dialog')).getByRole('button', { name: 'Cancel' }),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(onDeleteItem).not.toHaveBeenCalled();
  });

  it.each([
    ['task', deletable, 'Delete: Task 1'],
    [
      'note',
      [{ action: 'find', type: 'note', resultMode: 'delete', results: [note(N1, 'Groceries')] }],
      'Delete: Groceries',
    ],
  ])(
    'shows "Action failed." for a %s deletion that fails without a message',
    async (_type, actions, button) => {
      const onDeleteItem = vi.fn(async () => {
        throw new Error('');
      });
      draw(actions, { onDeleteItem });
      fireEvent.click(screen.getByRole('button', { name: button }));
      const dialog = await screen.findByRole('dialog');
      fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
      expect(await within(dialog).findByText('Action failed.')).toBeTruthy();
    },
  );

  it('deletes a found reminder with a time-ordered id and its form token', async () => {
    const onDeleteItem = vi.fn(async () => {});
    draw(
      [
        {
          action: 'find',
          type: 'reminder',
          resultMode: 'delete',
          results: [entry(R1, 'Passport', { formToken: 'tok-1' })],
        },
      ],
      { onDeleteItem },
    );
    fireEvent.click(screen.getByRole('button', { name: 'Delete: Passport' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('Delete reminder?');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(onDeleteItem).toHaveBeenCalledTimes(1));
    const [item, operationId] = onDeleteItem.mock.calls[0] as unknown as [
      { snapshot: Record<string, unknown> },
      string,
    ];
    expect(item.snapshot.formToken).toBe('tok-1');
    expect(operationId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7/);
  });
});

describe('refreshing and duplicates', () => {
  it('shows the duplicate notice without a refresh button', () => {
    draw([{ action: 'find', type: 'task', resultMode: 'duplicate', results: found(1) }]);
    expect(screen.getByRole('alert').textContent).toBe(
      'An item with this title already exists within the last 24 hours.',
    );
    expect(screen.queryByRole('button', { name: /View latest/ })).toBeNull();
  });

  it('"View latest" refreshes with the action and its index, shows progress, and keeps a failure in the panel', async () => {
    let fail!: (error: Error) => void;
    const onRefreshResults = vi.fn(() => new Promise<void>((_resolve, reject) => (fail = reject)));
    const actions = [
      { action: 'delete', type: 'task', id: T1 },
      { action: 'find', type: 'task', results: found(1) },
    ];
    draw(actions, { onRefreshResults });
    fireEvent.click(screen.getByRole('button', { name: 'View latest' }));
    expect(onRefreshResults).toHaveBeenCalledWith(actions[1], 1);
    const busy = screen.getByRole('button', { name: 'Loading...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    await act(async () => fail(new Error('SYNC_CONFLICT')));
    expect((await screen.findByRole('alert')).textContent).toMatch(/changed on another device/);
    expect(
      (screen.getByRole('button', { name: 'View latest' }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });

  it('disables the refresh without a callback', () => {
    draw([{ action: 'find', type: 'task', results: [] }]);
    expect(
      (screen.getByRole('button', { name: 'View latest' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });
});

describe('proposed updates', () => {
  const proposal = [
    { action: 'update', type: 'task', id: T1, saved: false, before: {}, data: { title: 'X' } },
  ];

  it('keeps Confirm disabled while it runs, so a double click sends one change', async () => {
    let finish!: () => void;
    const onConfirmUpdate = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const onCancelUpdate = vi.fn();
    draw(proposal, { onConfirmUpdate, onCancelUpdate });
    const confirm = screen.getByRole('button', { name: 'Confirm' }) as HTMLButtonElement;
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    expect(onConfirmUpdate).toHaveBeenCalledTimes(1);
    expect(confirm.disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    await act(async () => finish());
    expect(confirm.disabled).toBe(false);
  });

  it('Cancel hands the action back', () => {
    const onCancelUpdate = vi.fn();
    draw(proposal, { onCancelUpdate, onConfirmUpdate: vi.fn() });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onCancelUpdate).toHaveBeenCalledWith(proposal[0]);
  });

  it('edits with the values before the change merged with the proposal', () => {
    const onEditItem = vi.fn();
    draw([{ ...proposal[0], before: { title: 'Old', priority: 'low' } }], { onEditItem });
    fireEvent.click(screen.getByRole('button', { name: 'Edit: X' }));
    expect(onEditItem.mock.calls[0][0].snapshot).toEqual({ title: 'X', priority: 'low' });
  });
});

describe('assistantErrorText', () => {
  it.each([
    [
      'TASK_DUPLICATE_24H:abc:2026-03-01T08:00:00.123+07:00:Call: mom: now',
      'The task "Call: mom: now" already exists within the last 24 hours. Edit the existing task or use another title.',
    ],
    [
      'TASK_DUPLICATE_24H:garbled',
      'This task already exists within the last 24 hours. Edit the existing task or use another title.',
    ],
    ['AI_ACTION_TOKEN_EXPIRED', 'This request has expired. Refresh it before saving.'],
    [
      'AI_ACTION_TOKEN_BAD_SIGNATURE',
      'This form could not be verified. Open it again from the assistant.',
    ],
    [
      'STORAGE_UNAVAILABLE',
      "Talvor couldn't write to this computer's disk; it may be full. Your changes are kept in this window until there is space: free some space, then save again.",
    ],
    ['Something else', 'Something else'],
    ['', 'Action failed. Retry.'],
  ])('%s', (code, expected) => {
    expect(assistantErrorText(code)).toBe(expected);
  });

  it('speaks Vietnamese for the known codes', () => {
    expect(
      assistantErrorText('TASK_DUPLICATE_24H:abc:2026-03-01T08:00:00Z:Gọi mẹ', 'vi'),
    ).toContain('"Gọi mẹ"');
  });
});

describe('ticking tasks', () => {
  const message = (status: string): ChatMessage[] => [
    {
      id: 'm',
      role: 'assistant',
      content: '',
      data: { actions: [{ action: 'find', type: 'task', results: [{ id: 't', status }] }] },
    },
  ];
  const statusOf = (messages: ChatMessage[]) => messages[0].data?.actions?.[0].results?.[0].status;

  function harness(patch: (id: string, change: unknown) => Promise<unknown>) {
    let messages = message('open');
    const setMessages = (update: unknown) => {
      messages =
        typeof update === 'function'
          ? (update as (m: ChatMessage[]) => ChatMessage[])(messages)
          : (update as ChatMessage[]);
    };
    const running: RunningToggles = new Map();
    const options = { setMessages, controller: { patch: patch as never } };
    return { running, options, get: () => messages };
  }

  it('two quick ticks end on the starting status', async () => {
    const patch = vi.fn(async () => ({}));
    const { running, options, get } = harness(patch);
    const first = toggleTaskStatus(running, options, 't', 'open');
    expect(statusOf(get())).toBe('completed');
    const second = toggleTaskStatus(running, options, 't', 'completed');
    expect(statusOf(get())).toBe('open');
    await Promise.all([first, second]);
    expect(patch.mock.calls.map((call) => (call as unknown[])[1])).toEqual([
      { status: 'completed' },
      { status: 'open' },
    ]);
    expect(statusOf(get())).toBe('open');
    expect(running.size).toBe(0);
  });

  it('a failed second tick shows the status the first one set', async () => {
    const patch = vi.fn().mockResolvedValueOnce({}).mockRejectedValueOnce(new Error('offline'));
    const { running, options, get } = harness(patch);
    const first = toggleTaskStatus(running, options, 't', 'open');
    const second = toggleTaskStatus(running, options, 't', 'completed');
    await Promise.all([first, second]);
    expect(statusOf(get())).toBe('completed');
  });
});
