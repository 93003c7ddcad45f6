// The fake web service's week request over loopback HTTP: forecasts from the account's routines
// in the account's zone, in the interface's own week-preview schema.
import { afterEach, beforeEach, expect, it } from 'vitest';
import { WeekPreviews } from '../model';
import { idOf, makeRoutine, makeTask } from '../model/test-fixtures';

// Node-only modules are loaded by name so that the page's type program stays free of them.
type Loose = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any
const load = (name: string): Promise<Loose> => import(/* @vite-ignore */ name);

const ADA = '0190f5a4-1c2b-7d3e-8f40-5a6b7c8d9e01';

let service: Loose;
let origin = '';

beforeEach(async () => {
  const { createFakeService } = await load(
    new URL('../../../tools/fake-service/src/server.ts', import.meta.url).href,
  );
  service = createFakeService();
  await new Promise<void>((resolve) => service.server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${service.server.address().port}`;
});

afterEach(async () => {
  service.server.closeAllConnections();
  await new Promise((resolve) => service.server.close(resolve));
});

async function week(start: string): Promise<{ status: number; body: unknown }> {
  const token = service.state.issueToken(service.state.accounts.get(ADA));
  const response = await fetch(`${origin}/api/workspace/week?start=${start}`, {
    headers: { authorization: `Bearer ${token}`, 'x-talvor-account': ADA },
  });
  return { status: response.status, body: await response.json() };
}

it('forecasts the week from the live, unpaused routines in the account zone', async () => {
  const workspace = service.workspaces.of(ADA);
  workspace.timezone = { timezone: 'Asia/Ho_Chi_Minh', version: 1 };
  const [weekly, daily, paused, gone] = [idOf(71), idOf(72), idOf(73), idOf(74)];
  workspace.projection.routines.push(
    // Mondays and Wednesdays at 09:00.
    makeRoutine(weekly, { title: 'Standup', priority: 'high', starred: true }),
    makeRoutine(daily, {
      title: 'Stretch',
      frequency: 'daily',
      cron: 'RRULE:FREQ=DAILY',
      activeFrom: '2026-03-01',
      activeUntil: '2026-03-03',
    }),
    makeRoutine(paused, { paused: true }),
    makeRoutine(gone, { deletedAt: '2026-02-01T00:00:00.000Z' }),
  );
  // Wednesday's standup has already been generated as a task.
  workspace.projection.tasks.push(
    makeTask(idOf(75), { routineId: weekly, due: { kind: 'date', date: '2026-03-04' } }),
  );

  const { status, body } = await week('2026-03-02');
  expect(status).toBe(200);
  const answer = WeekPreviews.parse(body);
  expect(answer.start).toBe('2026-03-02');
  expect(answer.timezone).toBe('Asia/Ho_Chi_Minh');
  expect(answer.previews.map((item) => [item.routineId, item.period, item.due])).toEqual([
    [weekly, '2026-03-02', { kind: 'datetime', at: '2026-03-02T02:00:00.000Z' }],
    [daily, '2026-03-02', { kind: 'date', date: '2026-03-02' }],
    [daily, '2026-03-03', { kind: 'date', date: '2026-03-03' }],
  ]);
  expect(answer.previews[0]).toMatchObject({ title: 'Standup', priority: 'high', starred: true });
});

it('answers the last week of the calendar and refuses a start that is not a date', async () => {
  service.workspaces
    .of(ADA)
    .projection.routines.push(
      makeRoutine(idOf(71), { frequency: 'daily', cron: 'RRULE:FREQ=DAILY' }),
    );
  const last = await week('9999-12-27');
  expect(WeekPreviews.parse(last.body).previews.map((item) => item.period)).toEqual([
    '9999-12-27',
    '9999-12-28',
    '9999-12-29',
    '9999-12-30',
    '9999-12-31',
  ]);
  expect((await week('2026-02-30')).status).toBe(400);
});
