// Navigation for narrow windows: a floating bottom bar and a drawer with every other destination.
import './mobile-navigation.css';
import {
  Bot,
  FileText,
  House,
  KeyRound,
  Languages,
  LayoutDashboard,
  ListChecks,
  LogOut,
  Menu,
  MessageSquare,
  NotebookPen,
  Repeat,
  Settings,
  X,
  type LucideIcon,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useLanguage } from '../../i18n/language';

export const MOBILE_NAVIGATION_MAX_WIDTH = 768;
export const DRAWER_CLOSE_WIDTH = 1024;

function mediaQuery(query: string): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(query) : null;
}

/** Whether a media query matches, following its changes. */
export function useMediaQuery(query: string): boolean {
  const subscribe = useCallback(
    (notify: () => void) => {
      const list = mediaQuery(query);
      if (!list) return () => {};
      list.addEventListener('change', notify);
      return () => list.removeEventListener('change', notify);
    },
    [query],
  );
  return useSyncExternalStore(
    subscribe,
    () => mediaQuery(query)?.matches ?? false,
    () => false,
  );
}

/** True while the viewport is at most `width` px wide. */
export function useViewportAtMost(width: number): boolean {
  return useMediaQuery(`(max-width: ${width}px)`);
}

interface Destination {
  module: string;
  label: string;
  icon: LucideIcon;
}

export interface MobileNavigationProps {
  activeModule: string;
  onNavigate: (module: string) => void;
  onOpenLanguage: () => void;
  locale: string;
  canSignOut: boolean;
  onSignOut: () => void;
}

export function MobileNavigation({
  activeModule,
  onNavigate,
  onOpenLanguage,
  locale,
  canSignOut,
  onSignOut,
}: MobileNavigationProps) {
  const { t } = useLanguage();
  const narrow = useViewportAtMost(MOBILE_NAVIGATION_MAX_WIDTH);
  const wide = useMediaQuery(`(min-width: ${DRAWER_CLOSE_WIDTH}px)`);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const otherButton = useRef<HTMLButtonElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);

  // A window widened to the desktop layout has the sidebar again; the drawer would only hide it.
  if (drawerOpen && wide) setDrawerOpen(false);

  const closeDrawer = useCallback(() => setDrawerOpen(false), []);

  useEffect(() => {
    if (!drawerOpen) return;
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      setDrawerOpen(false);
      otherButton.current?.focus();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [drawerOpen]);

  const go = (module: string) => {
    setDrawerOpen(false);
    onNavigate(module);
  };

  const barItems: Destination[] = [
    { module: 'dashboard', label: 'Home', icon: House },
    { module: 'tasks', label: t('nav.tasks', 'Tasks'), icon: ListChecks },
    { module: 'chat', label: t('nav.chat', 'Chat'), icon: MessageSquare },
    { module: 'routines', label: t('nav.routines', 'Routines'), icon: Repeat },
  ];
  const drawerItems: Destination[] = [
    { module: 'notes', label: t('nav.notes', 'Notes'), icon: NotebookPen },
    { module: 'documents', label: t('nav.docs', 'Docs'), icon: FileText },
    { module: 'dashboard', label: t('nav.dashboard', 'Dashboard'), icon: LayoutDashboard },
    { module: 'tasks', label: t('nav.tasks', 'Tasks'), icon: ListChecks },
    { module: 'routines', label: t('nav.routines', 'Routines'), icon: Repeat },
    { module: 'chat', label: 'Chat Assistant', icon: Bot },
    { module: 'account', label: t('nav.accountSettings', 'Account settings'), icon: Settings },
    { module: 'api-keys', label: 'Get API Keys', icon: KeyRound },
  ];

  const barButton = ({ module, label, icon: Icon }: Destination) => {
    const active = activeModule === module;
    const classes = ['mobile-navigation-item'];
    if (module === 'chat') classes.push('mobile-navigation-chat');
    if (active) classes.push('is-active');
    return (
      <button
        key={module}
        type="button"
        className={classes.join(' ')}
        aria-label={label}
        aria-current={active ? 'page' : undefined}
        onClick={() => go(module)}
      >
        <Icon aria-hidden="true" size={module === 'chat' ? 24 : 20} />
        {module === 'chat' ? null : <span className="mobile-navigation-label">{label}</span>}
      </button>
    );
  };

  return (
    <>
      {narrow ? (
        <nav className="mobile-navigation" aria-label="Mobile Navigation">
          {barItems.slice(0, 2).map(barButton)}
          {barButton(barItems[2])}
          {barItems.slice(3).map(barButton)}
          <button
            ref={otherButton}
            type="button"
            className={`mobile-navigation-item${drawerOpen ? ' is-active' : ''}`}
            aria-label="Other"
            aria-expanded={drawerOpen}
            aria-haspopup="dialog"
            onClick={() => setDrawerOpen((open) => !open)}
          >
            <Menu aria-hidden="true" size={20} />
            <span className="mobile-navigation-label">Other</span>
          </button>
        </nav>
      ) : null}
      {drawerOpen ? (
        <div className="mobile-navigation-layer">
          <div
            className="mobile-navigation-backdrop"
            aria-hidden="true"
            data-testid="mobile-navigation-backdrop"
            onClick={closeDrawer}
          />
          <div
            className="mobile-navigation-drawer"
            role="dialog"
            aria-modal="true"
            aria-label="More Navigation"
          >
            <div className="mobile-navigation-drawer-header">
              <button
                ref={closeButton}
                type="button"
                className="icon-button mobile-navigation-close"
                aria-label="Close navigation"
                onClick={closeDrawer}
              >
                <X aria-hidden="true" size={20} />
              </button>
            </div>
            <ul className="mobile-navigation-list">
              {drawerItems.map(({ module, label, icon: Icon }) => (
                <li key={`${module}:${label}`}>
                  <button
                    type="button"
                    className={`mobile-navigation-entry${activeModule === module ? ' is-active' : ''}`}
                    aria-current={activeModule === module ? 'page' : undefined}
                    onClick={() => go(module)}
                  >
                    <Icon aria-hidden="true" size={18} />
                    {label}
                  </button>
                </li>
              ))}
              <li>
                <button
                  type="button"
                  className="mobile-navigation-entry"
                  onClick={() => {
                    setDrawerOpen(false);
                    onOpenLanguage();
                  }}
                >
                  <Languages aria-hidden="true" size={18} />
                  {`${t('nav.language', 'Language')}: ${locale.toUpperCase()}`}
                </button>
              </li>
              {canSignOut ? (
                <li>
                  <button
                    type="button"
                    className="mobile-navigation-entry"
                    onClick={() => {
                      setDrawerOpen(false);
                      onSignOut();
                    }}
                  >
                    <LogOut aria-hidden="true" size={18} />
                    {t('nav.signOut', 'Sign out')}
                  </button>
                </li>
              ) : null}
            </ul>
          </div>
        </div>
      ) : null}
    </>
  );
}
