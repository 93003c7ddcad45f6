// The root's email sign-in dialog, which also holds the Google button. Opened from a "Sign in
// again" action it signs in to the open account only: its workspace stays as it is, and a
// sign-in that names another account leads to the ordinary sign-out instead of a switch.
import { LogIn, LogOut } from 'lucide-react';
import type { FormEvent } from 'react';
import { useLanguage } from '../i18n/language';
import { ModalDialog } from '../kit/modal-dialog';
import { GoogleSignInButton } from './signin-card';
import type { SessionView, WorkspaceSession } from './session';

export interface EmailSignInDialogProps {
  session: WorkspaceSession;
  view: SessionView;
}

// The dialog opens on the field to type in first (the password when the address is already
// filled in), not on its close button: the platform's dialog gives the focus to the element that
// carries the autofocus attribute, which React's own autoFocus does not write.
const takesFocusOnOpen = (input: HTMLInputElement | null) => input?.setAttribute('autofocus', '');

export function EmailSignInDialog({ session, view }: EmailSignInDialogProps) {
  const { t } = useLanguage();
  const { busy, error, dialogOpen, again, offerSignOut } = view.signIn;
  const openEmail = view.workspace.kind === 'ready' ? view.workspace.email : null;
  const signingInAgain = again && openEmail !== null;
  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = event.currentTarget;
    const data = new FormData(form);
    const signedIn = await session.submitPassword(
      String(data.get('email') ?? ''),
      String(data.get('password') ?? ''),
    );
    if (signedIn) form.reset();
  };
  return (
    <ModalDialog
      isOpen={dialogOpen}
      onClose={() => session.closeSignIn()}
      title={signingInAgain ? t('session.signInAgain', 'Sign in again') : 'Sign in to Talvor'}
      description={
        signingInAgain
          ? t(
              'session.signInAgainIntro',
              'Sign in as {email} to sync. Your tasks, drafts and changes waiting to sync stay on this PC.',
            ).replace('{email}', openEmail)
          : 'Sign in online once. Your saved tasks remain available offline.'
      }
      icon={<LogIn size={20} />}
      busy={busy}
      className="desktop-login-dialog"
    >
      {/* Keyed by the mode, so the account's address is filled in each time it opens to sign in
          again. */}
      <form
        key={signingInAgain ? `again:${openEmail}` : 'first'}
        className="desktop-login"
        onSubmit={(event) => void submit(event)}
      >
        <label>
          Email
          <input
            name="email"
            type="email"
            autoComplete="username"
            required
            maxLength={254}
            defaultValue={signingInAgain ? openEmail : undefined}
            ref={signingInAgain ? undefined : takesFocusOnOpen}
          />
        </label>
        <label>
          Password
          <input
            name="password"
            type="password"
            autoComplete="current-password"
            required
            maxLength={128}
            ref={signingInAgain ? takesFocusOnOpen : undefined}
          />
        </label>
        {error ? (
          <p className="desktop-signin-error" role="alert">
            {error}
          </p>
        ) : null}
        {offerSignOut ? (
          <button
            type="button"
            className="secondary-button desktop-signin-switch"
            disabled={busy}
            onClick={() => session.signOutInstead()}
          >
            <LogOut aria-hidden="true" size={16} />
            {t('session.signOutToSwitch', 'Sign out to switch accounts')}
          </button>
        ) : null}
        <button type="submit" className="primary-button" disabled={busy}>
          {busy ? 'Signing in...' : 'Sign in'}
        </button>
        <GoogleSignInButton busy={busy} onClick={() => void session.browserSignIn()} />
      </form>
    </ModalDialog>
  );
}
