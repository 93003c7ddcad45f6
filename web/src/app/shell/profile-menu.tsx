// The account menu in the sidebar footer: who is signed in, account settings and signing out.
import './profile-menu.css';
import { LogIn, LogOut, Settings, ShieldCheck } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useLanguage } from '../../i18n/language';
import { Avatar } from '../../kit/avatar';

const OPEN_PROFILE_MENUS = '.profile-menu[open]';

export interface ProfileMenuProps {
  displayName?: string | null;
  email?: string | null;
  avatarUrl?: string | null;
  ready: boolean;
  isAdmin: boolean;
  canSignOut: boolean;
  onAccountSettings: () => void;
  onSignOut: () => void;
  /** Given while the service refuses the session: signs in again to this account. */
  onSignInAgain?: () => void;
  onAdmin?: () => void;
}

export function ProfileMenu({
  displayName,
  email,
  avatarUrl,
  ready,
  isAdmin,
  canSignOut,
  onAccountSettings,
  onSignOut,
  onSignInAgain,
  onAdmin,
}: ProfileMenuProps) {
  const { t } = useLanguage();
  const details = useRef<HTMLDetailsElement>(null);
  const profileLabel = t('nav.myProfile', 'My profile');
  const name = displayName?.trim() || email?.trim() || '';

  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      for (const menu of document.querySelectorAll<HTMLDetailsElement>(OPEN_PROFILE_MENUS)) {
        if (!(event.target instanceof Node) || !menu.contains(event.target)) menu.open = false;
      }
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
  }, []);

  const choose = (action: () => void) => {
    if (details.current) details.current.open = false;
    action();
  };

  return (
    <details
      ref={details}
      className="profile-menu"
      onKeyDown={(event) => {
        if (event.key !== 'Escape' || !details.current?.open) return;
        event.stopPropagation();
        details.current.open = false;
        details.current.querySelector('summary')?.focus();
      }}
    >
      <summary
        data-tour="account"
        title={name || undefined}
        aria-label={name ? `${profileLabel}: ${name}` : profileLabel}
      >
        <Avatar name={name || profileLabel} url={avatarUrl} />
        <span className="profile-menu-name">{name || profileLabel}</span>
      </summary>
      <div className="profile-menu-popup">
        <div className="profile-menu-identity">
          <strong>{displayName?.trim() || profileLabel}</strong>
          <span>{ready && email ? email : t('account.localWorkspace', 'Local workspace')}</span>
        </div>
        <button
          type="button"
          className="profile-menu-item"
          onClick={() => choose(onAccountSettings)}
        >
          <Settings aria-hidden="true" size={16} />
          {t('nav.accountSettings', 'Account settings')}
        </button>
        {isAdmin && onAdmin ? (
          <button type="button" className="profile-menu-item" onClick={() => choose(onAdmin)}>
            <ShieldCheck aria-hidden="true" size={16} />
            {t('nav.adminPanel', 'Admin panel')}
            <span className="profile-menu-badge">ADMIN</span>
          </button>
        ) : null}
        {onSignInAgain ? (
          <button type="button" className="profile-menu-item" onClick={() => choose(onSignInAgain)}>
            <LogIn aria-hidden="true" size={16} />
            {t('session.signInAgain', 'Sign in again')}
          </button>
        ) : null}
        {canSignOut ? (
          <>
            <hr className="profile-menu-divider" />
            <button type="button" className="profile-menu-item" onClick={() => choose(onSignOut)}>
              <LogOut aria-hidden="true" size={16} />
              {t('nav.signOut', 'Sign out')}
            </button>
          </>
        ) : null}
      </div>
    </details>
  );
}
