// The profile fetched from the service at most every five minutes while online, stored with the
// account and shown in the view.
import { checkProfile } from './profile';
import type { WorkspaceSession } from './workspace-session';

export async function refreshProfile(session: WorkspaceSession): Promise<void> {
  const open = session.services;
  if (!open || session.unmounted || session.signingOut || !session.deps.isOnline()) return;
  if (session.profileRunning || session.deps.now() < session.profileNextAt) return;
  const record = open.account;
  session.profileNextAt = session.deps.now() + 300_000;
  session.profileRunning = true;
  try {
    const response = await session.deps.fetch('/api/auth/me', {
      signal: AbortSignal.timeout(10_000),
    });
    if (!response.ok) return;
    const profile = checkProfile(await response.json(), record.userId);
    session.checkAccount(record);
    await session.gated(record, () =>
      session.deps.control.set(`profile:${record.userId}`, {
        user: { id: record.userId, ...profile },
      }),
    );
    session.checkAccount(record);
    session.profile = profile;
    await session.refreshView();
  } catch {
    // A profile that cannot be fetched waits for the next allowed time.
  } finally {
    session.profileRunning = false;
  }
}
