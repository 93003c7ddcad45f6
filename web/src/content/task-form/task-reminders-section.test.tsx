// @vitest-environment happy-dom
// The task reminders section: the rows and their paused mark, the before-deadline rule, the
// composer's reading of hours and local times, editing, removing and failures.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { ReminderEntity, TaskEntity } from '../../model';
import { CREATED, USER, idOf, makeList, makeTask } from '../../model/test-fixtures';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { fakeController, readyWorkspace } from '../../screens/manager/manager-test-support';
import { TaskRemindersSection } from './task-reminders-section';

afterEach(cleanup);

const TASK = idOf(1);
const LIST = idOf(2);
const DEADLINE = '2026-03-10T12:00:00.000Z';

const base = (id: string) => ({
  id,
  userId: USER,
  createdAt: CREATED,
  updatedAt: CREATED,
  deletedAt: null,
  revision: 1,
  localVersion: 1,
});

const beforeDue = (id: string, offsetMinutes: number, fields: Partial<ReminderEntity> = {}) =>
  ({
    ...base(id),
    taskId: TASK,
    triggerKind: 'before_due',
    fixedTriggerAt: null,
    offsetMinutes,
    ...fields,
  }) as ReminderEntity;

const absolute = (id: string, at: string) =>
  ({
    ...base(id),
    taskId: TASK,
    triggerKind: 'absolute',
    fixedTriggerAt: at,
    offsetMinutes: null,
  }) as ReminderEntity;

const listDaily = (id: string, listId: string | null, dailyTime: string, timezone: string) =>
  ({
    ...base(id),
    taskId: null,
    triggerKind: 'list_daily',
    fixedTriggerAt: null,
    offsetMinutes: null,
    listId,
    dailyTime,
    timezone,
  }) as ReminderEntity;

