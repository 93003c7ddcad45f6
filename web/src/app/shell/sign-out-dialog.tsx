// Asks before signing out, because signing out removes this account's local data from the PC;
// while the service refuses the workspace, that data may be its only copy, and the dialog says so.
import { LoaderCircle, LogIn, LogOut, TriangleAlert } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ModalDialog } from '../../kit/modal-dialog';

export interface SignOutDialogProps {
  open: boolean;
  /** Changes not yet synced to the web service. */
  pending: number;
  busy: boolean;
  error?: string | null;
  onCancel: () => void;
  onConfirm: () => void;
  /** Given while the service refuses the session: signing in again sends the changes instead. */
  onSignInAgain?: () => void;
  /**
   * The service refused to sync the workspace, so this PC may hold its only copy; `contents` names
   * what it holds ("17 tasks and 4 notes"), empty when nothing.
   */
  refused?: { contents: string } | null;
}

function RefusedMessage({ contents }: { contents: string }) {
  const { t } = useLanguage();
  return (
    <p className="confirm-dialog-message sign-out-dialog-refused">
      {contents
        ? t(
            'session.signOutRefused',
            'The Talvor service refused to sync this workspace, so this PC may hold the only copy of its {items}. Signing out removes them from this PC.',
          ).replace('{items}', contents)
        : t(
            'session.signOutRefusedEmpty',
            'The Talvor service refused to sync this workspace, so this PC may hold its only copy. Signing out removes it from this PC.',
          )}
    </p>
  );
}

export function SignOutDialog({
  open,
  pending,
  busy,
  error,
  onCancel,
  onConfirm,
  onSignInAgain,
  refused = null,
}: SignOutDialogProps) {
  const { t } = useLanguage();
  const cancelButton = useRef<HTMLButtonElement>(null);

  // The safe choice takes the focus, so that Enter never discards work by accident.
  useEffect(() => {
    if (open) cancelButton.current?.focus();
  }, [open]);

  const ConfirmIcon = busy ? LoaderCircle : LogOut;
  const offerSignIn = pending > 0 && onSignInAgain !== undefined;
  return (
    <ModalDialog
      isOpen={open}
      onClose={() => {
        if (!busy) onCancel();
      }}
      // Three choices need the room to stay on one row.
      size={offerSignIn ? 'lg' : 'md'}
      className="confirm-dialog confirm-dialog-danger sign-out-dialog"
      title="Sign out of this PC?"
      icon={<TriangleAlert size={20} color="#dc2626" />}
      busy={busy}
      actions={
        <>
          <button
            ref={cancelButton}
            type="button"
            className="secondary-button"
            disabled={busy}
            onClick={onCancel}
          >
            {t('common.cancel', 'Cancel')}
          </button>
          {offerSignIn ? (
            <button
              type="button"
              className="primary-button sign-out-dialog-sign-in"
              disabled={busy}
              onClick={onSignInAgain}
            >
              <LogIn aria-hidden="true" size={16} />
              {t('session.signInAgain', 'Sign in again')}
            </button>
          ) : null}
          <button type="button" className="destructive-button" disabled={busy} onClick={onConfirm}>
            <ConfirmIcon
              aria-hidden="true"
              size={16}
              className={busy ? 'animate-spin' : undefined}
            />
            Discard local data and sign out
          </button>
        </>
      }
    >
      {refused ? (
        <RefusedMessage contents={refused.contents} />
      ) : (
        <p className="confirm-dialog-message">
          {pending > 0
            ? `${byCount(pending, '1 change has', `${pending} changes have`)} not synced. Signing out will discard this account's local tasks and pending changes.`
            : "This account's local data and credentials will be removed from this PC."}
        </p>
      )}
      {offerSignIn ? (
        <p className="confirm-dialog-message sign-out-dialog-offer">
          {t(
            'session.signInAgainOffer',
            'Sign in again to send them first. They stay on this PC until they are synced.',
          )}
        </p>
      ) : null}
      <p className="confirm-dialog-message">
        Choose Cancel to retain unsynced work. Sessions on other devices are not revoked.
      </p>
      {error ? (
        <p className="sign-out-dialog-error" role="alert">
          {error}
        </p>
      ) : null}
    </ModalDialog>
  );
}
