// The fake web service's hostile workspace: what its control seeds travels through a pull the
// interface accepts, at the schemas' length limits, with its reminders already due and a stored
// conversation whose answer lists the seeded items.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PullPage, SYNC_PROTOCOL_VERSION, type EntitySnapshot } from '../model';
import { claimDueReminders } from './reminder-claims';

type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const load = (name: string): Promise<Loose> => import(/* @vite-ignore */ name);
const serviceModule = (file: string) =>
  load(new URL(`../../../tools/fake-service/src/${file}`, import.meta.url).href);

const ADA = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01';

let service: Loose;
let controls: Loose;
let origin = '';
let controlOrigin = '';
let seeded: Loose;
const snapshots: EntitySnapshot[] = [];

const listen = async (server: Loose) => {
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return `http://127.0.0.1:${server.address().port}`;
};
const close = async (server: Loose) => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
};

function headers(): Record<string, string> {
  const token = service.state.issueToken(service.state.accounts.get(ADA));
  return {
    authorization: `Bearer ${token}`,
    'x-talvor-account': ADA,
    'content-type': 'application/json',
  };
}

beforeAll(async () => {
  const { createFakeService } = await serviceModule('server.ts');
  const { controlRoutes, serviceListener } = await serviceModule('controls.ts');
  const { createHandler } = await serviceModule('router.ts');
  const { createServer } = await load('node:http');
  service = createFakeService();
  const handler = createHandler(controlRoutes(service, serviceListener(service.server, 0)));
  controls = createServer((req: unknown, res: unknown) => void handler(req, res));
  origin = await listen(service.server);
  controlOrigin = await listen(controls);

  const seeding = await fetch(`${controlOrigin}/hostile/${ADA}`, { method: 'POST' });
  expect(seeding.status).toBe(200);
  seeded = await seeding.json();
  let cursor = '0';
  for (;;) {
    const response = await fetch(`${origin}/api/sync/pull`, {
      method: 'POST',
      headers: headers(),
      body: JSON.stringify({ protocolVersion: SYNC_PROTOCOL_VERSION, cursor, limit: 200 }),
    });
    const page = PullPage.parse(await response.json());
    snapshots.push(...page.events.flatMap((event) => event.snapshots));
    cursor = page.nextCursor;
    if (!page.hasMore) break;
  }
});

afterAll(async () => {
  await close(service.server);
  await close(controls);
});

const entity = (id: string) =>
  snapshots.findLast((snapshot) => snapshot.entity.id === id)?.entity as Loose;

describe('the hostile workspace control', () => {
  it('seeds every entity kind a pull carries, each accepted by the interface', () => {
    const kinds = new Set(snapshots.map((snapshot) => snapshot.kind));
    expect([...kinds].sort()).toEqual(
      [
        'document',
        'documentGroup',
        'list',
        'note',
        'noteGroup',
        'reminder',
        'reminderEntry',
        'reminderGroup',
        'routine',
        'tag',
        'task',
      ].sort(),
    );
    expect(entity(seeded.subtasks[0]).parentTaskId).toBe(seeded.tasks[0]);
  });

  it.each([
    ['task title', () => entity(seeded.tasks[0]).title, 500],
    ['unbroken task title', () => entity(seeded.tasks[1]).title, 500],
    ['list name', () => entity(seeded.lists[0]).name, 200],
    ['tag name', () => entity(seeded.tags[1]).name, 100],
    ['task description', () => entity(seeded.tasks[0]).description, 10_000],
    ['note title', () => entity(seeded.notes[0]).title, 120],
    ['document content', () => entity(seeded.documents[0]).content, 100_000],
  ])('fills the %s to its limit', (_what, text, limit) => {
    expect(text().length).toBe(limit);
  });

  it('writes markup into titles and the long unbroken ones without a space', () => {
    expect(entity(seeded.tasks[0]).title).toContain('<script>');
    expect(entity(seeded.notes[0]).content).toContain('](javascript:');
    expect(entity(seeded.tasks[1]).title).not.toMatch(/\s/);
  });

  it('leaves a task reminder and a reminder entry due for the next delivery', () => {
    const projection: Loose = {
      tasks: [],
      lists: [],
      tags: [],
      reminders: [],
      routines: [],
      notes: [],
      noteGroups: [],
      documents: [],
      documentGroups: [],
      reminderEntries: [],
      reminderGroups: [],
    };
    const field: Record<string, string> = {
      task: 'tasks',
      list: 'lists',
      reminder: 'reminders',
      reminderEntry: 'reminderEntries',
    };
    for (const { kind, entity: value } of snapshots) {
      const members = projection[field[kind] ?? `${kind}s`];
      const at = members.findIndex((each: Loose) => each.id === value.id);
      if (at >= 0) members[at] = value;
      else members.push(value);
    }
    const claims = claimDueReminders(
      { projection, deliveries: {} } as never,
      new Date().toISOString(),
    );
    expect(claims.map((claim) => claim.taskId ?? claim.reminderEntryIds?.[0])).toEqual([
      seeded.tasks[0],
      seeded.reminderEntries[0],
    ]);
  });

  it('stores a conversation whose answer lists the seeded tasks and notes', async () => {
    const response = await fetch(`${origin}/api/ai/sessions/${seeded.conversation}`, {
      headers: headers(),
    });
    const { messages } = await response.json();
    const answer = messages[1].data;
    expect(answer.message).toContain('<script>');
    const [tasks, notes] = answer.actions;
    expect(tasks.results.map((task: Loose) => task.id)).toEqual(
      expect.arrayContaining(seeded.tasks),
    );
    expect(notes.results.map((note: Loose) => note.id).sort()).toEqual([...seeded.notes].sort());
  });
});
