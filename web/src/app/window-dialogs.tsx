// The dialogs that belong to the window rather than to a screen: About, updates and the device
// settings (sync, automatic updates, start with the platform, notifications).
import { Bell, CircleCheck, Cloud, Info, MonitorCog, Power, RefreshCw } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { BrandMark } from './brand-mark';
import { BUSY_PHASES, updateHeadline, type UpdateStatus } from './desktop-updates';
import { Switch } from '../kit/kit-pieces';
import { ModalDialog } from '../kit/modal-dialog';
import { SERVICE_DOMAIN } from './service-origin';
import { PLATFORM } from '../model/platform';
import { useLanguage } from '../i18n/language';
import { userMessage } from '../kit/user-message';

const MEGABYTE = 1_048_576;
const megabytes = (bytes: number) => (bytes / MEGABYTE).toFixed(1);

export interface AboutDialogProps {
  open: boolean;
  version: string;
  onClose: () => void;
  onWebsite: () => void;
  onUpdates: () => void;
}

export function AboutDialog({ open, version, onClose, onWebsite, onUpdates }: AboutDialogProps) {
  return (
    <ModalDialog
      isOpen={open}
      onClose={onClose}
      title="About Talvor"
      description="Your personal workspace"
      icon={<Info size={20} />}
      className="desktop-about-dialog"
      actions={
        <>
          <button type="button" className="secondary-button" onClick={onClose}>
            Done
          </button>
          <button type="button" className="primary-button" onClick={onUpdates}>
            Check for updates
          </button>
        </>
      }
    >
      <div className="desktop-product-line">
        <BrandMark size={48} />
        <div>
          <strong>Talvor</strong>
          <p>{`Version ${version} · ${PLATFORM.name}`}</p>
        </div>
      </div>
      <p>
        Keep your tasks, notes, documents and reminders together. Work offline and sync with your
        Talvor account when you&apos;re connected.
      </p>
      <button type="button" className="desktop-about-website" onClick={onWebsite}>
        {SERVICE_DOMAIN}
      </button>
    </ModalDialog>
  );
}

export interface AutomaticUpdatesSwitchProps {
  automatic: boolean;
  pending: boolean;
  onAutomatic: (enabled: boolean) => void;
}

export function AutomaticUpdatesSwitch({
  automatic,
  pending,
  onAutomatic,
}: AutomaticUpdatesSwitchProps) {
  return (
    <div className="desktop-setting-row automatic-updates-switch">
      <RefreshCw aria-hidden="true" size={18} />
      <div className="desktop-setting-text">
        <label htmlFor="desktop-automatic-updates">Automatic updates</label>
        <p>
          {automatic
            ? "Download updates in the background. Restart when you're ready."
            : 'Check in the background. You choose when to download and install.'}
        </p>
      </div>
      <Switch
        id="desktop-automatic-updates"
        checked={automatic}
        pending={pending}
        onChange={(event) => onAutomatic(event.target.checked)}
      />
    </div>
  );
}

export interface UpdateDialogProps {
  open: boolean;
  version: string;
  snapshot: UpdateStatus;
  error: string;
  preferencePending: boolean;
  onAutomatic: (enabled: boolean) => void;
  onClose: () => void;
  onCheck: () => void;
  onDownload: () => void;
  onRestart: () => void;
}

function DownloadProgress({ snapshot }: { snapshot: UpdateStatus }) {
  const { downloaded, total } = snapshot;
  return (
    <>
      {total === null ? (
        <progress aria-label="Update download" />
      ) : (
        <progress aria-label="Update download" value={Math.min(downloaded, total)} max={total} />
      )}
      <p className="desktop-update-progress">
        {`${megabytes(downloaded)} MB${total === null ? '' : ` of ${megabytes(total)} MB`}`}
      </p>
    </>
  );
}

