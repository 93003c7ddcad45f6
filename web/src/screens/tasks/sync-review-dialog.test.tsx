// @vitest-environment happy-dom
// The sync review: the notice, the list of failures, the compared rows, and both choices.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { idOf, makeList, makeTag, makeTask } from '../../model/test-fixtures';
import type { OperationFailure } from '../../store/failures';
import type { WorkspaceController } from '../../store/workspace-contract';
import { readyWorkspace } from '../manager/manager-test-support';
import { SyncReviewDialog, type SyncReviewDialogProps } from './sync-review-dialog';

afterEach(cleanup);

const TASK = idOf(1);
const LIST = idOf(20);
const [TAG_A, TAG_B] = [idOf(30), idOf(31)];
const GONE = '2026-02-01T00:00:00.000Z';

function failure(
  n: number,
  local: Record<string, unknown> | null,
  synced: ReturnType<typeof makeTask> | null = makeTask(TASK, { title: 'Synced title' }),
  fields: Partial<OperationFailure> = {},
): OperationFailure {
  const record: OperationFailure = {
    operationId: idOf(100 + n),
    code: 'SYNC_CONFLICT',
    canRetry: synced !== null && synced.deletedAt === null,
    reviewVersion: `version-${n}`,
    ...fields,
  };
  if (local !== null) {
    record.taskReview = {
      action: 'patch',
      tasks: [{ taskId: TASK, title: synced?.title ?? `Task ${n}`, local, synced }],
    };
  }
  return record;
}

function controller(fields: Partial<WorkspaceController> = {}) {
  return {
    retryOperation: vi.fn(async () => {}),
    cancelOperation: vi.fn(async () => {}),
    ...fields,
  };
}

function workspace(
  failures: OperationFailure[],
  fields: Partial<SyncReviewDialogProps['workspace']> = {},
) {
  return readyWorkspace({
    failures,
    lists: [makeList(LIST, { name: 'Errands' })],
    tags: [makeTag(TAG_A, 'home'), makeTag(TAG_B, 'work')],
    timezone: 'UTC',
    preferences: { dateFormat: 'YYYY-MM-DD', timeFormat: '24h' } as never,
    ...fields,
  });
}

const dialog = () => document.querySelector<HTMLDialogElement>('dialog.sync-review-dialog')!;
const button = (name: string) => screen.queryByRole('button', { name, hidden: true });

async function openReview(
  failures: OperationFailure[],
  control = controller(),
  fields: Partial<SyncReviewDialogProps['workspace']> = {},
) {
  const view = render(
    <SyncReviewDialog workspace={workspace(failures, fields)} controller={control} />,
  );
  fireEvent.click(screen.getByRole('button', { name: /Review changes/ }));
  await waitFor(() => expect(dialog().open).toBe(true));
  return { view, control };
}

/** The compared rows as [field, on this PC, synced version]. */
const rows = () =>
  [...dialog().querySelectorAll('.sync-review-table tbody tr')].map((row) =>
    [...row.children].map((cell) => cell.textContent),
  );

describe('the notice', () => {
  it('shows only with failures, counting them when there are several', async () => {
    const { rerender } = render(
      <SyncReviewDialog workspace={workspace([])} controller={controller()} />,
    );
    expect(document.querySelector('.sync-review-notice')).toBeNull();

    rerender(
      <SyncReviewDialog
        workspace={workspace([failure(1, { title: 'Mine' })])}
        controller={controller()}
      />,
    );
    expect(screen.getByText('Some saved changes need your review.')).toBeTruthy();
    expect(document.querySelector('.sync-review-count')).toBeNull();

    const three = [1, 2, 3].map((n) =>
      failure(n, { title: 'Mine' }, makeTask(TASK, { title: `Task ${n}` })),
    );
    rerender(<SyncReviewDialog workspace={workspace(three)} controller={controller()} />);
    expect(document.querySelector('.sync-review-count')?.textContent).toBe('3');
  });

  it('opens on the first failure; several are listed and selected by their buttons', async () => {
    const three = [
      failure(1, { title: 'Mine' }, makeTask(TASK, { title: 'Task 1' })),
      failure(2, { title: 'Mine' }, makeTask(TASK, { title: 'Task 2' })),
      failure(3, null),
    ];
    await openReview(three);
    const list = within(dialog().querySelector<HTMLElement>('.sync-review-items')!);
    const entries = list.getAllByRole('button', { hidden: true });
    expect(entries.map((entry) => entry.textContent)).toEqual([
      '1Task 1',
      '2Task 2',
      '3Saved change',
    ]);
    expect(entries.map((entry) => entry.getAttribute('aria-current'))).toEqual([
      'true',
      null,
      null,
    ]);
    expect(dialog().querySelector('.sync-review-task h3')?.textContent).toBe('Task 1');
    fireEvent.click(entries[1]);
    expect(entries[1].getAttribute('aria-current')).toBe('true');
    expect(dialog().querySelector('.sync-review-task h3')?.textContent).toBe('Task 2');
  });

  it('shows no list for a single failure', async () => {
    await openReview([failure(1, { title: 'Mine' })]);
    expect(dialog().querySelector('.sync-review-items')).toBeNull();
  });
});

