// Signing out from the shell: the confirmation and its state, with signing in again offered first
// wherever the service refused the session, since that keeps what has not synced, and the warning
// that this PC may hold the only copy wherever the service refused the workspace.
import { useCallback, useMemo, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import type { SignInAgain } from '../../kit/sign-in-again';
import { userMessage } from '../../kit/user-message';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { SignOutDialog } from './sign-out-dialog';
import { workspaceContents } from './workspace-contents';

export function useShellSignOut(workspace: ReadyWorkspace, controller: WorkspaceController) {
  const { t, locale } = useLanguage();
  const [signOut, setSignOut] = useState({ open: false, busy: false, error: '' });
  const openSignOut = useCallback(() => {
    setSignOut((current) => (current.busy ? current : { open: true, busy: false, error: '' }));
  }, []);
  // Signing in again keeps everything on this PC, so wherever the session was refused it is
  // offered before signing out, which would discard what has not synced.
  const signInAgainStart = controller.signInAgain;
  const signInNeeded = workspace.signInRequired === true;
  const signInAgain = useMemo<SignInAgain | null>(
    () => (signInAgainStart ? { needed: signInNeeded, start: signInAgainStart } : null),
    [signInAgainStart, signInNeeded],
  );
  const signInFromSignOut = signInAgain?.needed
    ? () => {
        setSignOut({ open: false, busy: false, error: '' });
        signInAgain.start();
      }
    : undefined;
  const confirmSignOut = async () => {
    if (!controller.signOut || signOut.busy) return;
    setSignOut({ open: true, busy: true, error: '' });
    try {
      await controller.signOut();
      setSignOut({ open: false, busy: false, error: '' });
    } catch (error) {
      setSignOut({ open: true, busy: false, error: userMessage(error) });
    }
  };

  const dialog = (
    <SignOutDialog
      open={signOut.open}
      pending={workspace.pending}
      busy={signOut.busy}
      error={signOut.error}
      onCancel={() => setSignOut({ open: false, busy: false, error: '' })}
      onConfirm={() => void confirmSignOut()}
      onSignInAgain={signInFromSignOut}
      refused={
        signOut.open && workspace.syncRefused === true
          ? { contents: workspaceContents(workspace, t, locale) }
          : null
      }
    />
  );
  return { openSignOut, signInAgain, dialog };
}
