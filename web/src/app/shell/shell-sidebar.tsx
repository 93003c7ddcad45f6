// The shell's sidebar: the brand, the module tabs, and the footer with the notification centre,
// the sync line, signing in again and the profile menu.
import { SignInAgainButton, type SignInAgain } from '../../kit/sign-in-again';
import type { ModuleId } from '../../screens/registry';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { BrandMark } from '../brand-mark';
import { SidebarNotifications } from '../notifications/sidebar-notifications';
import { ProfileMenu } from './profile-menu';
import { Sidebar } from './sidebar';
import type { SidebarItem } from './sidebar-layout';
import { SidebarSyncStatus } from './sidebar-sync-status';

export interface ShellSidebarProps {
  shown: ModuleId;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  navigate: (module: ModuleId, force?: boolean) => Promise<boolean>;
  settingsOpen: boolean;
  setSettingsOpen: (open: boolean) => void;
  /** Opens or closes the notification centre each time it changes. */
  notificationCentreToggle: number;
  onOpenReminder: (id: string) => void;
  onReview: () => void;
  isAdmin: boolean;
  onSignOut: () => void;
  signInAgain: SignInAgain | null;
}

export function ShellSidebar({
  shown,
  workspace,
  controller,
  navigate,
  settingsOpen,
  setSettingsOpen,
  notificationCentreToggle,
  onOpenReminder,
  onReview,
  isAdmin,
  onSignOut,
  signInAgain,
}: ShellSidebarProps) {
  const navigateFromSidebar = (module: SidebarItem) => void navigate(module);
  return (
    <aside className="sidebar" data-tour="navigation">
      <div className="sidebar-brand">
        <BrandMark size={28} />
        <span className="sidebar-brand-name">Talvor</span>
      </div>
      <Sidebar
        activeModule={shown}
        showReminders
        onNavigate={navigateFromSidebar}
        storage={controller.sidebarLayout ?? null}
        settingsOpen={settingsOpen}
        onOpenSettings={() => setSettingsOpen(true)}
        onCloseSettings={() => setSettingsOpen(false)}
      />
      <footer className="sidebar-footer">
        <SidebarNotifications
          key={workspace.email}
          workspace={workspace}
          controller={controller}
          navigate={navigate}
          toggleRequest={notificationCentreToggle}
          onOpenReminder={onOpenReminder}
        />
        <SidebarSyncStatus workspace={workspace} controller={controller} onReview={onReview} />
        <SignInAgainButton className="secondary-button sidebar-sign-in-again" />
        <ProfileMenu
          displayName={workspace.displayName}
          email={workspace.email}
          avatarUrl={workspace.avatarUrl}
          ready
          isAdmin={isAdmin}
          canSignOut={controller.signOut !== undefined}
          onAccountSettings={() => void navigate('account')}
          onSignOut={onSignOut}
          onSignInAgain={signInAgain?.needed ? signInAgain.start : undefined}
        />
      </footer>
    </aside>
  );
}
