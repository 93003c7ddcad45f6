// What the dashboard's tiles and widgets count, computed from the workspace at a given moment, and
// the small sample workspace the widget gallery draws its previews from.
import {
  addDays,
  compareTasks,
  compareTimestamps,
  countTasksByList,
  daysBetween,
  isOverdue,
  isTodayTask,
  localDate,
  localDateOfDue,
  nearestTasks,
  type ListEntity,
  type NoteEntity,
  type ReminderEntryEntity,
  type RoutineEntity,
  type TaskEntity,
} from '../../model';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { currentDueDate, todayIn } from '../../content/reminders/reminder-schedule';

export type SummarySource = Pick<ReadyWorkspace, 'tasks' | 'lists' | 'notes' | 'reminderEntries'>;

export interface UpcomingReminder {
  entry: ReminderEntryEntity;
  dueDate: string;
}

export interface DashboardSummary {
  todayTasks: TaskEntity[];
  overdueTasks: TaskEntity[];
  upcomingTasks: TaskEntity[];
  nearestTasks: TaskEntity[];
  priorityAndStarredTasks: TaskEntity[];
  lists: { list: ListEntity; count: number }[];
  defaultListCount: number;
  recentNotes: NoteEntity[];
  upcomingReminders: UpcomingReminder[];
  remindersDueSoon: UpcomingReminder[];
}

/** Reminders due this many days after the entry's today still count as "soon". */
const SOON_DAYS = 6;

export function dashboardSummary(
  workspace: SummarySource,
  now: string | number,
  zone: string,
): DashboardSummary {
  const today = localDate(now, zone);
  const open = workspace.tasks.filter((task) => task.deletedAt === null && task.status === 'open');
  const after = (value: TaskEntity['due']) => {
    const date = localDateOfDue(value, zone);
    return date !== null && date > today;
  };
  const counts = countTasksByList(open, true);
  const lists = workspace.lists
    .filter((list) => list.deletedAt === null && list.archivedAt === null)
    .map((list) => ({ list, count: counts.get(list.id) ?? 0 }));

  const recentNotes = workspace.notes
    .filter((note) => note.deletedAt === null)
    .sort(
      (a, b) =>
        compareTimestamps(b.updatedAt, a.updatedAt) ||
        compareTimestamps(b.createdAt, a.createdAt) ||
        (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
    );

  const upcomingReminders: UpcomingReminder[] = [];
  for (const entry of workspace.reminderEntries) {
    if (entry.deletedAt !== null || entry.archivedAt !== null || entry.completedAt !== null) {
      continue;
    }
    const dueDate = currentDueDate(entry, now);
    if (dueDate >= todayIn(now, entry.timezone)) upcomingReminders.push({ entry, dueDate });
  }
  upcomingReminders.sort((a, b) =>
    a.dueDate !== b.dueDate
      ? a.dueDate < b.dueDate
        ? -1
        : 1
      : a.entry.id < b.entry.id
        ? -1
        : a.entry.id > b.entry.id
          ? 1
          : 0,
  );

  return {
    todayTasks: open
      .filter((task) => isTodayTask(task, now, zone))
      .sort((a, b) => compareTasks(a, b, now, zone)),
    overdueTasks: open.filter((task) => isOverdue(task.due, now, zone)),
    upcomingTasks: open.filter((task) => after(task.due) || after(task.scheduled)),
    nearestTasks: nearestTasks(open, workspace.lists, now, zone),
    priorityAndStarredTasks: open.filter((task) => task.starred || task.priority === 'high'),
    lists,
    defaultListCount: (counts.get(null) ?? 0) + (counts.get('default') ?? 0),
    recentNotes,
    upcomingReminders,
    remindersDueSoon: upcomingReminders.filter(({ entry, dueDate }) => {
      const days = daysBetween(todayIn(now, entry.timezone), dueDate);
      return days >= 0 && days <= SOON_DAYS;
    }),
  };
}

export interface SampleWorkspace extends SummarySource {
  routines: RoutineEntity[];
}

type Translate = (key: string, english: string) => string;

/** The gallery's preview data: a few records dated from today, none of them the user's. */
export function sampleWorkspace(now: string | number, zone: string, t: Translate): SampleWorkspace {
  const today = localDate(now, zone);
  const tomorrow = addDays(today, 1);
  const stamp = typeof now === 'number' ? new Date(now).toISOString() : now;
  const common = (id: string) => ({
    id: `preview-${id}`,
    userId: 'preview',
    createdAt: stamp,
    updatedAt: stamp,
    deletedAt: null,
    revision: 1,
    localVersion: 1,
  });
  const task = (id: string, fields: Partial<TaskEntity>): TaskEntity => ({
    ...common(id),
    title: '',
    description: '',
    listId: null,
    parentTaskId: null,
    status: 'open',
    priority: 'none',
    starred: false,
    due: null,
    scheduled: null,
    completedAt: null,
    tagIds: [],
    routineId: null,
    ...fields,
  });
  const note = (id: string, title: string): NoteEntity => ({
    ...common(id),
    title,
    content: title,
    originalContent: title,
    formattedContent: null,
    contentMode: 'verbatim',
    groupId: null,
    tagIds: [],
    starred: false,
  });
  return {
    tasks: [
      task('task', {
        title: t('dashboard.sampleTask', 'Plan the next release'),
        due: { kind: 'date', date: today },
      }),
      task('review', {
        title: t('dashboard.sampleReview', 'Review the project brief'),
        starred: true,
        priority: 'high',
        due: { kind: 'date', date: tomorrow },
      }),
    ],
    lists: [
      {
        ...common('list'),
        name: t('dashboard.sampleList', 'Projects'),
        archivedAt: null,
        color: 'indigo',
      },
    ],
    notes: [
      note('note-ideas', t('dashboard.sampleNoteIdeas', 'Project ideas')),
      note('note-meeting', t('dashboard.sampleNoteMeeting', 'Meeting notes')),
      note('note-reading', t('dashboard.sampleNoteReading', 'Reading list')),
    ],
    reminderEntries: [
      {
        ...common('reminder'),
        title: t('dashboard.sampleReminder', 'Domain renewal'),
        description: '',
        anchorDate: tomorrow,
        intervalMonths: 12,
        daysBefore: 1,
        time: '09:00',
        timezone: zone,
        occurrence: 0,
        archivedAt: null,
        completedAt: null,
        lastRenewedAt: null,
      },
    ],
    routines: [
      {
        ...common('routine'),
        title: t('dashboard.sampleRoutine', 'Daily planning'),
        description: '',
        listId: null,
        frequency: 'daily',
        cron: 'RRULE:FREQ=DAILY;BYHOUR=9;BYMINUTE=0',
        activeFrom: today,
        activeUntil: null,
        windowMinutes: 0,
        naggingIntervalMinutes: 0,
        priority: 'none',
        starred: false,
        remindAtDue: true,
        tagIds: [],
        paused: false,
      },
    ],
  };
}
