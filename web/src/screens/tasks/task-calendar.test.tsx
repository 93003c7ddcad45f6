// @vitest-environment happy-dom
// The calendar layout: day cells and their names, the undated caption, "Go to date" at the ends
// of the calendar and only on a committed entry, month steps, and the day dialog.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TaskEntity } from '../../model';
import { idOf, makeList, makeTask } from '../../model/test-fixtures';
import {
  CalendarDayDialog,
  TaskCalendar,
  UndatedTasksFooter,
  type CalendarDayDialogProps,
  type TaskCalendarProps,
} from './task-calendar';

afterEach(cleanup);

const TODAY = '2026-03-04';
const date = (value: string) => ({ kind: 'date' as const, date: value });

function calendar(overrides: Partial<TaskCalendarProps> = {}) {
  const onMonthChange = vi.fn();
  const onDayClick = vi.fn();
  const view = render(
    <TaskCalendar
      tasks={[]}
      month="2026-03"
      onMonthChange={onMonthChange}
      today={TODAY}
      timezone="UTC"
      onDayClick={onDayClick}
      {...overrides}
    />,
  );
  return { ...view, onMonthChange, onDayClick };
}

describe('day cells', () => {
  it('names each day with its count, shows two titles and the rest as "more"', () => {
    const tasks = [
      makeTask(idOf(1), { title: 'One', due: date('2026-03-10'), priority: 'high' }),
      makeTask(idOf(2), { title: 'Alone', due: date('2026-03-11') }),
      makeTask(idOf(3), { title: 'Two', due: date('2026-03-10'), status: 'completed' }),
      makeTask(idOf(4), { title: 'Three', due: date('2026-03-10') }),
    ];
    const { onDayClick } = calendar({ tasks, includeCompleted: true });
    const busy = screen.getByRole('button', { name: 'Tuesday, March 10, 2026, 3 tasks' });
    expect(busy.textContent).toBe('103OneTwo+1 more');
    expect(busy.querySelector('.calendar-task-completed')?.textContent).toBe('Two');
    expect(busy.querySelector('.priority-dot.priority-high')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Wednesday, March 11, 2026, 1 task' })).toBeTruthy();
    const today = screen.getByRole('button', { name: 'Wednesday, March 4, 2026, 0 tasks' });
    expect(today.getAttribute('aria-current')).toBe('date');
    expect(today.className).toBe('calendar-day calendar-today');
    expect(
      screen.getByRole('button', { name: 'Monday, February 23, 2026, 0 tasks' }).className,
    ).toBe('calendar-day calendar-outside');
    fireEvent.click(busy);
    expect(onDayClick).toHaveBeenCalledWith('2026-03-10');
  });

  it('leaves completed tasks out unless asked', () => {
    const tasks = [makeTask(idOf(1), { due: date('2026-03-10'), status: 'completed' })];
    calendar({ tasks });
    expect(screen.getByRole('button', { name: 'Tuesday, March 10, 2026, 0 tasks' })).toBeTruthy();
  });
});

describe('undated caption', () => {
  it.each([
    [0, null],
    [1, '1 undated task remains in All tasks.'],
    [3, '3 undated tasks remain in All tasks.'],
  ])('with %i undated tasks', (count, text) => {
    const tasks: TaskEntity[] = [
      makeTask(idOf(100), { due: date('2026-03-10') }),
      ...Array.from({ length: count }, (_, index) => makeTask(idOf(index + 1))),
    ];
    const { container } = render(<UndatedTasksFooter tasks={tasks} />);
    expect(container.textContent || null).toBe(text);
  });
});

describe('moving the calendar', () => {
  const input = () => screen.getByLabelText('Go to date') as HTMLInputElement;

  const type = (text: string) => fireEvent.change(input(), { target: { value: text } });

  it('moves to the entered month once the typed date is whole, not while it is typed', () => {
    const { onMonthChange } = calendar();
    expect(input().value).toBe(`${TODAY.slice(8, 10)}/${TODAY.slice(5, 7)}/${TODAY.slice(0, 4)}`);
    // Typing "2031" passes through the years 2, 20 and 203: none of them is a date yet.
    for (const partial of ['04/03/2', '04/03/20', '04/03/203']) type(partial);
    expect(onMonthChange).not.toHaveBeenCalled();
    type('04/03/2031');
    expect(onMonthChange).toHaveBeenLastCalledWith('2031-03');
    type('0007-05-06');
    expect(onMonthChange).toHaveBeenLastCalledWith('0007-05');
  });

  it.each([
    ['01/01/0001', '0001-01'],
    ['31/12/9999', '9999-12'],
  ])('goes to %s', (entry, month) => {
    const { onMonthChange } = calendar();
    type(entry);
    expect(onMonthChange).toHaveBeenLastCalledWith(month);
  });

  it('refuses year 0 and opens the entered day', () => {
    const { onMonthChange, onDayClick } = calendar();
    type('01/06/0000');
    expect(onMonthChange).not.toHaveBeenCalled();
    expect(input().validity.valid).toBe(false);
    type('15/01/2027');
    fireEvent.click(screen.getByRole('button', { name: 'Open day' }));
    expect(onDayClick).toHaveBeenCalledWith('2027-01-15');
    type('');
    expect((screen.getByRole('button', { name: 'Open day' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
  });

  it('shows the first month from 1 January of year 1, not from the 1900s', () => {
    calendar({ month: '0001-01' });
    expect(screen.getByRole('heading', { name: 'January 1' })).toBeTruthy();
    const cells = screen.getAllByRole('button', { name: /, \d+ tasks?$/ });
    expect(cells[0].getAttribute('aria-label')).toBe('Monday, January 1, 1, 0 tasks');
    expect(
      (screen.getByRole('button', { name: 'Previous month' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it('ends the last month at 9999-12-31 and goes no further', () => {
    const { onMonthChange } = calendar({ month: '9999-12' });
    const cells = screen.getAllByRole('button', { name: /, \d+ tasks?$/ });
    expect(cells.at(-1)!.getAttribute('aria-label')).toBe('Friday, December 31, 9999, 0 tasks');
    expect(document.querySelectorAll('td.calendar-none')).toHaveLength(9);
    const next = screen.getByRole('button', { name: 'Next month' }) as HTMLButtonElement;
    expect(next.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Previous month' }));
    expect(onMonthChange).toHaveBeenCalledWith('9999-11');
  });

  it('shows today’s month for a month it cannot show', () => {
    calendar({ month: '+010000-01' });
    expect(screen.getByRole('heading', { name: 'March 2026' })).toBeTruthy();
  });
});

describe('CalendarDayDialog', () => {
  const WORK = idOf(50);
  const OLD = idOf(51);
  const lists = [
    makeList(WORK, { name: 'Work' }),
    makeList(OLD, { name: 'Old', archivedAt: '2026-01-01T00:00:00.000Z' }),
  ];
  const tasks = [
    makeTask(idOf(1), { title: 'Deck', listId: WORK, due: date('2026-03-10') }),
    makeTask(idOf(2), { title: 'Mail', due: date('2026-03-10') }),
    makeTask(idOf(3), {
      title: 'Paid',
      due: date('2026-03-10'),
      status: 'completed',
      completedAt: '2026-03-09T00:00:00.000Z',
    }),
    makeTask(idOf(4), { title: 'Archived one', listId: OLD, due: date('2026-03-10') }),
    makeTask(idOf(5), { title: 'Elsewhere', due: date('2026-03-11') }),
  ];

  function dialog(overrides: Partial<CalendarDayDialogProps> = {}) {
    const handlers = { onCreateTask: vi.fn(), onListReminder: vi.fn(), onClose: vi.fn() };
    render(
      <CalendarDayDialog
        day="2026-03-10"
        tasks={tasks}
        lists={lists}
        listFilter="all"
        hiddenListIds={[]}
        timezone="UTC"
        today={TODAY}
        sorted={(group) => group}
        renderTask={(task) => <li key={task.id}>{task.title}</li>}
        renderCompleted={(group, cardId, day) => (
          <p data-testid={`${cardId}:${day}`}>{group.map((task) => task.title).join(',')}</p>
        )}
        busy={false}
        canCreate
        canCommand
        createDisabled={false}
        error=""
        listReminderEnabled={(listId) => listId === WORK}
        {...handlers}
        {...overrides}
      />,
    );
    return handlers;
  }

  it('lists the day’s tasks by card with counts and actions', () => {
    const handlers = dialog();
    const surface = screen.getByRole('dialog', { name: 'Tasks for selected day' });
    expect(within(surface).getByRole('heading', { name: 'Tuesday, March 10, 2026' })).toBeTruthy();
    expect(within(surface).getByText('3 to do · 1 completed')).toBeTruthy();
    const cards = within(surface).getAllByRole('region');
    expect(cards.map((card) => card.getAttribute('aria-label'))).toEqual([
      'My tasks day tasks',
      'Work day tasks',
      'Old day tasks',
    ]);
    expect(within(cards[0]).getByText('To do (1)')).toBeTruthy();
    expect(within(cards[0]).getByTestId('default:2026-03-10').textContent).toBe('Paid');
    expect(screen.queryByText('Elsewhere')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Add task to Work on this day' }));
    expect(handlers.onCreateTask).toHaveBeenCalledWith('2026-03-10', WORK);
    const reminders = screen.getByRole('button', { name: 'Reminders for Work on this day' });
    expect(reminders.className).toContain('reminder-enabled');
    fireEvent.click(reminders);
    expect(handlers.onListReminder).toHaveBeenCalledWith({ id: WORK, name: 'Work' });
    expect(
      (screen.getByRole('button', { name: 'Add task to Old on this day' }) as HTMLButtonElement)
        .disabled,
    ).toBe(true);
    fireEvent.click(within(surface).getByRole('button', { name: 'Create task' }));
    expect(handlers.onCreateTask).toHaveBeenLastCalledWith('2026-03-10');
  });

  it('keeps to the board’s cards and shows the screen error', () => {
    dialog({ listFilter: 'active', hiddenListIds: [WORK], error: 'Could not save locally.' });
    expect(screen.getAllByRole('region').map((card) => card.getAttribute('aria-label'))).toEqual([
      'My tasks day tasks',
    ]);
    expect(screen.getByRole('alert').textContent).toBe('Could not save locally.');
  });

  it('invites a task on an empty day', () => {
    dialog({ day: '2026-03-20' });
    expect(screen.getByText('A little room in your day')).toBeTruthy();
    expect(screen.getByText('0 to do · 0 completed')).toBeTruthy();
  });
});
