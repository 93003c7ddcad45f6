// Signing in: the sign-in dialog's state, password and browser sign-in, and accepting a verified
// sign-in, which opens the account's workspace or, for the open account, restores the connection.
import { errorCode, LocalRepository, type SignedInUser } from '../../store';
import { fail, type AccountRecord } from './profile';
import { browserErrorText, passwordErrorText } from './texts';
import type { WorkspaceSession } from './workspace-session';

const ignore = () => undefined;

export function openSignIn(session: WorkspaceSession): void {
  session.patchSignIn({ error: '', dialogOpen: true, again: false, offerSignOut: false });
}

/**
 * Opens the sign-in for the open account after the service refused its session. Nothing local
 * is touched: a sign-in to the same account only restores the connection (`acceptAccount`).
 */
export function openSignInAgain(session: WorkspaceSession): void {
  if (!session.services) {
    session.openSignIn();
    return;
  }
  session.patchSignIn({ error: '', dialogOpen: true, again: true, offerSignOut: false });
}

/** From a sign-in that named another account: the ordinary sign-out, with its warning. */
export function signOutInstead(session: WorkspaceSession): void {
  session.closeSignIn();
  session.update({
    shellCommand: { name: 'sign-out', serial: (session.view.shellCommand?.serial ?? 0) + 1 },
  });
}

/** Whether a failed sign-in named another account while this one stays open. */
export function namesOtherAccount(session: WorkspaceSession, error: unknown): boolean {
  return errorCode(error) === 'ACCOUNT_MISMATCH' && session.services !== null;
}

export function closeSignIn(session: WorkspaceSession): void {
  const pending = session.view.signIn.browserPending;
  session.patchSignIn({ dialogOpen: false, browserPending: false });
  if (pending) session.deps.auth.cancelBrowser().catch(ignore);
}

export async function submitPassword(
  session: WorkspaceSession,
  email: string,
  password: string,
): Promise<boolean> {
  session.patchSignIn({ busy: true, error: '' });
  try {
    if (!session.passwordReady) fail('AUTH_UNAVAILABLE');
    const user = await session.deps.auth.password(
      email,
      password,
      session.services?.account.userId ?? null,
    );
    await session.acceptAccount(user);
    session.patchSignIn({ dialogOpen: false });
    session.update({ signOutNotice: '' });
    return true;
  } catch (error) {
    session.patchSignIn({
      error: passwordErrorText(error, session.text),
      offerSignOut: namesOtherAccount(session, error),
    });
    return false;
  } finally {
    session.patchSignIn({ busy: false });
  }
}

export async function browserSignIn(session: WorkspaceSession): Promise<void> {
  session.patchSignIn({ error: '', busy: true, offerSignOut: false });
  try {
    await session.openBrowser(false);
    session.patchSignIn({ browserPending: true });
  } catch (error) {
    session.patchSignIn({ error: browserErrorText(error, session.text) });
  } finally {
    session.patchSignIn({ busy: false });
  }
}

export async function openBrowser(
  session: WorkspaceSession,
  reauthenticate: boolean,
): Promise<void> {
  try {
    const address = new URL(await session.deps.auth.browser(session.deps.origin));
    if (reauthenticate) address.searchParams.set('reauthenticate', '1');
    await session.deps.openUrl(address.toString());
  } catch (error) {
    await session.deps.auth.cancelBrowser().catch(ignore);
    throw error;
  }
}

export async function acceptAccount(session: WorkspaceSession, user: SignedInUser): Promise<void> {
  if (session.unmounted || session.signingOut) fail('AUTH_CANCELLED');
  const open = session.services;
  if (open && open.account.userId !== user.userId) fail('ACCOUNT_MISMATCH');
  if (open) {
    // Signing in again to the open account only restores the connection.
    open.schedule.reachable();
    await open.schedule.request(true);
    return;
  }
  const stored = await session.deps.control.get('device-id');
  const deviceId = typeof stored === 'string' && stored !== '' ? stored : session.deps.newId();
  await session.deps.control.set('device-id', deviceId);
  const record: AccountRecord = {
    userId: user.userId,
    email: user.email,
    deviceId,
    initializedAt: session.nowIso(),
  };
  await new LocalRepository(session.deps.documentPort(user.userId), user.userId, deviceId).read();
  await session.deps.control.set('account', record);
  await session.openWorkspace(record);
}