describe('the compared rows', () => {
  const synced = makeTask(TASK, {
    title: 'Same',
    priority: 'low',
    listId: LIST,
    tagIds: [TAG_A, TAG_B],
    due: { kind: 'date', date: '2026-03-10' },
  });
  it.each([
    ['a different title', { title: 'Mine' }, [['Title', 'Mine', 'Same']]],
    ['the same title', { title: 'Same' }, []],
    ['the same tags in another order', { tagIds: [TAG_B, TAG_A] }, []],
    [
      'fewer tags and an unknown one',
      { tagIds: [TAG_A, idOf(99)] },
      [['Tags', 'home, Unavailable tag', 'home, work']],
    ],
    ['no tags', { tagIds: [] }, [['Tags', 'Not set', 'home, work']]],
    [
      'a due time on the same day',
      { due: { kind: 'datetime', at: '2026-03-10T09:30:00.000Z' } },
      [['Due date', '2026-03-10 09:30', '2026-03-10']],
    ],
    ['the same due date', { due: { kind: 'date', date: '2026-03-10' } }, []],
    ['a cleared due date', { due: null }, [['Due date', 'Not set', '2026-03-10']]],
    ['My tasks', { listId: null }, [['List', 'My tasks', 'Errands']]],
    ['an unknown list', { listId: idOf(98) }, [['List', 'Unavailable list', 'Errands']]],
    [
      'status, priority and star, in field order',
      { starred: true, priority: 'high', status: 'completed' },
      [
        ['Status', 'Completed', 'Open'],
        ['Priority', 'High', 'Low'],
        ['Starred', 'Yes', 'No'],
      ],
    ],
    ['an empty description', { description: '' }, []],
  ])('for %s', async (_case, local, expected) => {
    await openReview([failure(1, local, synced)]);
    expect(rows()).toEqual(expected);
    const same = dialog().querySelector('.sync-review-same');
    expect(same === null).toBe(expected.length > 0);
    if (expected.length > 0) {
      expect(dialog().querySelector('.sync-review-details summary')?.textContent).toBe(
        'View changes',
      );
      expect(
        [...dialog().querySelectorAll('.sync-review-table thead th')].map((th) => th.textContent),
      ).toEqual(['Field', 'On this PC', 'Synced version']);
    }
  });

  it('compares a deleted synced task as unavailable and offers no retry', async () => {
    const deleted = makeTask(TASK, { title: 'Gone', deletedAt: GONE });
    await openReview([failure(1, { title: 'Gone', starred: true }, deleted)]);
    expect(dialog().textContent).toContain(
      "This task was deleted in the synced version. It can't be restored by retrying this change.",
    );
    expect(rows()).toEqual([
      ['Title', 'Gone', 'Unavailable'],
      ['Starred', 'Yes', 'Unavailable'],
    ]);
    expect(button('Keep PC changes')).toBeNull();
    expect(button('Use synced version')).not.toBeNull();
  });

  it('explains a synced task that is not on this PC yet', async () => {
    await openReview([failure(1, { title: 'Mine' }, null)]);
    expect(dialog().textContent).toContain(
      "The synced task isn't available on this PC yet. Your saved change is retained.",
    );
    expect(rows()).toEqual([['Title', 'Mine', 'Unavailable']]);
  });

  it('offers only the synced version for a change without a comparison', async () => {
    await openReview([failure(1, null, null, { code: 'REMINDER_CHANGED', canRetry: false })]);
    expect(dialog().textContent).toContain("A comparison isn't available for this saved change.");
    expect(dialog().querySelector('.sync-review-hint')?.textContent).toMatch(
      /^This reminder changed or its period was already confirmed/,
    );
    const footer = dialog().querySelector('.dialog-actions')!;
    expect([...footer.querySelectorAll('button')].map((b) => b.textContent)).toEqual([
      'Later',
      'Use synced version',
    ]);
  });

  it('says when related changes block a retry and when the view is offline', async () => {
    await openReview(
      [failure(1, { title: 'Mine' }, undefined, { canRetry: false, retryBlocked: 'related' })],
      controller(),
      { offline: true },
    );
    expect(dialog().querySelector('.sync-review-offline')).not.toBeNull();
    expect(dialog().textContent).toContain('Related saved changes need to be resolved first.');
    expect(button('Keep PC changes')).toBeNull();
  });
});

