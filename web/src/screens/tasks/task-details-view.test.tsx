// @vitest-environment happy-dom
// The task details view: which properties it shows, the completion badge, and the star.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatDateTime, type ReminderEntity, type TaskEntity } from '../../model';
import {
  CREATED,
  USER,
  idOf,
  makeList,
  makeRoutine,
  makeTag,
  makeTask,
} from '../../model/test-fixtures';
import { readyWorkspace } from '../manager/manager-test-support';
import { TaskDetailsView, type TaskDetailsViewProps } from './task-details-view';

afterEach(cleanup);

const NOW = '2026-03-10T12:00:00.000Z';
const GONE = '2026-02-01T00:00:00.000Z';
const ZONE = 'UTC';

function reminder(n: number, taskId: string, fields: Partial<ReminderEntity> = {}): ReminderEntity {
  return {
    id: idOf(n),
    userId: USER,
    createdAt: CREATED,
    updatedAt: CREATED,
    deletedAt: null,
    revision: 1,
    localVersion: 1,
    taskId,
    triggerKind: 'before_due',
    fixedTriggerAt: null,
    offsetMinutes: 0,
    ...fields,
  } as ReminderEntity;
}

async function show(
  task: TaskEntity,
  workspace: Partial<TaskDetailsViewProps['workspace']> = {},
  props: Partial<TaskDetailsViewProps> = {},
) {
  const view = render(
    <TaskDetailsView
      task={task}
      workspace={readyWorkspace({ tasks: [task], ...workspace })}
      formatDate={(value) => formatDateTime(value, ZONE)}
      now={NOW}
      timezone={ZONE}
      onClose={() => {}}
      {...props}
    />,
  );
  await waitFor(() => expect(document.querySelector('dialog')?.open).toBe(true));
  return view;
}

/** Each property's label and its text, in the order shown. */
const properties = () =>
  [...document.querySelectorAll('.entity-detail-property')].map((row) => [
    row.querySelector('dt')?.textContent ?? '',
    row.querySelector('dd')?.textContent ?? '',
  ]);

const property = (label: string) => properties().find(([name]) => name === label)?.[1];

