// Shared builders for the store's tests: ids, an account, operations and a repository over the
// fake desktop.

import { desktopDocumentPort } from './account-document';
import { FakeDesktop } from './fake-desktop';
import { LocalRepository } from './repository';

export const USER = '0190a000-0000-7000-8000-ffffffffffff';
export const DEVICE = '0190a000-0000-7000-8000-dddddddddddd';
export const AT = '2026-03-01T10:00:00.000Z';

/** A deterministic version 7 id numbered n. */
export const idOf = (n: number) => `0190a000-0000-7000-8000-${n.toString(16).padStart(12, '0')}`;

/** Hands out 0190b000-... ids in order, so tests can predict them. */
export function idSource(start = 1): () => string {
  let next = start;
  return () => `0190b000-0000-7000-8000-${(next++).toString(16).padStart(12, '0')}`;
}

export function operation(n: number, command: unknown, baseRevisions: Record<string, number> = {}) {
  return { operationId: idOf(1000 + n), deviceId: DEVICE, command, baseRevisions };
}

export const createTask = (id: string, title = 'Task', extra: Record<string, unknown> = {}) => ({
  type: 'task.create',
  task: { id, title, description: '', due: null, scheduled: null, ...extra },
});

export const patchTask = (taskId: string, patch: Record<string, unknown>) => ({
  type: 'task.patch',
  taskId,
  patch,
});

export function serverTask(id: string, fields: Record<string, unknown> = {}) {
  return {
    kind: 'task' as const,
    entity: {
      id,
      userId: USER,
      createdAt: '2026-01-01T00:00:00.000Z',
      updatedAt: '2026-01-01T00:00:00.000Z',
      deletedAt: null,
      revision: 1,
      localVersion: 1,
      title: 'Task',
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
    },
  };
}

export function setup() {
  const desktop = new FakeDesktop();
  const uninstall = desktop.install();
  const repository = new LocalRepository(desktopDocumentPort(USER), USER, DEVICE);
  return { desktop, repository, uninstall };
}

/** Settles a promise and answers the code it failed with, or "OK". */
export async function outcome(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
    return 'OK';
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}
