// @vitest-environment happy-dom
// The tasks screen: confirmations of completion and deletion, the task creation that resumes after
// a failed step, bulk deletion of completed tasks, the details' star, the address, and the states
// of a workspace that is not ready.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TASK_PRIORITIES, type TaskEntity } from '../../model';
import { idOf, makeList, makeTask } from '../../model/test-fixtures';
import type { WorkspaceController, WorkspaceState } from '../../store/workspace-contract';
import { fakeController, readyWorkspace } from '../manager/manager-test-support';
import { TaskContent, type TaskContentProps } from './task-content';

// The real editor is a chunk of its own; a text area stands in for it here.
vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  window.history.replaceState(null, '', '/');
});

const P = idOf(1);
const A = idOf(2);
const B = idOf(3);
const C = idOf(4);
const WORK = idOf(50);

const task = (id: string, title: string, fields: Partial<TaskEntity> = {}) =>
  makeTask(id, { title, ...fields });

/** P has an open child A, an open grandchild B (under A) and a completed child C. */
const family = () => [
  task(P, 'P'),
  task(A, 'A', { parentTaskId: P }),
  task(B, 'B', { parentTaskId: A }),
  task(C, 'C', { parentTaskId: P, status: 'completed', completedAt: '2026-03-01T00:00:00.000Z' }),
];

function setup(
  tasks: TaskEntity[],
  options: { controller?: Partial<WorkspaceController>; props?: Partial<TaskContentProps> } = {},
) {
  const fake = fakeController();
  const created = (input: unknown) =>
    task(idOf(700), (input as { title: string }).title, input as Partial<TaskEntity>);
  const controller = {
    ...fake.controller,
    create: vi.fn(async (input: unknown) => created(input)),
    patch: vi.fn(async (id: string, patch: unknown) => ({
      ...task(id, 'patched'),
      ...(patch as object),
    })),
    complete: vi.fn(async () => {}),
    delete: vi.fn(async () => {}),
    ...options.controller,
  } as WorkspaceController & {
    create: ReturnType<typeof vi.fn>;
    patch: ReturnType<typeof vi.fn>;
    complete: ReturnType<typeof vi.fn>;
    delete: ReturnType<typeof vi.fn>;
  };
  const props: TaskContentProps = {
    view: 'All tasks',
    displayMode: 'list',
    weekColumns: 7,
    onWeekColumnsChange: () => {},
    gridColumns: 2,
    starredOnly: false,
    listFilter: 'active',
    selectedPriorities: [...TASK_PRIORITIES],
    hiddenListIds: [],
    searchQuery: '',
    sorts: {},
    onSortsChange: () => {},
    gridCardOrder: [],
    onGridCardOrderChange: () => {},
    calendarMonth: '2026-03',
    onCalendarMonthChange: () => {},
    onCreateRef: { current: null },
    notificationRequest: 0,
    onNotificationHandled: () => {},
    onCreateListRef: { current: null },
    workspace: readyWorkspace({ tasks, lists: [makeList(WORK, { name: 'Work' })] }),
    controller,
    createRequest: 0,
    onCreateHandled: () => {},
    ...options.props,
  };
  const view = render(<TaskContent {...props} />);
  const rerender = (change: Partial<TaskContentProps>) =>
    view.rerender(<TaskContent {...props} {...change} />);
  return { controller, sent: fake.sent, props, rerender };
}

const dialog = (name: string | RegExp) => screen.getByRole('dialog', { name });
const click = async (element: Element) => {
  await act(async () => {
    fireEvent.click(element);
  });
};

/** Opens a row's or card's menu as the pointer would, then answers the entry named `entry`. */
async function menuEntry(menuLabel: string, entry: string) {
  const summary = screen.getByLabelText(menuLabel);
  const details = summary.closest('details')!;
  await act(async () => {
    details.open = true;
    details.dispatchEvent(new Event('toggle'));
  });
  return within(details).getByRole('button', { name: entry });
}

