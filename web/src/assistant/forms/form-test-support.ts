// For the forms' tests: a fake actions endpoint that records each request and answers from a queue.
import { vi } from 'vitest';
import { setAssistantFetcher } from '../request-client';

export interface Sent {
  path: string;
  body: Record<string, unknown>;
  headers: Record<string, string>;
}

export type Answer = { status?: number; body: unknown };

export function fakeActions(answers: Answer[] | ((body: Record<string, unknown>) => Answer)) {
  const sent: Sent[] = [];
  const fetcher = vi.fn(async (path: string, init?: RequestInit) => {
    const body = JSON.parse(String(init?.body ?? '{}')) as Record<string, unknown>;
    sent.push({ path, body, headers: (init?.headers ?? {}) as Record<string, string> });
    const answer =
      typeof answers === 'function'
        ? answers(body)
        : (answers.shift() ?? { body: { success: true } });
    return new Response(JSON.stringify(answer.body), { status: answer.status ?? 200 });
  });
  setAssistantFetcher(fetcher);
  return { sent, fetcher, restore: () => setAssistantFetcher(null) };
}

export const HOUR_AHEAD = () => new Date(Date.now() + 3_600_000).toISOString();
export const HOUR_AGO = () => new Date(Date.now() - 3_600_000).toISOString();
