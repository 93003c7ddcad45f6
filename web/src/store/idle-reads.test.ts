// What the background work costs when the stored document did not change: the view's overview,
// a pull that brings nothing, the conflict check and reminder delivery answer from the stored
// generation and the copy this repository wrote, and read again as soon as anything moved on.

import { afterEach, describe, expect, it } from 'vitest';
import { desktopDocumentPort, type LocalAccountDocument } from './account-document';
import { nextClaimAt } from './reminder-claims';
import { LocalRepository } from './repository';
import {
  AT,
  DEVICE,
  USER,
  createTask,
  idOf,
  operation,
  outcome,
  serverTask,
  setup,
} from './test-support';

let cleanup: () => void = () => undefined;
afterEach(() => cleanup());

const common = (id: string) => ({
  id,
  userId: USER,
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
  deletedAt: null,
  revision: 1,
  localVersion: 1,
});

const taskReminder = (id: string, taskId: string, at: string) => ({
  kind: 'reminder' as const,
  entity: {
    ...common(id),
    taskId,
    triggerKind: 'absolute',
    fixedTriggerAt: at,
    offsetMinutes: null,
  },
});

const listReminder = (id: string, timezone: string) => ({
  kind: 'reminder' as const,
  entity: {
    ...common(id),
    taskId: null,
    triggerKind: 'list_daily',
    fixedTriggerAt: null,
    offsetMinutes: null,
    listId: null,
    dailyTime: '09:00',
    timezone,
  },
});

const entry = (id: string, fields: Record<string, unknown> = {}) => ({
  kind: 'reminderEntry' as const,
  entity: {
    ...common(id),
    title: 'Passport',
    description: '',
    anchorDate: '2026-03-01',
    intervalMonths: null,
    daysBefore: 0,
    time: '09:00',
    timezone: 'UTC',
    occurrence: 0,
    archivedAt: null,
    completedAt: null,
    lastRenewedAt: null,
    ...fields,
  },
});

const page = (sequence: string, snapshots: unknown[]) => ({
  events: [{ sequence, snapshots }],
  nextCursor: sequence,
  watermark: sequence,
  hasMore: false,
});

const quietAt = (cursor: string, watermark = cursor) => ({
  events: [],
  nextCursor: cursor,
  watermark,
  hasMore: false,
});

async function seeded(snapshots: unknown[] = [serverTask(idOf(1))]) {
  const context = setup();
  cleanup = context.uninstall;
  await context.repository.applyPull(page('1', snapshots));
  const { desktop } = context;
  const reads = () => desktop.commands('local_read').length;
  const writes = () => desktop.commands('local_write').length;
  return { ...context, reads, writes };
}

/** Another writer of the same account (the assistant's actions have a repository of their own). */
const otherWriter = () => new LocalRepository(desktopDocumentPort(USER), USER, DEVICE);

describe('an unchanged document', () => {
  it('is not read for the overview until another writer moves it on', async () => {
    const { repository, reads } = await seeded();
    const first = await repository.overview();
    const before = reads();
    expect(await repository.overviewSince(first.generation)).toBeNull();
    expect(reads()).toBe(before);

    await otherWriter().commit(operation(1, createTask(idOf(2))), AT);
    const elsewhere = reads();
    const moved = await repository.overviewSince(first.generation);
    expect(reads()).toBe(elsewhere + 1);
    expect(moved?.generation).toBe(first.generation + 1);
    expect(moved?.projection.tasks.map((task) => task.id)).toEqual([idOf(1), idOf(2)]);
  });

  it('answers the overview after its own write from the copy it wrote, as a read would', async () => {
    const { repository, reads } = await seeded();
    const first = await repository.overview();
    await repository.commit(operation(1, createTask(idOf(2))), AT);
    const before = reads();
    const own = await repository.overviewSince(first.generation);
    expect(reads()).toBe(before);
    expect(own).toEqual(await repository.overview());
    // The answer is the view's own: the next change of the kept copy leaves it as it was.
    await repository.commit(operation(2, createTask(idOf(3))), AT);
    expect(own?.projection.tasks.map((task) => task.id)).toEqual([idOf(1), idOf(2)]);
    expect(own?.pending).toBe(1);
  });

  it('takes pulls without events at its cursor without a read or a write, and refuses any other', async () => {
    const { repository, reads, writes } = await seeded();
    await repository.applyPull(quietAt('1'));
    const [readsBefore, writesBefore] = [reads(), writes()];
    await repository.applyPulls([quietAt('1', '3'), quietAt('1')]);
    expect([reads(), writes()]).toEqual([readsBefore, writesBefore]);

    // A page that leaves the cursor behind still takes the full path and its check.
    expect(await outcome(repository.applyPull(quietAt('2')))).toBe('VALIDATION_FAILED');
    expect(await outcome(repository.applyPull(quietAt('1', '0')))).toBe('VALIDATION_FAILED');
    expect(await repository.cursor()).toBe('1');

    // Moved on elsewhere, the document is read and rebuilt once more, then settled again.
    await otherWriter().commit(operation(1, createTask(idOf(2))), AT);
    const moved = reads();
    await repository.applyPull(quietAt('1'));
    expect(reads()).toBe(moved + 1);
    await repository.applyPull(quietAt('1'));
    expect(reads()).toBe(moved + 1);
    expect((await repository.snapshot()).tasks).toHaveLength(2);
  });

  it('tells there is no task conflict to re-queue without reading it', async () => {
    const { repository, reads } = await seeded();
    await repository.commit(operation(1, createTask(idOf(2))), AT);
    const before = reads();
    expect(await repository.recoverTaskConflict(() => idOf(99))).toBe(false);
    expect(reads()).toBe(before);
  });
});

