// The `WorkspaceController` of an open account: every change and desktop service a screen may
// reach, each checked against the session's account.
import { Command, ProductTourState, UiPreferences, WeekPreviews } from '../../model';
import { createContentApi, sessionContentFetcher } from '../../store';
import type { NativeNotification, WorkspaceController } from '../../store/workspace-contract';
import { fail, type AccountRecord } from './profile';
import { sessionDrafts } from './session-drafts';
import type { WorkspaceSession } from './workspace-session';

const ignore = () => undefined;

export function buildController(
  session: WorkspaceSession,
  record: AccountRecord,
): WorkspaceController {
  const { control, newId, drafts, notifications } = session.deps;
  const userId = record.userId;
  const services = () => {
    session.checkAccount(record);
    return session.services!;
  };
  const command = async (
    value: unknown,
    operationId?: string,
    baseRevisions?: Record<string, number>,
  ) => {
    const valid = Command.parse(value);
    const { repository } = services();
    await repository.commit(
      {
        operationId: operationId ?? newId(),
        deviceId: record.deviceId,
        command: valid,
        ...(baseRevisions ? { baseRevisions } : {}),
      },
      session.nowIso(),
    );
    session.afterChange();
  };
  const slot = (key: string) => ({
    read: () => control.get(key),
    write: (value: unknown) => control.set(key, value),
  });
  const accountSlot = (key: string, validate: (value: unknown) => unknown = (value) => value) => ({
    read: async () => {
      session.checkAccount(record);
      const value = await control.get(key);
      session.checkAccount(record);
      return value;
    },
    write: (value: unknown) => {
      const valid = validate(value);
      return session.gated(record, () => control.set(key, valid));
    },
  });
  const draft = (args: Record<string, unknown>, run: typeof drafts.get) =>
    session.gated(record, () => run({ account: userId, ...args }));
  const contentApi = createContentApi(
    sessionContentFetcher({
      origin: session.deps.origin,
      userId,
      isCurrent: () => session.isOpen(record),
      token: () => session.deps.auth.token(userId),
      fetch: session.deps.contentFetch,
    }),
  );
  return {
    signIn: () => session.openSignIn(),
    signInLabel: session.text('signIn'),
    reauthenticate: () => session.openBrowser(true),
    signInAgain: () => session.openSignInAgain(),
    getAuthToken: () => session.deps.auth.token(userId),
    apiOrigin: session.deps.origin,
    command,
    create: async (input) => {
      const task = await services().tasks.create(input);
      session.afterChange();
      return task;
    },
    patch: async (id, patch) => {
      const task = await services().tasks.patch(id, patch);
      session.afterChange();
      return task;
    },
    complete: (taskId, confirmedIds) => command({ type: 'task.complete', taskId, confirmedIds }),
    delete: (taskId, confirmedIds) => command({ type: 'task.delete', taskId, confirmedIds }),
    createRoutine: (routine) => command({ type: 'routine.create', id: newId(), routine }),
    patchRoutine: (id, patch) => command({ type: 'routine.patch', id, patch }),
    pauseRoutine: (id) => command({ type: 'routine.pause', id }),
    resumeRoutine: (id) => command({ type: 'routine.resume', id }),
    deleteRoutine: (id) => command({ type: 'routine.delete', id }),
    newId,
    sync: async () => {
      await session.refreshView().catch(ignore);
      await session.requestSync(true);
    },
    cancelOperation: async (operationId, reviewVersion) => {
      const { repository } = services();
      try {
        await repository.cancelOperation(operationId, reviewVersion);
      } finally {
        await session.refreshView().catch(ignore);
      }
    },
    retryOperation: async (operationId, reviewVersion) => {
      const { repository } = services();
      try {
        await repository.retryOperation(operationId, newId(), session.nowIso(), reviewVersion);
      } finally {
        await session.refreshView().catch(ignore);
      }
      await session.requestSync(true);
    },
    loadWeek: async (start) =>
      WeekPreviews.parse(
        await services().transport(
          `workspace/week?start=${encodeURIComponent(start)}`,
          undefined,
          'GET',
        ),
      ),
    savePreferences: async (value) => {
      const valid = UiPreferences.parse(value);
      await session.gated(record, () => control.set(`ui-preferences:${userId}`, valid));
      session.preferences = valid;
      await session.refreshView();
    },
    saveAppearance: async (color) => {
      const { appearance } = services();
      await appearance.save(color);
      await session.refreshView();
      appearance
        .synchronize(true)
        .then(() => session.refreshView(), ignore)
        .catch(ignore);
    },
    retryAppearance: async () => {
      const { appearance } = services();
      await appearance.synchronize(true);
      await session.refreshView();
    },
    saveTimezone: async (zone) => {
      const { timezone } = services();
      await timezone.save(zone);
      await session.refreshView();
      session.requestSync(true).catch(ignore);
    },
    content: {
      ...contentApi,
      drafts: sessionDrafts(
        (args) => draft(args, drafts.get),
        (args) => draft(args, drafts.change),
        userId,
        () => session.nowIso(),
      ),
    },
    panelLayout: slot('entity-panel-width-v1'),
    assistantPanelLayout: slot('assistant-panel-width-v1'),
    sidebarLayout: accountSlot(`sidebar-layout-v1:${userId}`),
    productTour: accountSlot(`product-tour-v1:${userId}`, (value) =>
      ProductTourState.parse(value),
    ) as WorkspaceController['productTour'],
    assistantForms: accountSlot(`assistant-forms-v1:${userId}`),
    openNativeNotification: (id) => session.openNativeNotification(record, id),
    deleteNativeNotifications: async (ids) => {
      const remaining = (await session.gated(record, () =>
        notifications.delete(userId, ids),
      )) as NativeNotification[];
      session.checkAccount(record);
      if (remaining.some((entry) => ids.includes(entry.id))) fail('NOTIFICATION_DELETE_FAILED');
      session.refreshGate.invalidate();
      if (session.loaded && session.view.workspace.kind === 'ready') {
        if (session.view.workspace.email === record.email) {
          session.loaded = { ...session.loaded, inbox: remaining };
          session.publishReady();
        }
      }
    },
    testNotifications: async () => {
      if (!(await notifications.allowed())) {
        throw new Error(session.text('testNotPermitted'));
      }
      await notifications.test(userId);
      await session.refreshView();
    },
    retryNotifications: async () => {
      const { repository } = services();
      await repository.retryFailedReminders();
      session.checkAccount(record);
      await session.deliverDueReminders();
    },
    signOut: async () => {
      await session.finishSignOut(record);
      if (session.unmounted) return;
      session.update({
        controller: session.signedOutController,
        workspace: { kind: 'signed-out' },
      });
    },
  };
}
