// @vitest-environment happy-dom
// The routines screen: the row's texts (time, reminder offset and its rounding, limit chip), the
// backlog refusal at 7/7, today's task in zones east and west of UTC, and the card grouping.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoutineEntity, TaskEntity } from '../../model';
import { idOf, makeList, makeRoutine, makeTask } from '../../model/test-fixtures';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { fakeController, readyWorkspace } from '../manager/manager-test-support';
import { routineListCards, shortReminderOffset } from './routine-schedule';
import { RoutinesContent } from './routines-content';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

const NOW = '2026-03-10T12:00:00.000Z';
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const STRETCH = idOf(1);
const daily = (fields: Partial<RoutineEntity> = {}) =>
  makeRoutine(STRETCH, {
    title: 'Stretch',
    description: 'Ten minutes',
    frequency: 'daily',
    cron: 'RRULE:FREQ=DAILY;BYHOUR=9;BYMINUTE=30',
    activeFrom: '2026-01-01',
    windowMinutes: 90,
    priority: 'high',
    starred: true,
    tagIds: [idOf(40)],
    ...fields,
  });
const openTasks = (count: number): TaskEntity[] =>
  Array.from({ length: count }, (_, index) =>
    makeTask(idOf(100 + index), { routineId: STRETCH, status: 'open' }),
  );

function setup(fields: Partial<ReadyWorkspace> = {}) {
  const fake = fakeController();
  const workspace = readyWorkspace({ routines: [daily()], ...fields });
  const view = render(<RoutinesContent workspace={workspace} controller={fake.controller} />);
  return { ...fake, view };
}

const row = (title: string) => {
  const name = screen.getAllByText(title).find((node) => node.closest('.routine-row'));
  return name!.closest('.routine-row') as HTMLElement;
};
function openMenu(title: string) {
  const summary = screen.getByLabelText(`More actions for ${title}`);
  const menu = summary.closest('details')!;
  menu.open = true;
  fireEvent(menu, new Event('toggle'));
}

describe('routine row', () => {
  it('shows the status, frequency, time, short reminder offset and next date', () => {
    setup();
    const meta = within(row('Stretch'));
    expect(meta.getByText('Active')).toBeTruthy();
    expect(meta.getByText('Daily')).toBeTruthy();
    expect(meta.getByText('09:30')).toBeTruthy();
    expect(meta.getByText('1.5h before')).toBeTruthy();
    expect(meta.getByText('11/03/2026')).toBeTruthy();
    expect(meta.queryByText(/Limit/)).toBeNull();
  });

  it("shows the time in the account's 12-hour format", () => {
    setup({ preferences: { timeFormat: '12h' } as ReadyWorkspace['preferences'] });
    expect(within(row('Stretch')).getByText('9:30 AM')).toBeTruthy();
  });

  it.each([
    [100, '1.7h'],
    [90, '1.5h'],
    [60, '1h'],
    [45, '45m'],
    [1440, '24h'],
  ])('writes a %i-minute offset as %s', (minutes, text) => {
    expect(shortReminderOffset(minutes)).toBe(text);
  });

  it('rounds an offset of 100 minutes in the row', () => {
    setup({ routines: [daily({ windowMinutes: 100 })] });
    expect(within(row('Stretch')).getByText('1.7h before')).toBeTruthy();
  });

  it('shows the limit chip from 7 open generated tasks, not at 6', () => {
    setup({ tasks: openTasks(6) });
    expect(within(row('Stretch')).queryByText(/Limit/)).toBeNull();
    cleanup();
    setup({ tasks: openTasks(7) });
    const chip = within(row('Stretch')).getByText('Limit (7/7 open)');
    expect(chip.getAttribute('title')).toMatch(/limit of 7 uncompleted tasks/);
  });
});

