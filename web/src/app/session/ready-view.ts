// The ready view: what the session last read of the account's document and inbox, the refresh
// that reads it again only when something moved on, and the view published from it.
import type { Projection } from '../../model';
import type { OperationFailure } from '../../store';
import type { NativeNotification, ReadyWorkspace } from '../../store/workspace-contract';
import { sameJson } from '../../store/account-document';
import { shareUnchanged } from '../../store/projection-sharing';
import type { WorkspaceSession } from './workspace-session';

export interface Loaded {
  projection: Projection;
  pending: number;
  failures: OperationFailure[];
  deliveryIssues: number;
  inbox: NativeNotification[];
  /** The repository's write count when the document was read. */
  writes: number;
  /** The generation of the document read. */
  generation: number;
}

// One empty list for every collection a document does not hold, so that a view published again
// without changes has the very same members.
const NONE: never[] = [];
const none = <T>(): T[] => NONE;

export function publishReady(session: WorkspaceSession): void {
  const open = session.services;
  const loaded = session.loaded;
  if (!open || !loaded) return;
  const { projection } = loaded;
  const workspace: ReadyWorkspace = {
    kind: 'ready',
    tasks: projection.tasks,
    lists: projection.lists,
    tags: projection.tags,
    reminders: projection.reminders,
    routines: projection.routines,
    notes: projection.notes ?? none(),
    noteGroups: projection.noteGroups ?? none(),
    documents: projection.documents ?? none(),
    documentGroups: projection.documentGroups ?? none(),
    reminderEntries: projection.reminderEntries ?? none(),
    reminderGroups: projection.reminderGroups ?? none(),
    pending: loaded.pending,
    failures: loaded.failures,
    deliveryIssues: loaded.deliveryIssues,
    nativeNotifications: loaded.inbox,
    nativeNotificationRequest: session.nativeNotificationRequest,
    email: open.account.email,
    displayName: session.profile.displayName,
    avatarUrl: session.profile.avatarUrl,
    preferences: session.preferences,
    primaryColor: session.primaryColor,
    appearanceStatus: session.appearanceStatus,
    timezone: session.timezone,
    timezoneStatus: session.timezoneStatus,
    offline: !session.deps.isOnline(),
    remoteReady: open.schedule.remoteReady,
    signInRequired: open.schedule.signInRequired,
    syncRefused: open.schedule.refused,
    syncStatus: open.schedule.status,
    notificationStatus: session.notificationStatus,
  };
  // A refresh that finds nothing new leaves the view alone, so that nothing redraws.
  const shown = session.view.workspace as unknown as Record<string, unknown>;
  const fresh = workspace as unknown as Record<string, unknown>;
  const keys = Object.keys(fresh);
  if (
    shown.kind === 'ready' &&
    Object.keys(shown).length === keys.length &&
    keys.every((key) => Object.hasOwn(shown, key) && shown[key] === fresh[key])
  ) {
    return;
  }
  session.update({ workspace });
}

/**
 * Reads the document and publishes the view. `afterWritesOnly` (the sync schedule's refreshes,
 * and a delivery round that showed nothing) reads only when the repository has written since the view was read; otherwise the status
 * lines are published with the data already shown. Every other refresh asks for the stored
 * generation and reads the document only when it moved on, so another writer's changes show
 * at the next background tick at the latest.
 */
export async function refreshView(
  session: WorkspaceSession,
  afterWritesOnly = false,
): Promise<void> {
  const open = session.services;
  if (!open || session.unmounted || session.signingOut) return;
  const { repository, account } = open;
  if (afterWritesOnly && session.loaded?.writes === repository.writes) {
    session.publishReady();
    return;
  }
  const writes = repository.writes;
  const known = session.loaded;
  await session.refreshGate.refresh(
    () =>
      Promise.all([
        known === null ? repository.overview() : repository.overviewSince(known.generation),
        session.deps.notifications.list(account.userId),
      ]),
    ([overview, listed]) => {
      if (session.services !== open || session.unmounted || session.signingOut) return;
      const previous = session.loaded;
      const inbox = (Array.isArray(listed) ? listed : []) as NativeNotification[];
      // What did not change keeps its objects, so the screens redraw only what changed.
      const kept = <T>(before: T | undefined, after: T) =>
        before !== undefined && sameJson(before, after) ? before : after;
      if (overview === null) {
        // Still the document read before: only the inbox may be new.
        if (previous === null) return;
        session.loaded = { ...previous, inbox: kept(previous.inbox, inbox), writes };
      } else {
        session.loaded = {
          projection: shareUnchanged(previous?.projection, overview.projection),
          pending: overview.pending,
          failures: kept(previous?.failures, overview.failures),
          deliveryIssues: overview.deliveryIssues,
          inbox: kept(previous?.inbox, inbox),
          writes,
          generation: overview.generation,
        };
      }
      session.publishReady();
    },
  );
}