describe('reminder delivery', () => {
  const dueAt = '2026-03-10T09:30:00.000Z';

  it('reads nothing until the next firing, fires on its minute and looks again after a change made elsewhere', async () => {
    const { repository, reads, desktop } = await seeded([
      serverTask(idOf(1)),
      taskReminder(idOf(11), idOf(1), dueAt),
    ]);
    const sent: unknown[][] = [];
    const send = async (...args: unknown[]) => {
      sent.push(args);
    };
    expect(await repository.deliverReminders('2026-03-10T09:20:00.000Z', send)).toBe('none');
    const idle = reads();
    for (const now of ['2026-03-10T09:20:10.000Z', '2026-03-10T09:29:59.999Z']) {
      expect(await repository.deliverReminders(now, send)).toBe('none');
    }
    expect(reads()).toBe(idle);
    expect(await repository.deliverReminders(dueAt, send)).toBe('submitted');
    expect(sent).toEqual([[1, [idOf(1)], [], []]]);

    // A reminder another writer adds for now is claimed at the next delivery.
    await otherWriter().change((document: LocalAccountDocument) => {
      document.projection.reminders.push(
        taskReminder(idOf(12), idOf(1), '2026-03-10T09:41:00.000Z').entity as never,
      );
    });
    expect(await repository.deliverReminders('2026-03-10T09:41:00.000Z', send)).toBe('submitted');
    expect(sent).toHaveLength(2);
    expect(Object.values(desktop.stored<LocalAccountDocument>(USER)!.deliveries)).toEqual([
      'submitted',
      'submitted',
    ]);
  });
});

describe('the next instant delivery may claim something', () => {
  const now = Date.parse('2026-03-10T23:50:00.000Z');
  const hourOn = now + 3_600_000;
  const documentOf = (
    snapshots: { kind: string; entity: Record<string, unknown> }[],
    deliveries: Record<string, 'submitted'> = {},
  ) => {
    const projection: Record<string, unknown[]> = {
      tasks: [],
      lists: [],
      tags: [],
      reminders: [],
      routines: [],
      reminderEntries: [],
    };
    for (const { kind, entity } of snapshots) {
      projection[
        kind === 'task' ? 'tasks' : kind === 'reminder' ? 'reminders' : 'reminderEntries'
      ].push(entity);
    }
    return { projection, deliveries } as unknown as LocalAccountDocument;
  };
  const dueTomorrow = serverTask(idOf(1), { due: { kind: 'date', date: '2026-03-11' } });

  it.each([
    ['nothing to fire: an hour on', [], hourOn],
    [
      'a task reminder ten minutes on',
      [serverTask(idOf(1)), taskReminder(idOf(11), idOf(1), '2026-03-11T00:00:00.000Z')],
      Date.parse('2026-03-11T00:00:00.000Z'),
    ],
    [
      'a task reminder of a deleted task: an hour on',
      [
        serverTask(idOf(1), { deletedAt: AT }),
        taskReminder(idOf(11), idOf(1), '2026-03-11T00:00:00.000Z'),
      ],
      hourOn,
    ],
    [
      'a list digest: the day begins in its zone (UTC)',
      [dueTomorrow, listReminder(idOf(11), 'UTC')],
      Date.parse('2026-03-11T00:00:00.000Z'),
    ],
    [
      'a list digest: the day begins in its zone (Kathmandu, already tomorrow)',
      [dueTomorrow, listReminder(idOf(11), 'Asia/Kathmandu')],
      // 05:35 there, the digest of 2026-03-11 fires at 09:00 (03:15 UTC); the day ends later.
      hourOn,
    ],
    [
      'a one-time reminder entry tomorrow',
      [entry(idOf(21), { anchorDate: '2026-03-11', time: '00:05' })],
      Date.parse('2026-03-11T00:05:00.000Z'),
    ],
    [
      'a weekly reminder entry: the day begins',
      [entry(idOf(21), { anchorDate: '2026-03-03', intervalDays: 7 })],
      Date.parse('2026-03-11T00:00:00.000Z'),
    ],
  ] as const)('%s', (_, snapshots, expected) => {
    expect(nextClaimAt(documentOf([...snapshots]), now)).toBe(expected);
  });

  it('leaves out a firing already delivered', () => {
    const reminder = taskReminder(idOf(11), idOf(1), '2026-03-11T00:00:00.000Z');
    const version = JSON.stringify([
      idOf(11),
      'absolute',
      '2026-03-11T00:00:00.000Z',
      null,
      '2026-03-11T00:00:00.000Z',
    ]);
    expect(
      nextClaimAt(documentOf([serverTask(idOf(1)), reminder], { [version]: 'submitted' }), now),
    ).toBe(hourOn);
  });
});