describe('TaskDetailsView', async () => {
  it('shows a completed task with its completion offset, and an open task without one', async () => {
    const due = { kind: 'datetime', at: '2026-03-09T09:00:00.000Z' } as const;
    const late = makeTask(idOf(1), {
      due,
      status: 'completed',
      completedAt: '2026-03-09T12:30:00.000Z',
    });
    await show(late);
    expect(property('Status')).toBe('Completed3h late09/03/2026 12:30');
    expect(document.querySelector('.task-timing-badge')?.classList.contains('is-warning')).toBe(
      true,
    );
    // A completed task's deadline carries no overdue text.
    expect(property('Deadline')).toBe('09/03/2026 09:00');
    cleanup();

    await show(
      makeTask(idOf(1), { due, status: 'completed', completedAt: '2026-03-09T08:59:30.000Z' }),
    );
    expect(property('Status')).toContain('<1m early');
    expect(document.querySelector('.task-timing-badge')?.classList.contains('is-warning')).toBe(
      false,
    );
    cleanup();

    const dateDue = { kind: 'date', date: '2026-03-09' } as const;
    await show(
      makeTask(idOf(1), {
        due: dateDue,
        status: 'completed',
        completedAt: '2026-03-09T20:00:00.000Z',
      }),
    );
    expect(property('Status')).toContain('On time');
    cleanup();

    await show(makeTask(idOf(1), { due }));
    expect(property('Status')).toBe('Open');
    expect(document.querySelector('.task-timing-badge')).toBeNull();
    expect(property('Deadline')).toBe('09/03/2026 09:00Overdue by 1 day');
  });

  it('names the list with the archived mark, or My tasks without one', async () => {
    const archived = makeList(idOf(5), { name: 'Old', archivedAt: GONE });
    await show(makeTask(idOf(1), { listId: archived.id }), { lists: [archived] });
    expect(property('List')).toBe('Old (Archived)');
    cleanup();
    await show(makeTask(idOf(1)));
    expect(property('List')).toBe('My tasks');
  });

  it('leaves out deleted tags, reminders and subtasks, and properties that do not apply', async () => {
    const task = makeTask(idOf(1), {
      tagIds: [idOf(10), idOf(11), idOf(99)],
      due: { kind: 'datetime', at: '2026-03-12T09:00:00.000Z' },
    });
    const subtasks = [
      makeTask(idOf(2), { title: 'Draft', parentTaskId: task.id }),
      makeTask(idOf(3), {
        title: 'Review',
        parentTaskId: task.id,
        status: 'completed',
        completedAt: NOW,
      }),
      makeTask(idOf(4), { title: 'Dropped', parentTaskId: task.id, deletedAt: GONE }),
    ];
    await show(task, {
      tasks: [task, ...subtasks],
      tags: [makeTag(idOf(10), 'home'), makeTag(idOf(11), 'old', { deletedAt: GONE })],
      reminders: [
        reminder(20, task.id, { offsetMinutes: 0 }),
        reminder(21, task.id, { offsetMinutes: 60 }),
        reminder(22, task.id, { offsetMinutes: 15, deletedAt: GONE }),
        reminder(23, task.id, {
          triggerKind: 'absolute',
          fixedTriggerAt: '2026-03-11T08:00:00.000Z',
          offsetMinutes: null,
        }),
        reminder(24, idOf(2), { offsetMinutes: 30 }),
      ],
    });
    expect(properties().map(([label]) => label)).toEqual([
      'List',
      'Deadline',
      'Status',
      'Tags',
      'Reminders',
    ]);
    expect(property('Tags')).toBe('home');
    expect(property('Deadline')).toBe('12/03/2026 09:00Due in 1 day');
    expect(
      [...document.querySelectorAll('.task-details-reminders li')].map((li) => li.textContent),
    ).toEqual(['At the deadline', '1 hour before', '11/03/2026 08:00']);
    const section = screen.getByRole('heading', { name: 'Subtasks' }).closest('section')!;
    expect(
      within(section)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['Draft - Open', 'Review - Completed']);
    // A title's own direction stays inside it, away from the status after it.
    expect([...section.querySelectorAll('li > bdi')].map((title) => title.textContent)).toEqual([
      'Draft',
      'Review',
    ]);
  });

  it('shows priority, routine, parent and work-on when they apply, and pauses a reminder without a trigger', async () => {
    const parent = makeTask(idOf(2), { title: 'Report' });
    const routine = makeRoutine(idOf(3), { title: 'Weekly review' });
    const task = makeTask(idOf(1), {
      priority: 'high',
      parentTaskId: parent.id,
      routineId: routine.id,
      scheduled: { kind: 'date', date: '2026-03-11' },
      due: { kind: 'date', date: '2026-03-12' },
    });
    await show(task, {
      tasks: [parent, task],
      routines: [routine],
      reminders: [reminder(20, task.id, { offsetMinutes: 60 })],
    });
    expect(properties()).toEqual([
      ['List', 'My tasks'],
      ['Priority', 'High'],
      ['Deadline', '12/03/2026Due in 2 days'],
      ['Status', 'Open'],
      ['Routines', 'Weekly review'],
      ['Subtask of', 'Report'],
      ['Work on', '11/03/2026'],
      // A date-only deadline gives a "before" reminder nothing to fire at.
      ['Reminders', '1 hour before (Paused)'],
    ]);
    expect(document.querySelector('.priority-dot.priority-high')).not.toBeNull();
    expect(screen.queryByRole('heading', { name: 'Subtasks' })).toBeNull();
  });

  it('offers the star as a toggle with onStarChange, else as a plain mark only when starred', async () => {
    const onStarChange = vi.fn();
    const onEdit = vi.fn();
    await show(makeTask(idOf(1)), {}, { onStarChange, onEdit });
    const toggle = screen.getByRole('button', { name: 'Starred' });
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(screen.getByRole('button', { name: 'Edit task' }));
    expect(onEdit).toHaveBeenCalledTimes(1);
    fireEvent.click(toggle);
    expect(onStarChange).toHaveBeenCalledWith(true);
    cleanup();

    await show(makeTask(idOf(1), { starred: true }));
    expect(screen.queryByRole('button', { name: 'Starred' })).toBeNull();
    expect(screen.getByRole('img', { name: 'Starred' })).toBeTruthy();
    cleanup();

    await show(makeTask(idOf(1)));
    expect(screen.queryByRole('img', { name: 'Starred' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Edit task' })).toBeNull();
  });

  it('shows a failed star change with the usual failure text', async () => {
    await show(
      makeTask(idOf(1)),
      {},
      { onStarChange: () => Promise.reject(new Error('SYNC_CONFLICT')) },
    );
    fireEvent.click(screen.getByRole('button', { name: 'Starred' }));
    expect((await screen.findByRole('alert')).textContent).toContain('changed on another device');
  });
});