export function UpdateDialog({
  open,
  version,
  snapshot,
  error,
  preferencePending,
  onAutomatic,
  onClose,
  onCheck,
  onDownload,
  onRestart,
}: UpdateDialogProps) {
  const { phase } = snapshot;
  const showNotes =
    snapshot.notes !== null &&
    snapshot.notes !== '' &&
    (phase === 'available' || phase === 'downloading' || phase === 'ready');
  let primary: ReactNode;
  if (phase === 'ready') {
    primary = (
      <button type="button" className="primary-button" onClick={onRestart}>
        Restart to update
      </button>
    );
  } else if (phase === 'available') {
    primary = (
      <button type="button" className="primary-button" onClick={onDownload}>
        Download update
      </button>
    );
  } else {
    primary = (
      <button
        type="button"
        className="primary-button"
        disabled={BUSY_PHASES.includes(phase) || phase === 'development'}
        onClick={onCheck}
      >
        Check for updates
      </button>
    );
  }
  return (
    <ModalDialog
      isOpen={open}
      onClose={onClose}
      title="Talvor updates"
      description={`Talvor for ${PLATFORM.name}`}
      icon={<RefreshCw size={20} />}
      className="desktop-update-dialog"
      actions={
        <>
          <button type="button" className="secondary-button" onClick={onClose}>
            Done
          </button>
          {primary}
        </>
      }
    >
      <div className="desktop-product-line">
        <BrandMark size={42} />
        <div>
          <strong>Talvor</strong>
          <p>{`Version ${version}`}</p>
        </div>
        <span className="desktop-channel-badge">
          {snapshot.automatic ? 'Automatic updates' : 'Manual updates'}
        </span>
      </div>
      <AutomaticUpdatesSwitch
        automatic={snapshot.automatic}
        pending={preferencePending || phase === 'installing'}
        onAutomatic={onAutomatic}
      />
      <section className="desktop-update-status" aria-live="polite" aria-atomic="true">
        <h3>
          {phase === 'current' ? <CircleCheck aria-hidden="true" size={18} /> : null}
          {updateHeadline(snapshot)}
        </h3>
        {phase === 'downloading' ? <DownloadProgress snapshot={snapshot} /> : null}
        {showNotes ? <p className="desktop-release-notes">{snapshot.notes}</p> : null}
        {phase === 'current' ? <p>Talvor checks in the background each time it starts.</p> : null}
        {phase === 'ready' ? (
          <p>The download has been verified. Restart when you&apos;re ready to install it.</p>
        ) : null}
      </section>
      {error ? (
        <p className="desktop-dialog-error" role="alert">
          {error}
        </p>
      ) : null}
      <p className="desktop-update-footnote">
        Updates never restart Talvor automatically. You can save or discard any open changes before
        installation.
      </p>
    </ModalDialog>
  );
}

export interface SyncSection {
  status?: string;
  pending: number;
  offline: boolean;
  remoteReady: boolean;
  failures: number;
  onSync?: () => Promise<unknown>;
  onSignIn?: () => void;
}

export interface UpdatesSection {
  automatic: boolean;
  pending: boolean;
  error: string;
  onAutomatic: (enabled: boolean) => void;
  onOpen: () => void;
}

export interface WindowsSettingsDialogProps {
  open: boolean;
  onClose: () => void;
  sync?: SyncSection;
  updates?: UpdatesSection;
  startup: boolean;
  startupPending: boolean;
  startupError: string;
  notice: string;
  canTest: boolean;
  onStartup: (enabled: boolean) => void;
  onTest: () => Promise<unknown>;
  onNotifications: () => void;
  notificationStatus?: string;
  /** false where a click on a notification cannot bring Talvor back. */
  notificationClicks?: boolean | null;
  deliveryIssues?: number;
  /** Releases failed deliveries and delivers again; the control shows only when given. */
  onRetryNotifications?: () => Promise<unknown>;
}

const SYNC_WAITING = 'Waiting to sync.';
const SYNC_RUNNING = 'Syncing...';

