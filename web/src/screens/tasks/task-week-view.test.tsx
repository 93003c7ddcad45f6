// @vitest-environment happy-dom
// The week layout: where tasks stand, the forecasts and their dialog, when forecasts are asked for
// again (not on an edit, once it has synced), answers arriving late, and an offline workspace.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TaskEntity, WeekPreviews } from '../../model';
import { idOf, makeTask } from '../../model/test-fixtures';
import type { Forecast } from './task-calendar-dates';
import { TaskWeekView, useSyncedMarker, type TaskWeekViewProps } from './task-week-view';

afterEach(cleanup);

const TODAY = '2026-03-04'; // a Wednesday; the week runs 2 to 8 March
const date = (value: string) => ({ kind: 'date' as const, date: value });

function forecast(period: string, title: string): Forecast {
  return {
    routineId: idOf(90),
    period,
    due: { kind: 'datetime', at: `${period}T09:00:00.000Z` },
    title,
    description: 'Every week',
    listId: null,
    priority: 'none',
    starred: false,
    tagIds: [],
  };
}

const answer = (start: string, previews: Forecast[]): WeekPreviews => ({
  start,
  timezone: 'UTC',
  previews,
});

/** A controller whose week answers the test releases one by one. */
function deferredWeeks() {
  const calls: { start: string; resolve(value: WeekPreviews): void; reject(e: Error): void }[] = [];
  const loadWeek = vi.fn(
    (start: string) =>
      new Promise<WeekPreviews>((resolve, reject) => calls.push({ start, resolve, reject })),
  );
  return { controller: { loadWeek }, calls, loadWeek };
}

function props(overrides: Partial<TaskWeekViewProps> = {}): TaskWeekViewProps {
  return {
    tasks: [],
    columns: 7,
    onColumnsChange: () => undefined,
    today: TODAY,
    timezone: 'UTC',
    dateFormat: 'YYYY-MM-DD',
    timeFormat: '24h',
    offline: false,
    controller: { loadWeek: async (start) => answer(start, []) },
    accountKey: 'ada@talvor.example',
    syncMarker: '0',
    renderTask: (task, day) => (
      <li key={task.id} data-day={day}>
        {task.title}
      </li>
    ),
    renderCompleted: (tasks, cardId) => (
      <div data-testid={cardId}>{tasks.map((task) => task.title).join(',')}</div>
    ),
    sorted: (tasks) => tasks,
    matchesPreview: () => true,
    onCreateTask: () => undefined,
    createDisabled: false,
    ...overrides,
  };
}

const day = (label: string) => screen.getByRole('region', { name: label });