describe('completing and deleting', () => {
  it.each([
    ['P', 'Complete "P" and 2 open descendants?', [P, A, B]],
    ['A', 'Complete "A" and 1 open descendant?', [A, B]],
  ])(
    'asks before completing %s with its open descendants and completes it with them',
    async (title, question, ids) => {
      const { controller } = setup(family());
      await click(screen.getByRole('checkbox', { name: `Complete ${title}` }));
      const confirm = dialog('Complete subtasks');
      expect(confirm.textContent).toContain(question);
      expect(controller.complete).not.toHaveBeenCalled();
      await click(within(confirm).getByRole('button', { name: 'Complete' }));
      expect(controller.complete).toHaveBeenCalledWith(ids[0], ids);
    },
  );

  it('completes a task without open descendants at once, and reopens a completed one', async () => {
    const { controller } = setup(family());
    await click(screen.getByRole('checkbox', { name: 'Complete B' }));
    expect(controller.complete).toHaveBeenCalledWith(B, [B]);
    await click(screen.getByRole('checkbox', { name: 'Complete C' }));
    expect(controller.patch).toHaveBeenCalledWith(C, { status: 'open' });
  });

  it('counts every descendant, open or completed, when deleting', async () => {
    const tasks = [
      task(P, 'P'),
      task(A, 'A', { parentTaskId: P }),
      task(C, 'C', { parentTaskId: P, status: 'completed', completedAt: '2026-03-01T00:00:00Z' }),
    ];
    const { controller } = setup(tasks);
    await click(await menuEntry('More actions for P', 'Delete task'));
    const confirm = dialog('Delete task');
    // The title is isolated, so that its own direction cannot turn the question around it.
    expect(confirm.textContent).toContain('Delete "\u2068P\u2069"? This also deletes 2 subtasks.');
    await click(within(confirm).getByRole('button', { name: 'Delete' }));
    expect(controller.delete).toHaveBeenCalledWith(P, [P, A, C]);
  });

  it('ignores a second change while one runs, and shows a failure in the screen words', async () => {
    let finish!: () => void;
    const { controller } = setup([task(A, 'A'), task(B, 'B')], {
      controller: {
        complete: vi.fn(
          () =>
            new Promise<void>((resolve) => {
              finish = resolve;
            }),
        ),
      },
    });
    await click(screen.getByRole('checkbox', { name: 'Complete A' }));
    expect(screen.getByRole('checkbox', { name: 'Complete B' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'B' }).closest('li')!);
    await act(async () => finish());
    expect(controller.complete).toHaveBeenCalledTimes(1);

    controller.patch.mockRejectedValueOnce(new Error('ENTITY_DELETED'));
    await click(await menuEntry('More actions for B', 'Star task'));
    expect(screen.getByRole('alert').textContent).toBe(
      'This task was deleted. Reload to see current data.',
    );
  });
});

describe('long lists', () => {
  it('draws the first rows of a card and the rest on request', async () => {
    const tasks = Array.from({ length: 30 }, (_, n) => task(idOf(100 + n), `Task ${n}`));
    setup(tasks);
    const card = screen.getByRole('region', { name: 'My tasks list' });
    expect(within(card).getAllByRole('checkbox', { name: /^Complete / })).toHaveLength(12);
    await click(within(card).getByRole('button', { name: 'Show 18 more tasks' }));
    expect(within(card).getAllByRole('checkbox', { name: /^Complete / })).toHaveLength(30);
    expect(within(card).queryByRole('button', { name: /^Show \d+ more tasks$/ })).toBeNull();
  });
});

