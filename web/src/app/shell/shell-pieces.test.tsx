// @vitest-environment happy-dom
// The shell's smaller pieces: profile menu, narrow-window navigation, admin check, sign-out dialog.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { checkAdmin } from './admin-check';
import { MobileNavigation } from './mobile-navigation';
import { ProfileMenu, type ProfileMenuProps } from './profile-menu';
import { SignOutDialog } from './sign-out-dialog';

afterEach(cleanup);

describe('ProfileMenu', () => {
  const renderMenu = (props: Partial<ProfileMenuProps> = {}) => {
    const handlers = {
      onAccountSettings: vi.fn(),
      onSignOut: vi.fn(),
      onAdmin: vi.fn(),
    };
    render(
      <>
        <ProfileMenu
          displayName="Ada Lovelace"
          email="ada@example.com"
          ready
          isAdmin={false}
          canSignOut
          {...handlers}
          {...props}
        />
        <button type="button">elsewhere</button>
      </>,
    );
    const menu = document.querySelector<HTMLDetailsElement>('details.profile-menu')!;
    return { menu, handlers };
  };

  it('names the account and offers its entries, admin only with the right and a handler', () => {
    const { menu } = renderMenu();
    const summary = menu.querySelector('summary')!;
    expect(summary.getAttribute('aria-label')).toBe('My profile: Ada Lovelace');
    expect(summary.getAttribute('data-tour')).toBe('account');
    expect(summary.querySelector('.profile-avatar')?.textContent).toBe('A');
    expect(menu.textContent).toContain('ada@example.com');
    expect(screen.getByRole('button', { name: 'Sign out', hidden: true })).toBeTruthy();
    expect(screen.queryByText('ADMIN')).toBeNull();
    cleanup();

    renderMenu({ isAdmin: true, displayName: null, ready: false, canSignOut: false });
    const popup = document.querySelector('.profile-menu-popup')!;
    expect(popup.textContent).toContain('My profile');
    expect(popup.textContent).toContain('Local workspace');
    expect(screen.getByText('ADMIN')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Sign out', hidden: true })).toBeNull();
    cleanup();

    renderMenu({ isAdmin: true, onAdmin: undefined });
    expect(screen.queryByText('ADMIN')).toBeNull();
  });

  it.each([
    ['Account settings', 'onAccountSettings'],
    ['Sign out', 'onSignOut'],
  ] as const)('closes before running "%s"', (label, handler) => {
    const { menu, handlers } = renderMenu();
    menu.open = true;
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(menu.open).toBe(false);
    expect(handlers[handler]).toHaveBeenCalledTimes(1);
  });

  it('closes on a press outside, not on one inside', () => {
    const { menu } = renderMenu();
    menu.open = true;
    fireEvent.pointerDown(menu.querySelector('.profile-menu-identity')!);
    expect(menu.open).toBe(true);
    fireEvent.pointerDown(screen.getByRole('button', { name: 'elsewhere' }));
    expect(menu.open).toBe(false);
  });

  it('falls back to the initial when the picture fails to load', () => {
    renderMenu({ avatarUrl: 'https://example.com/a.png' });
    const image = document.querySelector('.profile-avatar img')!;
    expect(image.getAttribute('crossorigin')).toBe('anonymous');
    expect(image.getAttribute('referrerpolicy')).toBe('no-referrer');
    fireEvent.error(image);
    expect(document.querySelector('.profile-avatar img')).toBeNull();
    expect(document.querySelector('.profile-avatar')?.textContent).toBe('A');
  });
});

describe('MobileNavigation', () => {
  let width = 600;
  const lists = new Map<string, { query: string; listeners: Set<() => void> }>();
  const matches = (query: string) => {
    const max = /max-width: (\d+)px/.exec(query);
    const min = /min-width: (\d+)px/.exec(query);
    return (!max || width <= Number(max[1])) && (!min || width >= Number(min[1]));
  };
  const resize = (next: number) =>
    act(() => {
      width = next;
      for (const list of lists.values()) for (const notify of list.listeners) notify();
    });

  beforeEach(() => {
    width = 600;
    lists.clear();
    vi.stubGlobal('matchMedia', (query: string) => {
      const entry = lists.get(query) ?? { query, listeners: new Set<() => void>() };
      lists.set(query, entry);
      return {
        get matches() {
          return matches(query);
        },
        media: query,
        addEventListener: (_type: string, notify: () => void) => entry.listeners.add(notify),
        removeEventListener: (_type: string, notify: () => void) => entry.listeners.delete(notify),
      };
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  const renderNavigation = () => {
    const props = {
      onNavigate: vi.fn(),
      onOpenLanguage: vi.fn(),
      onSignOut: vi.fn(),
    };
    render(<MobileNavigation activeModule="tasks" locale="vi" canSignOut {...props} />);
    return props;
  };
  const drawer = () => screen.queryByRole('dialog', { name: 'More Navigation' });
  const openDrawer = () => fireEvent.click(screen.getByRole('button', { name: 'Other' }));

  it('shows the bar only in narrow windows and navigates from it', () => {
    const { onNavigate } = renderNavigation();
    const bar = screen.getByRole('navigation', { name: 'Mobile Navigation' });
    const names = [...bar.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'));
    expect(names).toEqual(['Home', 'Tasks', 'Chat', 'Routines', 'Other']);
    fireEvent.click(screen.getByRole('button', { name: 'Home' }));
    expect(onNavigate).toHaveBeenCalledWith('dashboard');
    resize(800);
    expect(screen.queryByRole('navigation', { name: 'Mobile Navigation' })).toBeNull();
  });

  it('lists every destination and closes the drawer before each entry runs', () => {
    const { onNavigate, onOpenLanguage, onSignOut } = renderNavigation();
    openDrawer();
    const entries = [...drawer()!.querySelectorAll('li button')].map((b) => b.textContent);
    expect(entries).toEqual([
      'Notes',
      'Docs',
      'Dashboard',
      'Tasks',
      'Routines',
      'Chat Assistant',
      'Account settings',
      'Get API Keys',
      'Language: VI',
      'Sign out',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Get API Keys' }));
    expect(onNavigate).toHaveBeenLastCalledWith('api-keys');
    expect(drawer()).toBeNull();
    openDrawer();
    fireEvent.click(screen.getByRole('button', { name: 'Docs' }));
    expect(onNavigate).toHaveBeenLastCalledWith('documents');
    openDrawer();
    fireEvent.click(screen.getByRole('button', { name: 'Language: VI' }));
    expect(onOpenLanguage).toHaveBeenCalledTimes(1);
    expect(drawer()).toBeNull();
    openDrawer();
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(onSignOut).toHaveBeenCalledTimes(1);
    expect(drawer()).toBeNull();
  });

  it.each([
    [
      'its close button',
      () => fireEvent.click(screen.getByRole('button', { name: 'Close navigation' })),
    ],
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
    ['a backdrop click', () => fireEvent.click(screen.getByTestId('mobile-navigation-backdrop'))],
    ['a window at 1024 px', () => resize(1024)],
  ])('closes the drawer on %s', (_name, close) => {
    renderNavigation();
    openDrawer();
    expect(drawer()).not.toBeNull();
    close();
    expect(drawer()).toBeNull();
  });

  it('keeps the drawer open between the bar width and 1024 px', () => {
    renderNavigation();
    openDrawer();
    resize(1023);
    expect(drawer()).not.toBeNull();
  });
});

describe('checkAdmin', () => {
  const json = (body: string, status = 200) =>
    new Response(body, { status, headers: { 'Content-Type': 'application/json' } });

  it.each([
    ['an admin', () => Promise.resolve(json('{"isAdmin":true}')), true],
    ['a non-admin', () => Promise.resolve(json('{"isAdmin":false}')), false],
    ['a truthy non-boolean', () => Promise.resolve(json('{"isAdmin":"true"}')), false],
    ['a 404', () => Promise.resolve(json('{"isAdmin":true}', 404)), false],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), false],
    ['a malformed body', () => Promise.resolve(json('{isAdmin')), false],
    ['a null body', () => Promise.resolve(json('null')), false],
  ])('answers for %s', async (_case, answer, expected) => {
    const fetcher = vi.fn((_path: string, _init: RequestInit) => answer());
    await expect(checkAdmin(fetcher, async () => 'tok-1')).resolves.toBe(expected);
    const [path, init] = fetcher.mock.calls[0];
    expect(path).toBe('/api/admin/check');
    expect(init.method).toBe('GET');
    expect(init.headers).toEqual({
      'Content-Type': 'application/json',
      Authorization: 'Bearer tok-1',
    });
  });

  it('answers false when no token can be had', async () => {
    const fetcher = vi.fn();
    await expect(
      checkAdmin(fetcher, () => Promise.reject(new Error('AUTH_REQUIRED'))),
    ).resolves.toBe(false);
    expect(fetcher).not.toHaveBeenCalled();
  });
});

describe('SignOutDialog', () => {
  const renderDialog = (pending: number, busy: boolean, error: string | null = null) => {
    const onCancel = vi.fn();
    const onConfirm = vi.fn();
    render(
      <SignOutDialog
        open
        pending={pending}
        busy={busy}
        error={error}
        onCancel={onCancel}
        onConfirm={onConfirm}
      />,
    );
    return { onCancel, onConfirm, dialog: document.querySelector('dialog')! };
  };

  it.each([
    [
      3,
      "3 changes have not synced. Signing out will discard this account's local tasks and pending changes.",
    ],
    [
      1,
      "1 change has not synced. Signing out will discard this account's local tasks and pending changes.",
    ],
    [0, "This account's local data and credentials will be removed from this PC."],
  ])('with %i pending changes explains what is lost', (pending, text) => {
    renderDialog(pending, false);
    expect(screen.getByRole('heading', { name: 'Sign out of this PC?' })).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(
      screen.getByText(
        'Choose Cancel to retain unsynced work. Sessions on other devices are not revoked.',
      ),
    ).toBeTruthy();
  });

  it('cancels and confirms when idle, and refuses everything while busy', () => {
    const idle = renderDialog(1, false);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Discard local data and sign out' }));
    expect(idle.onCancel).toHaveBeenCalledTimes(1);
    expect(idle.onConfirm).toHaveBeenCalledTimes(1);
    cleanup();

    const busy = renderDialog(1, true, 'Sign-out failed. Try again.');
    expect(screen.getByRole('alert').textContent).toBe('Sign-out failed. Try again.');
    for (const name of ['Cancel', 'Discard local data and sign out', 'Close']) {
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    const escape = new Event('cancel', { cancelable: true });
    busy.dialog.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    expect(busy.onCancel).not.toHaveBeenCalled();
  });
});
