// The session's own texts. They live in the dictionaries; the session looks them up through the
// `text` function of its dependencies, which follows the page's language (English by default).
import { lookupText } from '../../i18n/dictionary';
import { en } from '../../i18n/en';
import { errorCode } from '../../store';

/** Looks up a text of the `session` namespace. */
export type SessionText = (key: string) => string;

export const englishText: SessionText = (key) => lookupText(en, en, `session.${key}`);

export const SIGN_IN_LABEL = englishText('signIn');
export const STARTUP_FAILED = englishText('startupFailed');
export const STARTUP_TIMED_OUT = englishText('startupTimedOut');
export const STARTUP_TIMEOUT_MS = 15_000;
export const STARTUP_READ_FAILED = englishText('startupReadFailed');
export const STARTUP_SAVE_FAILED = englishText('startupSaveFailed');
export const REVOCATION_UNCONFIRMED = englishText('revocationUnconfirmed');
export const CALLBACK_FAILED = englishText('callbackFailed');
export const MODULE_RESTORE_FAILED = englishText('moduleRestoreFailed');
export const MODULE_SAVE_FAILED = englishText('moduleSaveFailed');
export const NOTIFICATION_LINK_FAILED = englishText('notificationLinkFailed');
export const NOTIFICATIONS_INITIAL = englishText('notificationsInitial');
export const NOTIFICATIONS_ALLOWED = englishText('notificationsAllowed');
export const NOTIFICATIONS_BLOCKED = englishText('notificationsBlocked');
export const NOTIFICATIONS_SUBMITTED = englishText('notificationsSubmitted');
export const NOTIFICATIONS_FAILED = englishText('notificationsFailed');
export const NOTIFICATIONS_UNAVAILABLE = englishText('notificationsUnavailable');
export const TEST_SENT = englishText('testSent');
export const TEST_FAILED = englishText('testFailed');
export const SETTINGS_FALLBACK = englishText('settingsFallback');

const PASSWORD_ERRORS: Readonly<Record<string, string>> = {
  INVALID_CREDENTIALS: 'invalidCredentials',
  ACCOUNT_MISMATCH: 'accountMismatch',
  APPROVAL_REQUIRED: 'approvalRequired',
  PASSWORD_NOT_SET: 'passwordNotSet',
  ACCOUNT_SUSPENDED: 'accountSuspended',
  // The service accepted the sign-in but the desktop's keyring could not keep it (locked, its
  // prompt cancelled, or none set up): the connection is not at fault.
  VAULT_UNAVAILABLE: 'keyringUnavailable',
};

export function passwordErrorText(error: unknown, text: SessionText = englishText): string {
  const code = errorCode(error);
  return text(
    code !== null && Object.hasOwn(PASSWORD_ERRORS, code) ? PASSWORD_ERRORS[code] : 'signInFailed',
  );
}

export function browserErrorText(error: unknown, text: SessionText = englishText): string {
  const code = errorCode(error);
  if (code === 'VAULT_UNAVAILABLE') return text('keyringUnavailable');
  return text(code === 'SERVER_UPGRADE_REQUIRED' ? 'googleUpgradeRequired' : 'googleFailed');
}

/** The text for a browser sign-in that came back but could not be finished. */
export function callbackErrorText(error: unknown, text: SessionText = englishText): string {
  return text(errorCode(error) === 'VAULT_UNAVAILABLE' ? 'keyringUnavailable' : 'callbackFailed');
}
