// Signing out on this PC: the account's document, drafts, inbox and credentials erased in order,
// with a record of the sign-out kept until it has finished so that the next start can finish it.
import { forgetAccountDrafts, LocalRepository } from '../../store';
import { isAccountRecord, type AccountRecord } from './profile';
import type { WorkspaceSession } from './workspace-session';

export async function finishSignOut(
  session: WorkspaceSession,
  record: AccountRecord,
): Promise<void> {
  const { control, auth, notifications } = session.deps;
  session.signingOut = true;
  session.lastModule?.dispose();
  session.lastModule = null;
  session.update({ moduleNotice: '', currentModule: 'tasks' });
  auth.cancel();
  await control.set('logout-pending', record);
  await session.gate.drain();
  const open = session.services?.account.userId === record.userId ? session.services : null;
  const repository =
    open?.repository ??
    new LocalRepository(session.deps.documentPort(record.userId), record.userId, record.deviceId);
  repository.close();
  await repository.erase();
  forgetAccountDrafts(record.userId);
  // The desktop side accepts inbox commands only while the account record is still stored. A
  // sign-out taken up again at start after that record went (the program ended in its last
  // steps) had cleared the inbox before; asking again would be refused at every start, and no
  // one could sign in on this PC any more.
  const stored = await control.get('account');
  if (isAccountRecord(stored) && stored.userId === record.userId) {
    await notifications.clear(record.userId);
  }
  session.nativeNotificationRequest = undefined;
  const confirmed = await auth.clear(record.userId);
  await session.deps.wipeVault();
  session.update({ signOutNotice: confirmed ? '' : session.text('revocationUnconfirmed') });
  await control.set('account', null);
  await control.set(`profile:${record.userId}`, null);
  session.profile = {};
  session.profileNextAt = 0;
  await control.set('logout-pending', null);
  session.services = null;
  session.loaded = null;
  session.signingOut = false;
}
