// The account module: the signed-in profile, the accent colour, the regional formats and the
// email-and-password sign-in, each card on its own.
import { UserRound } from 'lucide-react';
import { useState } from 'react';
import { useLanguage } from '../../i18n/language';
import type { DesktopFetch } from '../../store/desktop-fetch';
import type { WorkspaceController, WorkspaceState } from '../../store/workspace-contract';
import type { ScreenProps } from '../screen-props';
import { AppearanceSettings } from './appearance-settings';
import { PasswordSettings } from './password-settings';
import { RegionalSettings } from './regional-settings';
import './account-settings.css';

export interface AccountSettingsViewProps {
  workspace: WorkspaceState;
  controller: WorkspaceController;
  fetcher?: DesktopFetch;
}

export function AccountSettingsView({ workspace, controller, fetcher }: AccountSettingsViewProps) {
  const { t } = useLanguage();
  const ready = workspace.kind === 'ready' ? workspace : null;
  // Each card is keyed by the account so that switching accounts starts it afresh.
  const accountKey = ready?.email ?? '';
  return (
    <div className="account-page-container account-compact">
      <header className="account-page-header">
        <h1>{t('account.settings', 'Account settings')}</h1>
        <p>
          {t(
            'account.compactDescription',
            'Your profile, regional preferences and sign-in security.',
          )}
        </p>
      </header>
      <IdentityCard name={ready?.displayName} email={ready?.email} avatarUrl={ready?.avatarUrl} />
      <AppearanceSettings
        key={`appearance:${accountKey}`}
        workspace={workspace}
        controller={controller}
      />
      <RegionalSettings
        key={`regional:${accountKey}`}
        workspace={workspace}
        controller={controller}
        compact
      />
      {ready && (
        <PasswordSettings
          key={`password:${accountKey}`}
          email={ready.email}
          controller={controller}
          fetcher={fetcher}
        />
      )}
    </div>
  );
}

interface IdentityCardProps {
  name?: string;
  email?: string;
  avatarUrl?: string;
}

function IdentityCard({ name, email, avatarUrl }: IdentityCardProps) {
  const { t } = useLanguage();
  // A picture that failed once is not asked for again; a new address gets its chance.
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const profile = t('account.personalProfile', 'Personal profile');
  const showPicture = Boolean(avatarUrl) && avatarUrl !== failedUrl;
  return (
    <section
      className="account-card account-identity"
      data-tour="account-profile"
      aria-label={profile}
    >
      <span className="account-avatar">
        {showPicture ? (
          <img
            src={avatarUrl}
            alt=""
            width={56}
            height={56}
            referrerPolicy="no-referrer"
            onError={() => setFailedUrl(avatarUrl ?? null)}
          />
        ) : (
          <UserRound size={28} aria-hidden="true" />
        )}
      </span>
      <div className="account-identity-text">
        <strong>{name || profile}</strong>
        <span>{email || t('account.localWorkspace', 'Local workspace')}</span>
      </div>
    </section>
  );
}

export default function AccountSettingsScreen({ workspace, controller }: ScreenProps) {
  return <AccountSettingsView workspace={workspace} controller={controller} />;
}