function SyncSettings({
  sync,
  open,
  onClose,
}: {
  sync: SyncSection;
  open: boolean;
  onClose: () => void;
}) {
  const [syncing, setSyncing] = useState(false);
  const { status, remoteReady, offline } = sync;
  // A notice belongs to what the section reported when it was set; any change makes it stale.
  const reported = JSON.stringify([open, status ?? null, remoteReady, offline]);
  const [stored, setStored] = useState({ text: '', reported });
  const notice = stored.reported === reported ? stored.text : '';
  const setNotice = (text: string) => setStored({ text, reported });

  const waiting = status === SYNC_WAITING;
  const running = syncing || status === SYNC_RUNNING;
  const upToDate = !status || status === 'Sync up to date' || status === 'Sync up to date.';
  const attention =
    notice !== '' || sync.failures !== 0 || !(upToDate || waiting || status === SYNC_RUNNING);
  let line: string;
  if (offline) line = 'Offline. Changes are saved on this PC.';
  else if (!remoteReady) line = 'Sign in to resume sync.';
  else if (running) line = 'Syncing your changes...';
  else if (attention) line = 'Sync needs attention. Your local work is safe.';
  else if (waiting) line = 'Waiting to sync.';
  else if (sync.pending !== 0) {
    line = `${sync.pending} ${sync.pending === 1 ? 'change' : 'changes'} waiting to sync.`;
  } else line = 'Up to date.';

  const runSync = async () => {
    if (!sync.onSync) return;
    setSyncing(true);
    setNotice('');
    try {
      await sync.onSync();
    } catch (error) {
      setNotice(userMessage(error, "Couldn't sync. Please try again."));
    } finally {
      setSyncing(false);
    }
  };

  return (
    <section className="windows-setting-section">
      <div className="desktop-setting-row">
        <Cloud aria-hidden="true" size={18} />
        <div className="desktop-setting-text">
          <h3>Sync</h3>
          <p aria-live="polite">{line}</p>
        </div>
        <button
          type="button"
          className="secondary-button"
          disabled={syncing || offline || !remoteReady || !sync.onSync}
          onClick={() => void runSync()}
        >
          {syncing ? 'Syncing...' : 'Sync now'}
        </button>
        {!remoteReady && sync.onSignIn ? (
          <button
            type="button"
            className="secondary-button"
            onClick={() => {
              onClose();
              sync.onSignIn?.();
            }}
          >
            Sign in
          </button>
        ) : null}
      </div>
      {notice ? (
        <p className="desktop-dialog-error" role="alert">
          {notice}
        </p>
      ) : null}
      {attention ? (
        <details className="desktop-setting-details">
          <summary>Sync details</summary>
          <p>{status}</p>
          {sync.failures !== 0 ? (
            <p>
              {`${sync.failures} ${sync.failures === 1 ? 'change needs' : 'changes need'} review. Open Tasks to review them.`}
            </p>
          ) : null}
        </details>
      ) : null}
    </section>
  );
}

const NOTIFICATION_TROUBLE = /failed|blocked|unavailable|denied/i;

