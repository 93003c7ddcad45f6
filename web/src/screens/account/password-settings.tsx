// The sign-in security card: whether the account has a password, and setting or changing it
// through the web service, with the Google verification the service may ask for first.
import { Eye, EyeOff, KeyRound, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import { PasswordChange } from '../../model';
import type { DesktopFetch } from '../../store/desktop-fetch';
import { desktopFetch } from '../../store/session-services';
import type { WorkspaceController } from '../../store/workspace-contract';
import {
  PasswordError,
  changePassword,
  errorCodeOf,
  loadPasswordStatus,
  passwordErrorText,
  type PasswordBody,
  type PasswordPorts,
  type PasswordStatus,
} from './password-requests';
import { SignInAgainButton } from '../../kit/sign-in-again';

export interface PasswordSettingsProps {
  email: string;
  controller: WorkspaceController;
  /** The web service fetcher; the desktop one unless a test gives another. */
  fetcher?: DesktopFetch;
}

type Fields = { currentPassword: string; password: string; confirmation: string };
const EMPTY_FIELDS: Fields = { currentPassword: '', password: '', confirmation: '' };
const RULES_CODE = 'VALIDATION_FAILED';
const MISMATCH = 'MISMATCH';

export function PasswordSettings({
  email,
  controller,
  fetcher = desktopFetch,
}: PasswordSettingsProps) {
  const { t } = useLanguage();
  const headingId = useId();
  const rulesId = useId();
  const [status, setStatus] = useState<PasswordStatus | null>(null);
  const [loading, setLoading] = useState(true);
  const [open, setOpen] = useState(() => window.location.hash === '#password');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const [fields, setFields] = useState<Fields>(EMPTY_FIELDS);
  const [shown, setShown] = useState(false);

  // Answers that arrive after the card went away are dropped.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const ports = useRef<PasswordPorts>({ fetch: fetcher });
  useEffect(() => {
    const token = controller.getAuthToken?.bind(controller);
    ports.current = { fetch: fetcher, token };
  });

  const fetchStatus = useCallback(async () => {
    try {
      const next = await loadPasswordStatus(ports.current);
      if (mounted.current) setStatus(next);
    } catch (failure) {
      if (mounted.current) setError(errorCodeOf(failure));
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);
  const load = () => {
    setLoading(true);
    setError(null);
    void fetchStatus();
  };

  useEffect(() => {
    void fetchStatus();
  }, [fetchStatus]);

  const clearForm = () => {
    setFields(EMPTY_FIELDS);
    setShown(false);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving || !status) return;
    setError(null);
    setSaved(false);
    if (fields.password !== fields.confirmation) {
      setError(MISMATCH);
      return;
    }
    const body: PasswordBody = { password: fields.password, confirmation: fields.confirmation };
    if (status.hasPassword) body.currentPassword = fields.currentPassword;
    if (!PasswordChange.safeParse(body).success) {
      setError(RULES_CODE);
      return;
    }
    setSaving(true);
    try {
      await changePassword(ports.current, body);
      if (!mounted.current) return;
      clearForm();
      setOpen(false);
      setStatus({ hasPassword: true, canSetPassword: true, verificationRequired: false });
      setSaved(true);
    } catch (failure) {
      if (!mounted.current) return;
      if (
        failure instanceof PasswordError &&
        failure.status === 403 &&
        failure.code === 'REAUTHENTICATION_REQUIRED'
      ) {
        setStatus((current) => current && { ...current, verificationRequired: true });
      }
      setError(errorCodeOf(failure));
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  const verify = async () => {
    setError(null);
    try {
      await controller.reauthenticate!();
    } catch {
      if (mounted.current) setError('UNAVAILABLE');
    }
  };

  const cancel = () => {
    clearForm();
    setOpen(false);
    setError(null);
  };

  const errorText = (() => {
    if (error === null) return null;
    if (error === MISMATCH) return t('account.passwordMismatch', 'The new passwords do not match.');
    const [key, text] = passwordErrorText(error);
    return t(key, text);
  })();
  const [rulesKey, rulesText] = passwordErrorText(RULES_CODE);
  const summary = loading
    ? t('common.loading', 'Loading...')
    : status?.hasPassword
      ? t('account.passwordEnabled', 'Email and password enabled')
      : status
        ? t('account.passwordNotSet', 'No password set')
        : t('account.passwordNotLoaded', 'Password settings unavailable');
  const inputType = shown ? 'text' : 'password';
  const setField = (name: keyof Fields) => (value: string) =>
    setFields((current) => ({ ...current, [name]: value }));

  return (
    <section
      id="password"
      className="account-card password-settings"
      data-tour="account-security"
      aria-labelledby={headingId}
    >
      <div className="account-card-heading">
        <span className="account-card-icon" aria-hidden="true">
          <KeyRound size={18} />
        </span>
        <div>
          <h2 id={headingId}>{t('account.signInSecurity', 'Sign-in security')}</h2>
          <p>
            {t(
              'account.passwordDescription',
              'Use a password to sign in with your email. Google sign-in remains available.',
            )}
          </p>
        </div>
      </div>
      <div className="account-password-summary">
        <span className="account-password-state">{summary}</span>
        {status && !open && (
          <button
            type="button"
            className="secondary-button"
            onClick={() => {
              setOpen(true);
              setSaved(false);
            }}
          >
            {status.hasPassword
              ? t('account.changePassword', 'Change password')
              : t('account.setPassword', 'Set password')}
          </button>
        )}
        {!status && !loading && (
          <button type="button" className="secondary-button" onClick={load}>
            <RefreshCw size={14} aria-hidden="true" />
            {t('common.retry', 'Retry')}
          </button>
        )}
      </div>
      {open && status?.verificationRequired && (
        <div className="account-password-verify">
          <p>{t(...passwordErrorText('REAUTHENTICATION_REQUIRED'))}</p>
          <div className="account-password-actions">
            {controller.reauthenticate && status.canSetPassword && (
              <button
                type="button"
                className="primary-button"
                disabled={saving}
                onClick={() => void verify()}
              >
                {t('account.verifyGoogle', 'Verify with Google')}
              </button>
            )}
            <button
              type="button"
              className="secondary-button"
              disabled={loading || saving}
              onClick={load}
            >
              {t('account.refreshVerification', 'Refresh verification')}
            </button>
          </div>
        </div>
      )}
      {open && status && !status.verificationRequired && (
        <form className="account-password-form" onSubmit={(event) => void submit(event)}>
          {/* Lets password managers file the new password under this account. */}
          <input
            type="text"
            name="username"
            autoComplete="username"
            value={email}
            readOnly
            hidden
          />
          <fieldset disabled={saving}>
            {status.hasPassword && (
              <PasswordField
                label={t('account.currentPassword', 'Current password')}
                name="currentPassword"
                autoComplete="current-password"
                maxLength={256}
                type={inputType}
                value={fields.currentPassword}
                onChange={setField('currentPassword')}
              />
            )}
            <PasswordField
              label={t('account.newPassword', 'New password')}
              name="password"
              autoComplete="new-password"
              maxLength={128}
              type={inputType}
              value={fields.password}
              onChange={setField('password')}
              describedBy={rulesId}
            />
            <PasswordField
              label={t('account.confirmPassword', 'Confirm new password')}
              name="confirmation"
              autoComplete="new-password"
              maxLength={128}
              type={inputType}
              value={fields.confirmation}
              onChange={setField('confirmation')}
            />
            <p id={rulesId} className="account-password-rules">
              {t(rulesKey, rulesText)}
            </p>
            <div className="account-password-actions">
              <button
                type="button"
                className="secondary-button"
                aria-pressed={shown}
                // Shown or hidden, a password keeps the keys typed into it just before.
                {...{ [AFTER_TYPING]: '' }}
                onClick={() => setShown((value) => !value)}
              >
                {shown ? (
                  <EyeOff size={14} aria-hidden="true" />
                ) : (
                  <Eye size={14} aria-hidden="true" />
                )}
                {shown
                  ? t('account.hidePasswords', 'Hide passwords')
                  : t('account.showPasswords', 'Show passwords')}
              </button>
              <span className="account-password-spacer" />
              <button type="button" className="secondary-button" onClick={cancel}>
                {t('common.cancel', 'Cancel')}
              </button>
              <button type="submit" className="primary-button">
                {saving
                  ? t('common.saving', 'Saving...')
                  : t('account.savePassword', 'Save password')}
              </button>
            </div>
          </fieldset>
        </form>
      )}
      {errorText && (
        <p role="alert" className="form-error">
          {errorText}
        </p>
      )}
      <SignInAgainButton asked={error === 'AUTH_REQUIRED'} />
      {saved && (
        <output className="account-password-success">
          {t(
            'account.passwordSaved',
            'Password saved. You can now sign in with your email and password.',
          )}
        </output>
      )}
    </section>
  );
}

interface PasswordFieldProps {
  label: string;
  name: keyof Fields;
  autoComplete: string;
  maxLength: number;
  type: string;
  value: string;
  onChange(value: string): void;
  describedBy?: string;
}

function PasswordField({ label, describedBy, onChange, ...input }: PasswordFieldProps) {
  const id = useId();
  return (
    <div className="account-field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        required
        aria-describedby={describedBy}
        onChange={(event) => onChange(event.target.value)}
        {...input}
      />
    </div>
  );
}
