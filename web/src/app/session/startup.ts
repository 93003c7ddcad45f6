// The start-up of a mounted root, one after another across mounts: a pending sign-out finished,
// the stored account opened or the sign-in offered, then the links that started or reach the page.
import { isAccountRecord } from './profile';
import type { WorkspaceSession } from './workspace-session';

// Start-ups of every mounted root run one after another, whether the previous one failed or not.
let startupChain: Promise<void> = Promise.resolve();

const ignore = () => undefined;

/** Appends this mount's start-up to the chain shared by every mount. */
export function queueStartup(session: WorkspaceSession): void {
  const run = startupChain.then(() => session.startSession());
  startupChain = run.catch(ignore);
}

export async function startSession(session: WorkspaceSession): Promise<void> {
  if (session.unmounted) return;
  session.passwordReady = true;
  await session.applyStartupOptIn();
  try {
    const pending = await session.deps.control.get('logout-pending');
    if (isAccountRecord(pending)) await session.finishSignOut(pending);
    const stored = await session.deps.control.get('account');
    if (session.unmounted) return;
    if (isAccountRecord(stored)) {
      await session.openWorkspace(stored);
    } else {
      session.deps.notifications.refreshBadge(null).catch(ignore);
      session.update({
        controller: session.signedOutController,
        workspace: { kind: 'signed-out' },
      });
    }
    const stop = await session.deps.activations.listen((addresses) => {
      for (const address of addresses) {
        session.handleIncomingLink(address).catch(() => {
          session.notificationStatus = session.text('notificationLinkFailed');
          session.refreshView().catch(ignore);
        });
      }
    });
    if (session.unmounted) stop();
    else session.stopLinks = stop;
    for (const address of await session.deps.activations.current()) {
      await session.handleIncomingLink(address);
    }
  } catch {
    session.update({
      workspace: { kind: 'error', canRetry: true, message: session.text('startupFailed') },
    });
  }
  if (session.unmounted) session.stopLinks?.();
}