describe('a choice', () => {
  it.each([
    ['Keep PC changes', 'retryOperation'],
    ['Use synced version', 'cancelOperation'],
  ] as const)('%s calls %s with the reviewed version and closes', async (label, member) => {
    const { control } = await openReview([
      failure(1, { title: 'Mine' }),
      failure(2, { title: 'Mine' }, makeTask(TASK, { title: 'Second' })),
    ]);
    fireEvent.click(within(dialog()).getByRole('button', { hidden: true, name: /Second$/ }));
    fireEvent.click(button(label)!);
    await waitFor(() => expect(dialog().open).toBe(false));
    expect(control[member]).toHaveBeenCalledTimes(1);
    expect(control[member]).toHaveBeenCalledWith(idOf(102), 'version-2');
    const other = member === 'retryOperation' ? 'cancelOperation' : 'retryOperation';
    expect(control[other]).not.toHaveBeenCalled();
  });

  it('blocks closing and a second choice while one runs, then shows a refused review', async () => {
    let answer: (error?: Error) => void = () => {};
    const retryOperation = vi.fn(
      () =>
        new Promise<void>((resolve, reject) => {
          answer = (error) => (error ? reject(error) : resolve());
        }),
    );
    await openReview([failure(1, { title: 'Mine' })], controller({ retryOperation }));
    fireEvent.click(button('Keep PC changes')!);
    await waitFor(() => expect(button('Applying...')).not.toBeNull());
    fireEvent.click(button('Applying...')!);
    fireEvent.click(button('Later')!);
    expect(button('Later')!.hasAttribute('disabled')).toBe(true);
    expect(retryOperation).toHaveBeenCalledTimes(1);
    expect(dialog().open).toBe(true);

    answer(new Error('SYNC_REVIEW_CHANGED'));
    await waitFor(() =>
      expect(screen.getByRole('alert', { hidden: true }).textContent).toBe(
        'The synced version changed while you were reviewing. Review the latest values before choosing again.',
      ),
    );
    expect(dialog().open).toBe(true);
    expect(button('Keep PC changes')!.hasAttribute('disabled')).toBe(false);
    fireEvent.click(button('Later')!);
    await waitFor(() => expect(dialog().open).toBe(false));
  });

  it.each([
    ['RETRY_DEPENDENT_CHANGES', 'Related task changes need review first.'],
    ['SUBTASKS_CHANGED', 'Related task changes need review first.'],
    ['ENTITY_DELETED', "We couldn't finish this review."],
  ])('answered %s shows its text', async (code, text) => {
    const cancelOperation = vi.fn(async () => {
      throw new Error(code);
    });
    await openReview([failure(1, { title: 'Mine' })], controller({ cancelOperation }));
    fireEvent.click(button('Use synced version')!);
    await waitFor(() =>
      expect(screen.getByRole('alert', { hidden: true }).textContent).toMatch(text),
    );
    expect(dialog().open).toBe(true);
  });

  it('shows a failure that went away as resolved, with nothing left to choose', async () => {
    const control = controller();
    const { view } = await openReview([failure(1, { title: 'Mine' })], control);
    view.rerender(<SyncReviewDialog workspace={workspace([])} controller={control} />);
    expect(dialog().querySelector('.sync-review-resolved')?.textContent).toBe(
      'This change has already been resolved.',
    );
    expect(button('Use synced version')).toBeNull();
    expect(button('Keep PC changes')).toBeNull();
    expect(document.querySelector('.sync-review-notice')).toBeNull();
  });
});