describe('Create task for today', () => {
  it('refuses at 7/7 with an alert and sends nothing', () => {
    const { sent } = setup({ tasks: openTasks(7) });
    openMenu('Stretch');
    fireEvent.click(screen.getByText('Create task for today'));
    expect(screen.getByRole('alert').textContent).toMatch(/limit of 7\/7 uncompleted tasks/);
    expect(sent).toHaveLength(0);
  });

  it('makes the seventh task at 6/7 without the priority or the star, and says so', async () => {
    const { sent } = setup({ tasks: openTasks(6) });
    openMenu('Stretch');
    fireEvent.click(screen.getByText('Create task for today'));
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    expect((await screen.findByText('Task created for today: Stretch')).getAttribute('role')).toBe(
      'status',
    );
    expect(sent[0].command).toEqual({
      type: 'task.create',
      task: {
        id: expect.any(String),
        title: 'Stretch',
        description: 'Ten minutes',
        due: { kind: 'datetime', at: '2026-03-10T09:30:00.000Z' },
        scheduled: null,
        listId: null,
        tagIds: [idOf(40)],
        routineId: STRETCH,
      },
    });
  });

  // Each instant is on a different UTC date from the account's own date.
  it.each([
    ['Asia/Ho_Chi_Minh', '2026-03-10T18:00:00.000Z', '2026-03-11T02:30:00.000Z'],
    ['America/Los_Angeles', '2026-03-11T05:00:00.000Z', '2026-03-10T16:30:00.000Z'],
  ])('in %s at %s the task is due at 09:30 on the local date', async (zone, now, due) => {
    vi.setSystemTime(new Date(now));
    const { sent } = setup({ timezone: zone });
    openMenu('Stretch');
    fireEvent.click(screen.getByText('Create task for today'));
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    const command = sent[0].command as Extract<
      (typeof sent)[0]['command'],
      { type: 'task.create' }
    >;
    expect(command.task.due).toEqual({ kind: 'datetime', at: due });
  });

  it('makes a date-only task for a routine without a time', async () => {
    vi.setSystemTime(new Date('2026-03-10T23:30:00.000Z'));
    const { sent } = setup({
      timezone: 'Asia/Tokyo',
      routines: [daily({ cron: 'RRULE:FREQ=DAILY' })],
    });
    openMenu('Stretch');
    fireEvent.click(screen.getByText('Create task for today'));
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    const command = sent[0].command as Extract<
      (typeof sent)[0]['command'],
      { type: 'task.create' }
    >;
    expect(command.task.due).toEqual({ kind: 'date', date: '2026-03-11' });
  });
});

describe('grouping', () => {
  const WORK = idOf(20);
  const HOME = idOf(21);
  const lists = [makeList(WORK, { name: 'Work' }), makeList(HOME, { name: 'Home' })];

  it('keeps My tasks, drops a list whose routines are filtered out, and follows the saved order', () => {
    const routines = [
      daily(),
      makeRoutine(idOf(2), { title: 'Standup', listId: WORK }),
      makeRoutine(idOf(3), { title: 'Paused', listId: HOME, paused: true }),
    ];
    const visible = routines.filter((routine) => !routine.paused);
    const options = { listFilter: 'active' as const, hiddenListIds: [], defaultName: 'My tasks' };
    expect(
      routineListCards(lists, visible, { ...options, cardOrder: [] }).map((card) => card.name),
    ).toEqual(['My tasks', 'Work']);
    expect(
      routineListCards(lists, visible, { ...options, cardOrder: [WORK] }).map((card) => card.id),
    ).toEqual([WORK, 'default']);
    expect(
      routineListCards(lists, visible, { ...options, listFilter: 'archived', cardOrder: [] }),
    ).toEqual([]);
  });

  it('groups by frequency with the list name on each row', () => {
    setup({
      lists,
      routines: [daily(), makeRoutine(idOf(2), { title: 'Standup', listId: WORK })],
    });
    fireEvent.click(screen.getByLabelText('Group by frequency'));
    expect(screen.getByText('Daily routines')).toBeTruthy();
    expect(within(row('Standup')).getByText('Work')).toBeTruthy();
    expect(within(row('Stretch')).getByText('My tasks')).toBeTruthy();
    expect(screen.getByText('No monthly routines')).toBeTruthy();
  });
});

describe('RoutineEditorModal', () => {
  it('creates a daily routine at 09:30 in the list it was opened for', async () => {
    const WORK = idOf(20);
    const createRoutine = vi.fn(async () => {});
    const fake = fakeController();
    render(
      <RoutinesContent
        workspace={readyWorkspace({
          lists: [makeList(WORK, { name: 'Work' })],
          routines: [makeRoutine(idOf(2), { title: 'Standup', listId: WORK })],
        })}
        controller={{ ...fake.controller, createRoutine }}
      />,
    );
    fireEvent.click(screen.getByLabelText('Create routine in Work'));
    const form = await vi.waitFor(() => {
      const found = document.querySelector<HTMLElement>('.routine-editor-dialog form');
      if (!found) throw new Error('no editor yet');
      within(found).getByRole('button', { name: 'Create routine' });
      return found;
    });
    const title = within(form).getByLabelText(/Routine Title/);
    fireEvent.change(title, { target: { value: 'Stretch' } });
    const time = within(form).getByRole('textbox', { name: /^Time/ });
    fireEvent.change(time, { target: { value: '09:30' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Create routine' }));
    await vi.waitFor(() => expect(createRoutine).toHaveBeenCalledTimes(1));
    expect(createRoutine).toHaveBeenCalledWith(
      expect.objectContaining({
        title: 'Stretch',
        listId: WORK,
        frequency: 'daily',
        cron: 'RRULE:FREQ=DAILY;BYHOUR=9;BYMINUTE=30',
        activeFrom: '2026-03-10',
      }),
    );
  });
});