describe('a large board', () => {
  it("draws the rows of the board's first row of cards at once, the others' once near the viewport", async () => {
    const observed = new Map<Element, (entries: { isIntersecting: boolean }[]) => void>();
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(private readonly callback: (entries: { isIntersecting: boolean }[]) => void) {}
        observe(node: Element) {
          observed.set(node, this.callback);
        }
        disconnect() {}
      },
    );
    try {
      const lists = Array.from({ length: 8 }, (_, n) =>
        makeList(idOf(60 + n), { name: `List ${n + 1}` }),
      );
      const tasks = lists.flatMap((list, n) => [
        task(idOf(100 + 2 * n), `Open ${n + 1}`, { listId: list.id }),
        task(idOf(101 + 2 * n), `Done ${n + 1}`, {
          listId: list.id,
          status: 'completed',
          completedAt: '2026-03-01T00:00:00.000Z',
        }),
      ]);
      setup(tasks, { props: { workspace: readyWorkspace({ tasks, lists }) } });
      // Two columns: My tasks and List 1 make the first row of cards.
      const rowsOf = (name: string) =>
        within(screen.getByRole('region', { name: `${name} list` })).queryAllByRole('checkbox', {
          name: /^Complete /,
        });
      expect(rowsOf('List 1')).toHaveLength(2);
      expect(rowsOf('List 2')).toHaveLength(0);
      expect(screen.getByRole('region', { name: 'List 2 list' }).textContent).toContain(
        'Completed (1)',
      );
      const card = screen.getByRole('region', { name: 'List 2 list' });
      await act(async () => observed.get(card)?.([{ isIntersecting: true }]));
      expect(rowsOf('List 2')).toHaveLength(2);
      expect(rowsOf('List 3')).toHaveLength(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('creating a task', () => {
  const fill = (label: string, value: string) =>
    fireEvent.change(screen.getByLabelText(label, { exact: false }), { target: { value } });

  it('resumes on the task already created when a later step failed, never creating a second', async () => {
    const { controller, sent, props } = setup([]);
    await act(async () => props.onCreateRef.current?.());
    const editor = await waitFor(() => dialog('Create task'));
    fill('Task Title', 'Report');
    fill('Due Date', '2026-03-11');
    fill('Due Time (Optional)', '09:00');
    await click(within(editor).getByRole('radio', { name: 'High' }));
    await click(within(editor).getByRole('button', { name: /Reminder/ }));
    await click(screen.getByRole('option', { name: '1 hour before deadline' }));

    controller.patch.mockRejectedValueOnce(new Error('STORAGE_BUSY'));
    await click(within(editor).getByRole('button', { name: 'Save' }));
    expect(controller.create).toHaveBeenCalledTimes(1);
    expect(within(editor).getByRole('alert').textContent).toBe(
      'Could not save locally. Previous data is unchanged. Check your input and storage, then retry.',
    );
    expect(sent).toHaveLength(0);

    await click(within(editor).getByRole('button', { name: 'Save' }));
    expect(controller.create).toHaveBeenCalledTimes(1);
    expect(controller.patch).toHaveBeenLastCalledWith(idOf(700), { priority: 'high' });
    expect(sent.map(({ command }) => command)).toEqual([
      {
        type: 'reminder.create',
        id: expect.any(String),
        taskId: idOf(700),
        config: { triggerKind: 'before_due', fixedTriggerAt: null, offsetMinutes: 60 },
      },
    ]);
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Create task' })).toBeNull());
  });

  it('creates a subtask in its parent list', async () => {
    const { controller } = setup([task(P, 'P', { listId: WORK })]);
    await click(await menuEntry('More actions for P', 'Add subtask'));
    const editor = await waitFor(() => dialog('Create task'));
    fill('Task Title', 'Draft');
    fill('Due Date', '2026-03-11');
    await click(within(editor).getByRole('button', { name: 'Save' }));
    expect(controller.create).toHaveBeenCalledWith(
      expect.objectContaining({ title: 'Draft', listId: WORK, parentTaskId: P }),
    );
    expect(controller.patch).not.toHaveBeenCalled();
  });
});

describe('editing a task', () => {
  const fill = (label: string, value: string) =>
    fireEvent.change(screen.getByLabelText(label, { exact: false }), { target: { value } });
  const opened = task(P, 'P', { revision: 4 });

  async function editStored(stored: TaskEntity) {
    window.history.replaceState(null, '', `/?editTaskId=${P}`);
    const shown = setup([opened]);
    const editor = await waitFor(() => dialog('Edit task'));
    // The task as stored now, as the screen sees it while the editor is open.
    shown.rerender({
      workspace: readyWorkspace({ tasks: [stored], lists: [makeList(WORK, { name: 'Work' })] }),
    });
    return { ...shown, editor };
  }

  it.each<[string, Partial<TaskEntity>, string]>([
    ['only in the spaces around its title', {}, '  P '],
    ['to what another device already wrote', { title: 'P2', priority: 'high', revision: 5 }, 'P2'],
  ])('writes nothing for a task edited %s', async (_, theirs, title) => {
    const { controller, sent, editor } = await editStored({ ...opened, ...theirs });
    fill('Task Title', title);
    if (theirs.priority) await click(within(editor).getByRole('radio', { name: 'High' }));
    await click(within(editor).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Edit task' })).toBeNull());
    expect(controller.patch).not.toHaveBeenCalled();
    expect(sent).toHaveLength(0);
  });

  it('writes only what the stored task does not hold yet', async () => {
    const { controller, editor } = await editStored({ ...opened, title: 'P2', revision: 5 });
    fill('Task Title', 'P2');
    await click(within(editor).getByRole('radio', { name: 'High' }));
    await click(within(editor).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Edit task' })).toBeNull());
    expect(controller.patch.mock.calls).toEqual([[P, { priority: 'high' }]]);
  });
});

describe('completed groups', () => {
  const done = { status: 'completed' as const, completedAt: '2026-03-01T00:00:00.000Z' };

  it('deletes a selected parent and child as one root, and stops at the first failure', async () => {
    const tasks = [
      task(P, 'P', done),
      task(A, 'A', { ...done, parentTaskId: P }),
      task(B, 'B', { parentTaskId: A }),
      task(C, 'C', done),
    ];
    const { controller } = setup(tasks, {
      controller: {
        delete: vi
          .fn()
          .mockResolvedValueOnce(undefined)
          .mockRejectedValueOnce(new Error('STORAGE_BUSY')),
      },
    });
    await click(screen.getByRole('button', { name: 'Select tasks' }));
    await click(screen.getByRole('checkbox', { name: 'Select all' }));
    await click(screen.getByRole('button', { name: 'Delete selected tasks (3)' }));
    const confirm = dialog('Delete selected tasks');
    expect(confirm.textContent).toContain(
      'Delete selected completed tasks: 3. Additional subtasks (including open or hidden tasks): 1.',
    );
    await click(within(confirm).getByRole('button', { name: 'Delete (4)' }));
    expect(controller.delete).toHaveBeenNthCalledWith(1, P, [P, A, B]);
    expect(controller.delete).toHaveBeenNthCalledWith(2, C, [C]);
    expect(screen.getByRole('alert').textContent).toBe(
      'Deletion stopped. Tasks already deleted: 3. The remaining selection was kept. Review current tasks and retry.',
    );
    expect(screen.getByRole('button', { name: 'Delete selected tasks (1)' })).toBeTruthy();
  });

  it('leaves selection mode and drops a waiting confirmation when the search changes', async () => {
    const { rerender } = setup([task(P, 'P', done), task(A, 'A')]);
    await click(screen.getByRole('button', { name: 'Select tasks' }));
    await click(screen.getByRole('checkbox', { name: 'Select for deletion: P' }));
    await click(screen.getByRole('button', { name: 'Delete selected tasks (1)' }));
    expect(dialog('Delete selected tasks')).toBeTruthy();
    rerender({ searchQuery: 'p' });
    await waitFor(() =>
      expect(screen.queryByRole('dialog', { name: 'Delete selected tasks' })).toBeNull(),
    );
    expect(screen.getByRole('button', { name: 'Select tasks' })).toBeTruthy();
  });
});

describe('task details', () => {
  it('shows a failed star change in the screen words', async () => {
    const { controller } = setup([task(P, 'P')]);
    controller.patch.mockRejectedValueOnce(new Error('SYNC_CONFLICT'));
    await click(screen.getByRole('button', { name: 'P' }));
    const details = await waitFor(() => dialog('Task details'));
    await click(within(details).getByRole('button', { name: /star/i }));
    await waitFor(() =>
      expect(within(details).getByRole('alert').textContent).toBe(
        'This task was changed on another device. The latest version is shown; review it and save again.',
      ),
    );
  });

  it.each([
    ['taskId of a task opens its details once', `?taskId=${P}`, 'Task details', true],
    ['editTaskId opens the editor', `?editTaskId=${P}`, 'Edit task', true],
    ['editTaskId of a deleted task does nothing', `?editTaskId=${A}`, 'Edit task', false],
  ])('the address: %s', async (_, search, dialogName, opens) => {
    window.history.replaceState(null, '', `/${search}`);
    setup([task(P, 'P'), task(A, 'A', { deletedAt: '2026-03-01T00:00:00.000Z' })]);
    if (!opens) {
      expect(screen.queryByRole('dialog')).toBeNull();
      return;
    }
    const shown = await waitFor(() => dialog(dialogName));
    if (dialogName !== 'Task details') return;
    await click(within(shown).getAllByRole('button', { name: /Close/ })[0]);
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Task details' })).toBeNull());
    expect(window.location.search).toBe('');
  });
});

describe('a workspace that is not ready', () => {
  it.each<[string, WorkspaceState | undefined, string[]]>([
    [
      'absent',
      undefined,
      ['Desktop local storage and login are not connected yet.', 'A little room to focus'],
    ],
    ['loading', { kind: 'loading', message: 'Restoring display settings...' }, ['Restoring']],
    ['signed out', { kind: 'signed-out' }, ['Welcome to Talvor', 'Sign in']],
    [
      'failed',
      { kind: 'error', canRetry: true, message: 'Disk full' },
      ['Workspace unavailable', 'Disk full', 'Reload workspace'],
    ],
  ])('%s', (_, workspace, texts) => {
    setup([], { props: { workspace } });
    for (const text of texts) expect(document.body.textContent).toContain(text);
  });
});