export function WindowsSettingsDialog({
  open,
  onClose,
  sync,
  updates,
  startup,
  startupPending,
  startupError,
  notice,
  canTest,
  onStartup,
  onTest,
  onNotifications,
  notificationStatus,
  notificationClicks = null,
  deliveryIssues = 0,
  onRetryNotifications,
}: WindowsSettingsDialogProps) {
  const { t } = useLanguage();
  const [sending, setSending] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const [retryError, setRetryError] = useState('');
  const retryNotifications = async () => {
    if (!onRetryNotifications) return;
    setRetrying(true);
    setRetryError('');
    try {
      await onRetryNotifications();
    } catch (error) {
      setRetryError(userMessage(error, "Couldn't retry notifications. Please try again."));
    } finally {
      setRetrying(false);
    }
  };
  const showNotificationDetails =
    deliveryIssues !== 0 || NOTIFICATION_TROUBLE.test(notificationStatus ?? '');
  const sendTest = async () => {
    setSending(true);
    try {
      await onTest();
    } catch {
      // The root reports the outcome through the notice.
    } finally {
      setSending(false);
    }
  };
  return (
    <ModalDialog
      isOpen={open}
      onClose={onClose}
      title={`${PLATFORM.name} settings`}
      description={`Device options for this ${PLATFORM.name} PC.`}
      icon={<MonitorCog size={20} />}
      className="windows-settings-dialog"
      actions={
        <button type="button" className="primary-button" onClick={onClose}>
          Done
        </button>
      }
    >
      {sync ? <SyncSettings sync={sync} open={open} onClose={onClose} /> : null}
      {updates ? (
        <section className="windows-setting-section">
          <AutomaticUpdatesSwitch
            automatic={updates.automatic}
            pending={updates.pending}
            onAutomatic={updates.onAutomatic}
          />
          <button type="button" className="secondary-button" onClick={updates.onOpen}>
            Check for updates
          </button>
          {updates.error ? (
            <p className="desktop-dialog-error" role="alert">
              {updates.error}
            </p>
          ) : null}
        </section>
      ) : null}
      <section className="windows-setting-section">
        <div className="desktop-setting-row">
          <Power aria-hidden="true" size={18} />
          <div className="desktop-setting-text">
            <label htmlFor="desktop-autostart">{`Start with ${PLATFORM.name}`}</label>
            <p>Keep Talvor ready in the system tray when you sign in.</p>
          </div>
          <Switch
            id="desktop-autostart"
            checked={startup}
            pending={startupPending}
            onChange={(event) => onStartup(event.target.checked)}
          />
        </div>
        {startupError ? (
          <p className="desktop-dialog-error" role="alert">
            {startupError}
          </p>
        ) : null}
      </section>
      <section className="windows-setting-section">
        <div className="desktop-setting-row">
          <Bell aria-hidden="true" size={18} />
          <div className="desktop-setting-text">
            <h3>Notifications</h3>
            <p>{`Check that reminders can appear as ${PLATFORM.name} banners.`}</p>
          </div>
        </div>
        <div className="desktop-setting-actions">
          <button
            type="button"
            className="secondary-button"
            disabled={!canTest || sending}
            onClick={() => void sendTest()}
          >
            {sending ? 'Sending...' : 'Send test'}
          </button>
          <button type="button" className="secondary-button" onClick={onNotifications}>
            Notification settings
          </button>
        </div>
        {notificationClicks === false ? (
          <p className="desktop-setting-notice">
            {t(
              'session.notificationClickUnavailable',
              "This desktop's notifications can't open Talvor when clicked. Open Talvor from its window to see your reminders.",
            )}
          </p>
        ) : null}
        {notice ? <p className="desktop-setting-notice">{notice}</p> : null}
        {showNotificationDetails ? (
          <details className="desktop-setting-details">
            <summary>Notification details</summary>
            <p>{notificationStatus}</p>
            {deliveryIssues !== 0 ? (
              <p>
                {`${deliveryIssues} ${
                  deliveryIssues === 1
                    ? 'submission failed or is uncertain'
                    : 'submissions failed or are uncertain'
                }. Uncertain submissions are not replayed automatically.`}
              </p>
            ) : null}
            {onRetryNotifications && deliveryIssues !== 0 ? (
              <button
                type="button"
                className="secondary-button"
                disabled={retrying}
                onClick={() => void retryNotifications()}
              >
                {retrying ? 'Retrying...' : 'Retry notifications'}
              </button>
            ) : null}
            {retryError ? (
              <p className="desktop-dialog-error" role="alert">
                {retryError}
              </p>
            ) : null}
          </details>
        ) : null}
      </section>
      <p className="desktop-setting-note">
        <Info aria-hidden="true" size={16} />
        Closing the window keeps reminders running in the tray. File → Quit stops them. Reminders
        cannot appear while your PC is asleep.
      </p>
    </ModalDialog>
  );
}
