// Builders shared by the manager's tests: a ready workspace and a controller that records commands.
import { vi } from 'vitest';
import type { Command } from '../../model';
import { idOf } from '../../model/test-fixtures';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';

export function readyWorkspace(fields: Partial<ReadyWorkspace> = {}): ReadyWorkspace {
  return {
    kind: 'ready',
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
    pending: 0,
    failures: [],
    deliveryIssues: 0,
    nativeNotifications: [],
    email: 'user@example.com',
    primaryColor: 'indigo',
    appearanceStatus: 'saved',
    timezone: 'UTC',
    timezoneStatus: 'saved',
    offline: false,
    remoteReady: true,
    syncStatus: 'idle',
    notificationStatus: 'idle',
    ...fields,
  };
}

export interface SentCommand {
  command: Command;
  operationId: string | undefined;
  baseRevisions: Record<string, number> | undefined;
}

/** A controller whose `command` records each call and fails the next one after `failOnce`. */
export function fakeController(options: { withCommand?: boolean } = {}) {
  const sent: SentCommand[] = [];
  let failure: unknown = null;
  let ids = 0;
  const newId = vi.fn(() => idOf(900 + ++ids));
  const command = vi.fn(
    async (command: Command, operationId?: string, baseRevisions?: Record<string, number>) => {
      sent.push({ command, operationId, baseRevisions });
      if (failure !== null) {
        const error = failure;
        failure = null;
        throw error;
      }
    },
  );
  const controller: WorkspaceController = {
    signIn: () => {},
    signInLabel: 'Sign in',
    newId,
    ...(options.withCommand === false ? {} : { command }),
  };
  return {
    controller,
    sent,
    newId,
    failOnce(error: unknown = new Error('NETWORK_DOWN')) {
      failure = error;
    },
  };
}