describe('placing tasks', () => {
  it('shows a planned task on its deadline day once its work-on day has come', async () => {
    const tasks: TaskEntity[] = [
      // Work on Tuesday, deadline Friday: today (Wednesday) is past the work-on day.
      makeTask(idOf(1), {
        title: 'Report',
        scheduled: date('2026-03-03'),
        due: date('2026-03-06'),
      }),
      // Work on Thursday, deadline Saturday: still on Thursday.
      makeTask(idOf(2), {
        title: 'Slides',
        scheduled: date('2026-03-05'),
        due: date('2026-03-07'),
      }),
      makeTask(idOf(3), {
        title: 'Filed',
        due: date('2026-03-06'),
        status: 'completed',
        completedAt: '2026-03-04T08:00:00.000Z',
      }),
      makeTask(idOf(4), { title: 'Someday' }),
    ];
    render(<TaskWeekView {...props({ tasks })} />);
    await act(async () => undefined);
    const friday = day('Fri, 2026-03-06');
    expect(within(friday).getByText('Report')).toBeTruthy();
    expect(within(friday).getByTestId('week:2026-03-06').textContent).toBe('Filed');
    expect(within(day('Thu, 2026-03-05')).getByText('Slides')).toBeTruthy();
    expect(within(day('Tue, 2026-03-03')).getByText('No tasks')).toBeTruthy();
    expect(screen.queryByText('Someday')).toBeNull();
    expect(day('Wed, 2026-03-04').className).toContain('week-today');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('2026-03-02 – 2026-03-08');
  });

  it('moves by weeks and back to this week, and creates on a day', async () => {
    const onCreateTask = vi.fn();
    render(<TaskWeekView {...props({ onCreateTask })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Next week' }));
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('2026-03-09 – 2026-03-15');
    fireEvent.click(screen.getByRole('button', { name: 'This week' }));
    fireEvent.click(screen.getByRole('button', { name: 'Create task · 2026-03-05' }));
    expect(onCreateTask).toHaveBeenCalledWith('2026-03-05');
    await act(async () => undefined);
  });
});

describe('forecasts', () => {
  it('shows filtered forecasts marked "Expected" and opens one in its dialog', async () => {
    const controller = {
      loadWeek: async (start: string) =>
        answer(start, [forecast('2026-03-05', 'Water plants'), forecast('2026-03-06', 'Hidden')]),
    };
    render(
      <TaskWeekView
        {...props({ controller, matchesPreview: (item) => item.title !== 'Hidden' })}
      />,
    );
    const button = await screen.findByRole('button', { name: /Water plants/ });
    expect(button.textContent).toBe('Water plantsExpected');
    expect(screen.queryByText('Hidden')).toBeNull();
    const thursday = day('Thu, 2026-03-05');
    expect(within(thursday).getByText('1')).toBeTruthy();
    fireEvent.click(button);
    const dialog = screen.getByRole('dialog', { name: 'Water plants' });
    expect(within(dialog).getByText('Expected · 2026-03-05 09:00')).toBeTruthy();
    expect(within(dialog).getByText('Every week')).toBeTruthy();
  });

  it('keeps the forecasts through an edit and asks again only once it has synced', async () => {
    const weeks = deferredWeeks();
    const task = makeTask(idOf(1), { title: 'Report', due: date('2026-03-06') });
    function Screen({ tasks, pending }: { tasks: TaskEntity[]; pending: number }) {
      const marker = useSyncedMarker(tasks, [], pending);
      return (
        <TaskWeekView {...props({ tasks, controller: weeks.controller, syncMarker: marker })} />
      );
    }
    const { rerender } = render(<Screen tasks={[task]} pending={0} />);
    expect(weeks.loadWeek).toHaveBeenCalledTimes(1);
    await act(async () =>
      weeks.calls[0].resolve(answer('2026-03-02', [forecast('2026-03-05', 'Yoga')])),
    );
    expect(screen.getByText('Yoga')).toBeTruthy();

    // A local edit: a new local version, the same service revision, one change waiting.
    const edited = { ...task, title: 'Report v2', localVersion: 2 };
    rerender(<Screen tasks={[edited]} pending={1} />);
    await act(async () => undefined);
    expect(weeks.loadWeek).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Yoga')).toBeTruthy();

    // The push is accepted: the service's revision moves and nothing waits any more.
    rerender(<Screen tasks={[{ ...edited, revision: 2 }]} pending={0} />);
    await act(async () => undefined);
    expect(weeks.loadWeek).toHaveBeenCalledTimes(2);
    // The earlier answer stays on screen while the new one loads.
    expect(screen.getByText('Yoga')).toBeTruthy();
    await act(async () =>
      weeks.calls[1].resolve(answer('2026-03-02', [forecast('2026-03-05', 'Run')])),
    );
    expect(screen.queryByText('Yoga')).toBeNull();
    expect(screen.getByText('Run')).toBeTruthy();
  });

  it('drops an older week answer that arrives after the newer one', async () => {
    const weeks = deferredWeeks();
    render(<TaskWeekView {...props({ controller: weeks.controller })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Next week' }));
    expect(weeks.calls.map((call) => call.start)).toEqual(['2026-03-02', '2026-03-09']);
    await act(async () =>
      weeks.calls[1].resolve(answer('2026-03-09', [forecast('2026-03-10', 'Later')])),
    );
    await act(async () =>
      weeks.calls[0].resolve(answer('2026-03-02', [forecast('2026-03-10', 'Stale')])),
    );
    expect(screen.getByText('Later')).toBeTruthy();
    expect(screen.queryByText('Stale')).toBeNull();
  });

  it('shows the caption instead of forecasts when offline, failed or without loadWeek', async () => {
    const controller = {
      loadWeek: async (start: string) => answer(start, [forecast('2026-03-05', 'Yoga')]),
    };
    const tasks = [makeTask(idOf(1), { title: 'Report', due: date('2026-03-06') })];
    const caption = 'Routine forecasts are unavailable. Your saved tasks are shown.';
    const { rerender } = render(<TaskWeekView {...props({ controller, tasks })} />);
    await screen.findByText('Yoga');
    expect(screen.queryByText(caption)).toBeNull();

    rerender(<TaskWeekView {...props({ controller, tasks, offline: true })} />);
    expect(screen.queryByText('Yoga')).toBeNull();
    expect(screen.getByText(caption)).toBeTruthy();
    expect(screen.getByText('Report')).toBeTruthy();

    const failing = { loadWeek: async () => ({ start: 'not a date' }) as unknown as WeekPreviews };
    rerender(<TaskWeekView {...props({ controller: failing, tasks })} />);
    expect(await screen.findByText(caption)).toBeTruthy();
    expect(screen.queryByText('Yoga')).toBeNull();

    rerender(<TaskWeekView {...props({ controller: {}, tasks })} />);
    expect(screen.getByText(caption)).toBeTruthy();
  });
});

describe('masonry', () => {
  it('spans each day over its measured height plus the column gap', async () => {
    const rect = vi
      .spyOn(HTMLElement.prototype, 'getBoundingClientRect')
      .mockReturnValue({ height: 100.2 } as DOMRect);
    try {
      const { container } = render(<TaskWeekView {...props()} />);
      await act(async () => undefined);
      const grid = container.querySelector('.week-grid') as HTMLElement;
      grid.style.columnGap = '12px';
      fireEvent.click(screen.getByRole('button', { name: 'Next week' }));
      await act(async () => undefined);
      expect(grid.getAttribute('data-masonry')).toBe('true');
      const spans = [...grid.children].map((child) => (child as HTMLElement).style.gridRowEnd);
      expect(spans).toEqual(Array(7).fill('span 113'));
    } finally {
      rect.mockRestore();
    }
  });
});

describe('useSyncedMarker', () => {
  it('moves when a synced revision changes, not while changes wait', () => {
    const seen: string[] = [];
    function Probe({ revision, pending }: { revision: number; pending: number }) {
      const [routines] = useState(() => [{ id: idOf(7), revision: 1 }]);
      seen.push(useSyncedMarker([{ id: idOf(1), revision }], routines, pending));
      return null;
    }
    const { rerender } = render(<Probe revision={1} pending={0} />);
    rerender(<Probe revision={1} pending={2} />);
    rerender(<Probe revision={2} pending={1} />);
    expect(seen.at(-1)).toBe('0');
    rerender(<Probe revision={2} pending={0} />);
    expect(seen.at(-1)).toBe('1');
    rerender(<Probe revision={2} pending={0} />);
    expect(seen.at(-1)).toBe('1');
  });
});
