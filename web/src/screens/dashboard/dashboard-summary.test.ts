// The dashboard's counts around today and the seven-day window.
import { describe, expect, it } from 'vitest';
import { addDays } from '../../model';
import { idOf, makeList, makeNote, makeReminderEntry, makeTask } from '../../model/test-fixtures';
import { readyWorkspace } from '../manager/manager-test-support';
import { dashboardSummary } from './dashboard-summary';

const NOW = '2026-03-10T12:00:00.000Z';
const TODAY = '2026-03-10';
const day = (offset: number) => ({ kind: 'date' as const, date: addDays(TODAY, offset) });

describe('dashboardSummary', () => {
  it('counts tasks for today, overdue and upcoming at the day boundaries', () => {
    const workspace = readyWorkspace({
      tasks: [
        makeTask(idOf(1), { title: 'today', due: day(0) }),
        makeTask(idOf(2), { title: 'yesterday', due: day(-1) }),
        makeTask(idOf(3), { title: 'in 6', due: day(6) }),
        makeTask(idOf(4), { title: 'in 7', due: day(7) }),
        makeTask(idOf(5), { title: 'work on tomorrow', scheduled: day(1) }),
        makeTask(idOf(6), { title: 'done', due: day(0), status: 'completed', completedAt: NOW }),
        makeTask(idOf(7), { title: 'deleted', due: day(2), deletedAt: NOW }),
        makeTask(idOf(8), { title: 'undated' }),
      ],
    });
    const summary = dashboardSummary(workspace, NOW, 'UTC');
    const titles = (tasks: { title: string }[]) => tasks.map((task) => task.title);
    expect(titles(summary.todayTasks)).toEqual(['yesterday', 'today']);
    expect(titles(summary.overdueTasks)).toEqual(['yesterday']);
    // The same set as the tasks screen's Upcoming view: any open date after today.
    expect(titles(summary.upcomingTasks)).toEqual(['in 6', 'in 7', 'work on tomorrow']);
    expect(titles(summary.nearestTasks)).toEqual(['today', 'in 6', 'in 7']);
  });

  it('keeps reminders from today on, and counts 0 to 6 days ahead as due soon', () => {
    const entry = (n: number, anchor: number, fields = {}) =>
      makeReminderEntry(idOf(n), {
        title: `r${anchor}`,
        anchorDate: addDays(TODAY, anchor),
        intervalMonths: null,
        ...fields,
      });
    const workspace = readyWorkspace({
      reminderEntries: [
        entry(1, 7),
        entry(2, 6),
        entry(3, -1),
        entry(4, 0),
        entry(5, 2, { archivedAt: NOW }),
        entry(6, 3, { completedAt: NOW }),
      ],
    });
    const summary = dashboardSummary(workspace, NOW, 'UTC');
    expect(summary.upcomingReminders.map(({ entry }) => entry.title)).toEqual(['r0', 'r6', 'r7']);
    expect(summary.remindersDueSoon.map(({ entry }) => entry.title)).toEqual(['r0', 'r6']);
  });

  it('reads a reminder in its own zone', () => {
    // 23:30 in UTC is already the next day in Ho Chi Minh City.
    const late = '2026-03-10T23:30:00.000Z';
    const workspace = readyWorkspace({
      reminderEntries: [
        makeReminderEntry(idOf(1), {
          anchorDate: '2026-03-10',
          intervalMonths: null,
          timezone: 'Asia/Ho_Chi_Minh',
        }),
      ],
    });
    expect(dashboardSummary(workspace, late, 'UTC').upcomingReminders).toEqual([]);
  });

  it('counts open tasks per list and orders recent notes', () => {
    const list = makeList(idOf(20), { name: 'Work' });
    const workspace = readyWorkspace({
      lists: [list, makeList(idOf(21), { archivedAt: NOW })],
      tasks: [
        makeTask(idOf(1), { listId: list.id }),
        makeTask(idOf(2), { listId: list.id, status: 'completed', completedAt: NOW }),
        makeTask(idOf(3)),
        makeTask(idOf(4), { starred: true }),
        makeTask(idOf(5), { priority: 'high' }),
      ],
      notes: [
        makeNote(idOf(31), { updatedAt: '2026-03-01T00:00:00.000Z' }),
        makeNote(idOf(30), { updatedAt: '2026-03-01T00:00:00.000Z' }),
        makeNote(idOf(32), { updatedAt: '2026-03-05T00:00:00.000Z' }),
        makeNote(idOf(33), { deletedAt: NOW }),
      ],
    });
    const summary = dashboardSummary(workspace, NOW, 'UTC');
    expect(summary.lists).toEqual([{ list, count: 1 }]);
    expect(summary.defaultListCount).toBe(3);
    expect(summary.priorityAndStarredTasks.map((task) => task.id)).toEqual([idOf(4), idOf(5)]);
    expect(summary.recentNotes.map((note) => note.id)).toEqual([idOf(32), idOf(30), idOf(31)]);
  });
});