function setup(
  options: {
    task?: Partial<TaskEntity>;
    reminders?: ReminderEntity[];
    workspace?: Partial<ReadyWorkspace>;
  } = {},
) {
  const task = makeTask(TASK, {
    title: 'Pay rent',
    listId: LIST,
    due: { kind: 'datetime', at: DEADLINE },
    ...options.task,
  });
  const fake = fakeController();
  const workspace = readyWorkspace({
    tasks: [task],
    lists: [makeList(LIST, { name: 'Home' })],
    reminders: options.reminders ?? [],
    timezone: 'UTC',
    ...options.workspace,
  });
  const view = render(
    <TaskRemindersSection task={task} workspace={workspace} controller={fake.controller} />,
  );
  const rerender = (change: Partial<ReadyWorkspace>) =>
    view.rerender(
      <TaskRemindersSection
        task={task}
        workspace={{ ...workspace, ...change }}
        controller={fake.controller}
      />,
    );
  return { ...fake, task, workspace, rerender };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const click = async (element: Element) => {
  await act(async () => {
    fireEvent.click(element);
  });
};
const rows = () => [...document.querySelectorAll('.task-reminder-row')] as HTMLElement[];
const PAUSED = 'Paused — Requires attention';

describe('TaskRemindersSection rows', () => {
  it('lists live reminders with their firing times, counts them and opens for them', () => {
    setup({
      reminders: [
        beforeDue(idOf(10), 60),
        beforeDue(idOf(11), 0),
        absolute(idOf(12), '2026-03-09T08:15:00.000Z'),
        beforeDue(idOf(13), 15, { deletedAt: CREATED }),
      ],
      workspace: { preferences: { dateFormat: 'YYYY-MM-DD', timeFormat: '24h' } as never },
    });
    const details = document.querySelector('details.task-reminders') as HTMLDetailsElement;
    expect(details.open).toBe(true);
    expect(details.querySelector('summary')!.textContent).toContain('3 Active');
    expect(rows().map((row) => row.textContent)).toEqual([
      '1 hour before2026-03-10 11:00',
      'At the deadline2026-03-10 12:00',
      'At the scheduled time2026-03-09 08:15',
    ]);
    expect(screen.getAllByRole('button', { name: 'Edit before-deadline reminder' })).toHaveLength(
      2,
    );
    expect(screen.getAllByRole('button', { name: 'Remove before-deadline reminder' })).toHaveLength(
      2,
    );
    expect(button('Edit specific-time reminder')).toBeTruthy();
  });

  it('stays closed with "None" for a task without reminders', () => {
    setup();
    const details = document.querySelector('details.task-reminders') as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(details.querySelector('summary')!.textContent).toContain('None');
  });

  it('shows the live daily schedule of the task list, My tasks matching a task without list', () => {
    const reminders = [
      listDaily(idOf(20), LIST, '08:30', 'Asia/Ho_Chi_Minh'),
      listDaily(idOf(21), LIST, '07:00', 'UTC'),
      listDaily(idOf(22), null, '18:00', 'UTC'),
    ];
    reminders[1] = { ...reminders[1], deletedAt: CREATED };
    setup({ reminders });
    const summary = document.querySelector('.reminder-summary')!;
    expect(summary.textContent).toBe('List scheduleDaily 08:30 (Asia/Ho_Chi_Minh)');
    cleanup();
    setup({ reminders, task: { listId: null } });
    expect(document.querySelector('.reminder-summary')!.textContent).toBe(
      'List scheduleDaily 18:00 (UTC)',
    );
    // In the account's time format.
    cleanup();
    setup({
      reminders,
      task: { listId: null },
      workspace: { preferences: { timeFormat: '12h' } as never },
    });
    expect(document.querySelector('.reminder-summary')!.textContent).toBe(
      'List scheduleDaily 6:00 PM (UTC)',
    );
  });

  it.each([
    ['the task is completed', { status: 'completed', completedAt: CREATED } as Partial<TaskEntity>],
    ['the task is deleted', { deletedAt: CREATED }],
    ['the deadline has no time', { due: { kind: 'date', date: '2026-03-10' } }],
  ] as const)('turns every row to the paused mark when %s', (_case, change) => {
    setup({
      task: change,
      reminders: [beforeDue(idOf(10), 60), absolute(idOf(11), '2026-03-09T08:15:00.000Z')],
    });
    const marks = rows().map((row) => row.querySelector('.task-reminder-when')!);
    // An absolute reminder keeps firing without a deadline time; a before-deadline one cannot.
    const expected = 'due' in change ? [PAUSED, '09/03/2026 08:15'] : [PAUSED, PAUSED];
    expect(marks.map((mark) => mark.textContent)).toEqual(expected);
    expect(marks[0].classList.contains('overdue')).toBe(true);
  });

  it('pauses the rows once the list is archived, without any command', () => {
    const { rerender, sent } = setup({ reminders: [beforeDue(idOf(10), 30)] });
    expect(rows()[0].textContent).not.toContain('Paused');
    rerender({ lists: [makeList(LIST, { name: 'Home', archivedAt: CREATED })] });
    expect(rows()[0].textContent).toContain(PAUSED);
    expect(sent).toEqual([]);
  });

  it('pauses a before-deadline reminder whose firing lies before its creation', () => {
    setup({ reminders: [beforeDue(idOf(10), 60, { createdAt: '2026-03-10T11:30:00.000Z' })] });
    expect(rows()[0].textContent).toContain(PAUSED);
  });
});

describe('TaskRemindersSection before-deadline rule', () => {
  it('disables "Before deadline" with its caption for a deadline without time', () => {
    setup({ task: { due: { kind: 'date', date: '2026-03-10' } } });
    expect((button('Before deadline') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Add a deadline time to use a before-deadline reminder.')).toBeTruthy();
    expect((button('Specific time') as HTMLButtonElement).disabled).toBe(false);
  });

  it('disables it without any deadline and enables it for a timed one', () => {
    setup({ task: { due: null } });
    expect((button('Before deadline') as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    setup();
    expect((button('Before deadline') as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText(/Add a deadline time/)).toBeNull();
  });
});

describe('TaskRemindersSection composer', () => {
  const hoursInput = () =>
    screen.getByRole('spinbutton', { name: 'Hours before deadline' }) as HTMLInputElement;

  it.each([
    ['the 15m preset', '15m before', null, 15],
    ['typing 1.01', null, '1.01', 61],
    ['typing 0.25', null, '0.25', 15],
    ['the deadline preset', 'At the deadline', null, 0],
    ['the 24h preset', '24h (1d) before', null, 1440],
  ])('creates a before-deadline reminder from %s', async (_case, preset, typed, minutes) => {
    const { sent } = setup();
    await click(button('Before deadline'));
    expect(screen.getByRole('group', { name: 'New reminder' })).toBeTruthy();
    expect(hoursInput().value).toBe('1');
    if (preset) await click(button(preset));
    if (typed) fireEvent.change(hoursInput(), { target: { value: typed } });
    await click(button('Create'));
    expect(sent.map((entry) => entry.command)).toEqual([
      {
        type: 'reminder.create',
        id: idOf(901),
        taskId: TASK,
        config: { triggerKind: 'before_due', fixedTriggerAt: null, offsetMinutes: minutes },
      },
    ]);
    expect(screen.queryByRole('group', { name: 'New reminder' })).toBeNull();
  });

  it('marks the preset equal to the hours and tells when it will notify', async () => {
    setup();
    await click(button('Before deadline'));
    expect(button('1h before').getAttribute('aria-pressed')).toBe('true');
    await click(button('15m before'));
    expect(button('15m before').getAttribute('aria-pressed')).toBe('true');
    expect(button('1h before').getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByText(/^Will notify:/).textContent).toBe('Will notify: 10/03/2026 11:45');
    fireEvent.change(hoursInput(), { target: { value: '9000' } });
    expect(screen.queryByText(/^Will notify:/)).toBeNull();
  });

  const typeWhen = (date: string, time: string) => {
    const when = within(screen.getByRole('group', { name: 'Date and time' }));
    fireEvent.change(when.getByLabelText('Date'), { target: { value: date } });
    fireEvent.change(when.getByLabelText('Time'), { target: { value: time } });
  };

  it('reads the specific time as a wall time in the account timezone', async () => {
    const { sent } = setup({ workspace: { timezone: 'Asia/Ho_Chi_Minh' } });
    await click(button('Specific time'));
    typeWhen('09/03/2026', '09:30');
    await click(button('Create'));
    expect(sent[0].command).toMatchObject({
      type: 'reminder.create',
      config: {
        triggerKind: 'absolute',
        fixedTriggerAt: '2026-03-09T02:30:00.000Z',
        offsetMinutes: null,
      },
    });
  });

  it.each([
    [
      'an empty date and time',
      'Specific time',
      ['', ''],
      'Choose a reminder time or enter a number of hours.',
    ],
    [
      'an empty hours field',
      'Before deadline',
      [''],
      'Choose a reminder time or enter a number of hours.',
    ],
    // Clocks in New York skip from 02:00 to 03:00 on 8 March 2026.
    [
      'a wall time the zone skips',
      'Specific time',
      ['08/03/2026', '02:30'],
      'Choose a valid local date and time.',
    ],
  ])('refuses %s with its message and keeps the composer', async (_case, start, text, message) => {
    const { sent } = setup({ workspace: { timezone: 'America/New_York' } });
    await click(button(start));
    if (start === 'Specific time') typeWhen(text[0], text[1]);
    else fireEvent.change(hoursInput(), { target: { value: text[0] } });
    await click(button('Create'));
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(sent).toEqual([]);
    expect(screen.getByRole('group', { name: 'New reminder' })).toBeTruthy();
  });

  it('leaves hours out of range to the browser check and sends nothing', async () => {
    const { sent } = setup();
    await click(button('Before deadline'));
    fireEvent.change(hoursInput(), { target: { value: '8761' } });
    await click(button('Create'));
    expect(sent).toEqual([]);
    expect(hoursInput().validity.rangeOverflow).toBe(true);
  });

  it('edits a reminder from its own values and sends a patch', async () => {
    const { sent } = setup({
      workspace: { timezone: 'Asia/Ho_Chi_Minh' },
      reminders: [beforeDue(idOf(10), 90), absolute(idOf(11), '2026-03-09T02:30:00.000Z')],
    });
    await click(button('Edit specific-time reminder'));
    const legend = screen.getByRole('group', { name: 'Edit reminder' });
    const when = within(within(legend).getByRole('group', { name: 'Date and time' }));
    expect((when.getByLabelText('Date') as HTMLInputElement).value).toBe('09/03/2026');
    expect((when.getByLabelText('Time') as HTMLInputElement).value).toBe('09:30');
    // Editing another row replaces the composer.
    await click(button('Edit before-deadline reminder'));
    expect(hoursInput().value).toBe('1.5');
    fireEvent.change(hoursInput(), { target: { value: '2' } });
    await click(button('Save'));
    expect(sent.map((entry) => entry.command)).toEqual([
      {
        type: 'reminder.patch',
        id: idOf(10),
        config: { triggerKind: 'before_due', fixedTriggerAt: null, offsetMinutes: 120 },
      },
    ]);
  });

  it('keeps the composer and its input after a failed command, and retries', async () => {
    const { sent, failOnce } = setup();
    await click(button('Before deadline'));
    fireEvent.change(hoursInput(), { target: { value: '3' } });
    failOnce();
    await click(button('Create'));
    expect(screen.getByRole('alert').textContent).toBe(
      'Could not save reminder. Check the time and retry.',
    );
    expect(hoursInput().value).toBe('3');
    await click(button('Create'));
    expect(sent).toHaveLength(2);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('names a full disk rather than the time when the reminder could not be stored', async () => {
    const { failOnce } = setup();
    await click(button('Before deadline'));
    fireEvent.change(hoursInput(), { target: { value: '3' } });
    failOnce(new Error('STORAGE_UNAVAILABLE'));
    await click(button('Create'));
    expect(screen.getByRole('alert').textContent).toMatch(
      /^Talvor couldn't write to this computer's disk; it may be full\./,
    );
    expect(hoursInput().value).toBe('3');
  });

  it('removes a reminder, and disables every button while a command runs', async () => {
    const { controller, sent } = setup({ reminders: [beforeDue(idOf(10), 60)] });
    let finish = () => {};
    const command = controller.command!;
    controller.command = (...args) =>
      new Promise<void>((resolve) => {
        finish = () => void command(...args).then(resolve);
      });
    await click(button('Remove before-deadline reminder'));
    for (const element of screen.getAllByRole('button')) {
      expect((element as HTMLButtonElement).disabled, element.textContent!).toBe(true);
    }
    await act(async () => finish());
    expect(sent.map((entry) => entry.command)).toEqual([{ type: 'reminder.delete', id: idOf(10) }]);
    expect((button('Specific time') as HTMLButtonElement).disabled).toBe(false);
  });

  it('saves on Enter without submitting the form around it', async () => {
    let submitted = 0;
    const task = makeTask(TASK, { due: { kind: 'datetime', at: DEADLINE } });
    const fake = fakeController();
    render(
      <form
        onSubmit={(event) => {
          event.preventDefault();
          submitted += 1;
        }}
      >
        <TaskRemindersSection
          task={task}
          workspace={readyWorkspace({ tasks: [task] })}
          controller={fake.controller}
        />
      </form>,
    );
    await click(button('Before deadline'));
    await act(async () => {
      fireEvent.keyDown(hoursInput(), { key: 'Enter' });
    });
    expect(fake.sent).toHaveLength(1);
    expect(submitted).toBe(0);
  });
});
