// The sign-in card of the signed-out window and its Google button (also shown by the email
// dialog). The root runs the sign-in; the card only reports the user's choices.
import { Mail } from 'lucide-react';
import { PLATFORM } from '../model/platform';
import './signin-card.css';

export const PRODUCT_NAME = 'Talvor';

export interface GoogleSignInButtonProps {
  busy: boolean;
  onClick: () => void;
}

export function GoogleSignInButton({ busy, onClick }: GoogleSignInButtonProps) {
  return (
    <button
      type="button"
      className="desktop-google-button"
      disabled={busy}
      aria-busy={busy}
      onClick={onClick}
    >
      <img src="/google-g.png" width={20} height={20} alt="" />
      <span>{busy ? 'Connecting...' : 'Continue with Google'}</span>
    </button>
  );
}

export interface SignInCardProps {
  busy: boolean;
  /** A browser sign-in was started and its callback has not arrived yet. */
  pending: boolean;
  error: string | null;
  onGoogle: () => void;
  /** Clears the error and opens the email dialog. */
  onEmail: () => void;
}

export function SignInCard({ busy, pending, error, onGoogle, onEmail }: SignInCardProps) {
  return (
    <section className="desktop-signin-card" aria-labelledby="desktop-signin-title">
      <div className="desktop-signin-brand">
        <span className="desktop-brand-mark" aria-hidden="true">
          {PRODUCT_NAME.charAt(0)}
        </span>
        <span>
          {`${PRODUCT_NAME} `}
          <small>{`for ${PLATFORM.name}`}</small>
        </span>
      </div>
      <h1 id="desktop-signin-title">{'Your workspace starts here'}</h1>
      <p>{'Sign in to keep your tasks, notes and documents together.'}</p>
      <div className="desktop-signin-actions">
        <GoogleSignInButton busy={busy} onClick={onGoogle} />
        <p className="desktop-signin-browser-hint">{'Opens in your default browser.'}</p>
        {pending && !error ? (
          <p className="desktop-signin-status" role="status" aria-live="polite">
            {'Finish signing in in your browser, then return to Talvor.'}
          </p>
        ) : null}
        {error ? (
          <p className="desktop-signin-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="desktop-signin-divider">
          <span>{'or'}</span>
        </div>
        <button type="button" className="desktop-email-button" disabled={busy} onClick={onEmail}>
          <Mail aria-hidden="true" size={18} />
          <span>{'Continue with email'}</span>
        </button>
      </div>
      <footer>
        <p>{'Use the same account as Talvor on the web.'}</p>
        <p>{'After your first sign-in, saved tasks are available offline.'}</p>
      </footer>
    </section>
  );
}
