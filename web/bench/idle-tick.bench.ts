// The cost of one background tick that finds nothing new (badge, view refresh, sync with a quiet
// pulled page, reminder delivery with nothing due) in a session whose workspace holds 0, 3,000
// and 10,000 tasks, every tenth with a reminder a year ahead. The desktop side is the fake one,
// which keeps the document as JSON text as the real store does, so a whole-document read costs
// its parse here as in the page. bench/idle_cpu runs this before it measures the whole program.

import { bench, describe } from 'vitest';
import { WorkspaceSession, type SessionDeps } from '../src/app/session';
import { desktopDocumentPort } from '../src/store';
import { FakeDesktop } from '../src/store/fake-desktop';

// One desktop for all sessions, each with an account of its own.
const desktop = new FakeDesktop();
desktop.install();
const DEVICE = '0190a000-0000-7000-8000-0000000000d1';
const idOf = (n: number) => `0190a000-0000-7000-8000-${n.toString(16).padStart(12, '0')}`;
const CREATED = '2026-01-01T00:00:00.000Z';
const REMINDER_AT = new Date(Date.now() + 365 * 86_400_000).toISOString();

function entity(n: number, user: string) {
  return {
    id: idOf(n),
    userId: user,
    createdAt: CREATED,
    updatedAt: CREATED,
    deletedAt: null,
    revision: 1,
    localVersion: 1,
  };
}

/** Snapshots of a workspace: 20 lists, `tasks` tasks round them, a reminder on every tenth. */
function snapshots(tasks: number, user: string) {
  const lists = Array.from({ length: 20 }, (_, n) => ({
    kind: 'list',
    entity: { ...entity(1_000_000 + n, user), name: `List ${n}`, archivedAt: null, color: null },
  }));
  const made = Array.from({ length: tasks }, (_, n) => ({
    kind: 'task',
    entity: {
      ...entity(n, user),
      title: `Task ${n}`,
      description: '',
      listId: idOf(1_000_000 + (n % 20)),
      parentTaskId: null,
      status: 'open',
      priority: 'none',
      starred: false,
      due: null,
      scheduled: null,
      completedAt: null,
      tagIds: [],
      routineId: null,
    },
  }));
  const reminders = made
    .filter((_, n) => n % 10 === 0)
    .map((task, n) => ({
      kind: 'reminder',
      entity: {
        ...entity(2_000_000 + n, user),
        taskId: task.entity.id,
        triggerKind: 'absolute',
        fixedTriggerAt: REMINDER_AT,
        offsetMinutes: null,
      },
    }));
  return [...lists, ...made, ...reminders];
}

const json = (body: unknown) =>
  new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } });

/** A pulled feed that holds the workspace as its first events and says nothing new after that. */
function pullAnswer(all: unknown[], body: { cursor: string }) {
  if (body.cursor !== '0' || all.length === 0) {
    return { events: [], nextCursor: body.cursor, watermark: body.cursor, hasMore: false };
  }
  const events = [];
  for (let start = 0; start < all.length; start += 1000) {
    events.push({ sequence: String(events.length + 1), snapshots: all.slice(start, start + 1000) });
  }
  const last = String(events.length);
  return { events, nextCursor: last, watermark: last, hasMore: false };
}

/** A session opened on a workspace of `tasks` tasks, its first sync and delivery done. */
async function openSession(tasks: number): Promise<{ session: WorkspaceSession }> {
  const USER = idOf(5_000_000 + tasks);
  const all = snapshots(tasks, USER);
  desktop.controls.set(
    'account',
    JSON.stringify({
      userId: USER,
      email: 'ann@example.com',
      deviceId: DEVICE,
      initializedAt: CREATED,
    }),
  );
  const deps: SessionDeps = {
    control: {
      get: (key) => desktop.invoke('control_get', { key }),
      set: (key, value) => desktop.invoke('control_set', { key, value }),
    },
    auth: {
      password: async () => ({ userId: USER, email: 'ann@example.com' }),
      browser: async () => 'http://127.0.0.1:9/',
      callback: async () => ({ userId: USER, email: 'ann@example.com' }),
      cancelBrowser: async () => {},
      cancel: () => {},
      clear: async () => true,
      token: async () => 'token',
    },
    wipeVault: async () => {},
    fetch: async (path: string, init?: RequestInit) => {
      if (path === '/api/sync/pull') return json(pullAnswer(all, JSON.parse(String(init?.body))));
      if (path === '/api/account/settings') return json({ timezone: 'UTC', version: 1 });
      if (path === '/api/account/appearance')
        return json({ primaryColor: 'teal', version: 1, updatedAt: null });
      if (path === '/api/auth/me') return json({ user: { id: USER } });
      return json({});
    },
    documentPort: desktopDocumentPort,
    notifications: {
      list: async () => [],
      delete: async () => [],
      refreshBadge: async () => null,
      clear: async () => null,
      allowed: async () => true,
      openSettings: async () => null,
      submit: async () => null,
      test: async () => null,
    },
    autostart: { isEnabled: async () => true, enable: async () => null, disable: async () => null },
    activations: { current: async () => [], listen: async () => () => {} },
    listenCommands: async () => () => {},
    drafts: { get: async () => null, change: async () => null },
    openUrl: async () => null,
    origin: 'http://127.0.0.1:9',
    now: Date.now,
    newId: (() => {
      let n = 0;
      return () => `0190b000-0000-7000-8000-${String(++n).padStart(12, '0')}`;
    })(),
    random: () => 0.5,
    isOnline: () => true,
    browserZone: () => 'UTC',
  };
  const session = new WorkspaceSession(deps);
  await session.startSession();
  // The first sync pulls the workspace; the ticks after it find nothing new.
  await session.requestSync(true);
  await session.backgroundTick();
  await settle();
  const shown = session.getView().workspace;
  if (shown.kind !== 'ready' || shown.tasks.length !== tasks) {
    throw new Error(`the session shows ${shown.kind === 'ready' ? shown.tasks.length : 0} tasks`);
  }
  desktop.calls.length = 0;
  return { session };
}

/** Lets what a tick started without waiting (view refreshes, delivery) run to its end. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

for (const tasks of [0, 3_000, 10_000]) {
  describe(`one idle tick, ${tasks.toLocaleString('en')} tasks`, async () => {
    const { session } = await openSession(tasks);
    bench(
      'backgroundTick: badge, view, quiet sync, nothing due',
      async () => {
        await session.backgroundTick();
        await settle();
      },
      { iterations: 30, warmupIterations: 3 },
    );
  });
}
