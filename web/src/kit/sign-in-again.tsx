// "Sign in again" next to the texts that ask for it. The shell provides whether the service has
// refused this PC's session and how to sign in again to the open account; the button keeps the
// local workspace, so it is offered wherever the alternative would be signing out.
import { LogIn } from 'lucide-react';
import { createContext, useContext } from 'react';
import { useLanguage } from '../i18n/language';
import { userMessage } from './user-message';

export interface SignInAgain {
  /** The service refused the session; the action is offered even where no text asked for it. */
  needed: boolean;
  start: () => void;
}

export const SignInAgainContext = createContext<SignInAgain | null>(null);

export function useSignInAgain(): SignInAgain | null {
  return useContext(SignInAgainContext);
}

const SESSION_TEXT = userMessage('AUTH_REQUIRED');

/** Whether a shown failure text is the one that asks the user to sign in again. */
export function asksToSignIn(text: string | null | undefined): boolean {
  return text === SESSION_TEXT;
}

export interface SignInAgainButtonProps {
  /** Whether the text beside the button asks to sign in again; without it, whether the session
   *  was refused decides. */
  asked?: boolean;
  className?: string;
}

/** Shown where signing in again is asked for and possible; nothing otherwise. */
export function SignInAgainButton({ asked, className }: SignInAgainButtonProps) {
  const { t } = useLanguage();
  const signIn = useSignInAgain();
  if (!signIn || !(asked ?? signIn.needed)) return null;
  return (
    <button
      type="button"
      className={className ?? 'secondary-button sign-in-again-button'}
      onClick={signIn.start}
    >
      <LogIn aria-hidden="true" size={16} />
      {t('session.signInAgain', 'Sign in again')}
    </button>
  );
}
