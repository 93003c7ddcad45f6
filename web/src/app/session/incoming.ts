// What reaches the session from outside the page: notification links and sign-in callbacks (from
// deep links, toasts and the browser), and the commands of the desktop menu.
import type { NativeNotification } from '../../store/workspace-contract';
import { parseNotificationLink } from './links';
import { namesOtherAccount } from './sign-in';
import { callbackErrorText } from './texts';
import type { WorkspaceSession } from './workspace-session';

const ignore = () => undefined;

export async function handleIncomingLink(
  session: WorkspaceSession,
  address: string,
): Promise<void> {
  const notification = parseNotificationLink(address);
  if (notification) {
    const open = session.services;
    if (!open || session.unmounted || session.signingOut) return;
    if (notification.id === null) {
      session.navigate('tasks');
      return;
    }
    const entries = (await session.deps.notifications.list(
      open.account.userId,
    )) as NativeNotification[];
    if (session.services !== open) return;
    const wanted = notification.id.toLowerCase();
    const entry = entries.find((candidate) => candidate.id.toLowerCase() === wanted);
    if (!entry) return;
    session.requestCounter += 1;
    session.nativeNotificationRequest = { id: entry.id, serial: session.requestCounter };
    session.update({ settingsOpen: false });
    await session.refreshView();
    return;
  }
  // A callback may arrive both as an event and as a start address; it is used once.
  if (session.handledCallbacks.has(address)) return;
  session.handledCallbacks.add(address);
  try {
    const user = await session.deps.auth.callback(
      address,
      session.services?.account.userId ?? null,
    );
    await session.acceptAccount(user);
    session.patchSignIn({ dialogOpen: false, browserPending: false, error: '' });
  } catch (error) {
    const otherAccount = namesOtherAccount(session, error);
    session.patchSignIn({
      error: otherAccount
        ? session.text('accountMismatch')
        : callbackErrorText(error, session.text),
      offerSignOut: otherAccount,
      browserPending: false,
      dialogOpen: true,
    });
  }
}

export function handleDesktopCommand(session: WorkspaceSession, payload: unknown): void {
  if (typeof payload !== 'string') return;
  switch (payload) {
    case 'settings':
    case 'status':
      session.setDialog('settingsOpen', true);
      return;
    case 'about':
      session.setDialog('aboutOpen', true);
      return;
    case 'updates':
      session.setDialog('updatesOpen', true);
      return;
    case 'sync':
      session.view.controller?.sync?.().catch(ignore);
      return;
    default:
      session.update({
        shellCommand: { name: payload, serial: (session.view.shellCommand?.serial ?? 0) + 1 },
      });
  }
}
