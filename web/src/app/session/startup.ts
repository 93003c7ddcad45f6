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
    const { activations, handledLinks } = session.deps;
    const stop = await activations.listen((addresses, source) => {
      for (const address of addresses) {
        // A page loaded again is answered this address as a start address: it is not one.
        if (source === 'deep-link') handledLinks?.remember(address).catch(ignore);
        session.handleIncomingLink(address).catch(() => {
          session.notificationStatus = session.text('notificationLinkFailed');
          session.refreshView().catch(ignore);
        });
      }
    });
    if (session.unmounted) stop();
    else session.stopLinks = stop;
    const { started, taken } = activations.sources
      ? await activations.sources()
      : { started: await activations.current(), taken: [] };
    for (const address of started) {
      // Acted on by this window's page before it was loaded again: once is enough.
      if (handledLinks && (await handledLinks.seen(address).catch(() => false))) continue;
      await handledLinks?.remember(address).catch(ignore);
      await session.handleIncomingLink(address);
    }
    for (const address of taken) await session.handleIncomingLink(address);
  } catch {
    session.update({
      workspace: { kind: 'error', canRetry: true, message: session.text('startupFailed') },
    });
  }
  if (session.unmounted) session.stopLinks?.();
}
