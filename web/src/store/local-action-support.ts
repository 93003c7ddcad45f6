// What the local action kinds share: the executor's context, ids derived from operation ids,
// and the name, text and order rules every find and change uses.

import type { Projection, ReminderEntity, UnifiedAction } from '../model';

const DEFAULT_LIMIT = 50;

export type Loose = Record<string, unknown>;

export const fail = (code: string): never => {
  throw new Error(code);
};

// ---- derived ids ---------------------------------------------------------------------------

const VERSION_7 = /[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}/i;

/**
 * A version 7 id derived from a text: the same text always gives the same id, and the id keeps
 * the time stamp of the operation id found inside the text.
 */
export async function deriveReminderId(text: string, entity = false): Promise<string> {
  const input = `talvor:reminder:${entity ? 'entity' : 'operation'}:${text}`;
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(input));
  const bytes = new Uint8Array(digest).slice(0, 16);
  const found = VERSION_7.exec(text);
  const stamp = found ? found[0].replace(/-/g, '').slice(0, 12).toLowerCase() : '019000000000';
  for (let index = 0; index < 6; index += 1) {
    bytes[index] = parseInt(stamp.slice(index * 2, index * 2 + 2), 16);
  }
  bytes[6] = (bytes[6] & 0x0f) | 0x70;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// ---- context ---------------------------------------------------------------------------------

export interface ExecutorContext {
  userId: string;
  now: number;
  timezone: string;
  snapshot(): Promise<Projection>;
  commit(command: Loose, operationId: string, baseRevisions: Record<string, number>): Promise<void>;
}

const lower = (text: string) => text.toLocaleLowerCase();
export const sameName = (a: string, b: string) => lower(a.trim()) === lower(b.trim());
export const live = <T extends { deletedAt: string | null }>(items: readonly T[]) =>
  items.filter((item) => item.deletedAt === null);

export function byNewest<T extends { updatedAt: string; id: string }>(a: T, b: T): number {
  if (a.updatedAt !== b.updatedAt) return a.updatedAt < b.updatedAt ? 1 : -1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function findResult(action: UnifiedAction, matches: Loose[]): Loose {
  const operation = action.operation ?? action.filters?.operation ?? 'list';
  const limit = action.filters?.limit ?? DEFAULT_LIMIT;
  return {
    ...action,
    success: true,
    operation,
    count: matches.length,
    results: operation === 'count' ? [] : matches.slice(0, limit),
  };
}

export function queryMatches(query: string | undefined, id: string, text: string): boolean {
  const wanted = query?.trim() ?? '';
  if (wanted === '') return true;
  return id === wanted || lower(text).includes(lower(wanted));
}

const ITEMS = { task: 'tasks', routine: 'routines', note: 'notes', document: 'documents' } as const;
export type ItemType = keyof typeof ITEMS;

export function itemsOf(projection: Projection, type: ItemType): Loose[] {
  return ((projection as unknown as Loose)[ITEMS[type]] as Loose[] | undefined) ?? [];
}

export function beforeDueReminders(projection: Projection, taskId: string): ReminderEntity[] {
  return projection.reminders.filter(
    (reminder) =>
      reminder.taskId === taskId &&
      reminder.triggerKind === 'before_due' &&
      reminder.deletedAt === null,
  );
}
