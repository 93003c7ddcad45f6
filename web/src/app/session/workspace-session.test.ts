// @vitest-environment happy-dom
// The session of the root: start-up order, start with Windows, sign-in acceptance, opening the
// workspace and syncing it, incoming links, menu commands, sign-out and the loading time-out.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  LocalRepository,
  desktopDocumentPort,
  STATUS_REFUSED,
  STATUS_SIGN_IN,
  STATUS_UP_TO_DATE,
  STATUS_WAITING,
  type ActivationSource,
  type SignedInUser,
} from '../../store';
import { FakeDesktop } from '../../store/fake-desktop';
import { handledLinks } from '../../store/handled-links';
import {
  CALLBACK_FAILED,
  LastModuleStore,
  NOTIFICATIONS_FAILED,
  NOTIFICATIONS_SUBMITTED,
  REVOCATION_UNCONFIRMED,
  STARTUP_TIMED_OUT,
  WorkspaceSession,
  checkProfile,
  parseNotificationLink,
  type SessionDeps,
} from '.';

const USER = '0190a000-0000-7000-8000-000000000001';
const OTHER = '0190a000-0000-7000-8000-000000000002';
const DEVICE = '0190a000-0000-7000-8000-0000000000d1';
const ENTRY = '0190a000-0000-7000-8000-0000000000e1';
const LATER = '0190a000-0000-7000-8000-0000000000e2';

let sessions: WorkspaceSession[] = [];
let removeDesktop: (() => void) | null = null;

afterEach(() => {
  sessionStorage.clear();
  for (const session of sessions) session.dispose();
  sessions = [];
  removeDesktop?.();
  vi.useRealTimers();
});

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

function setup(options: { registered?: boolean; inbox?: unknown[]; revoked?: boolean } = {}) {
  const desktop = new FakeDesktop();
  removeDesktop = desktop.install();
  let registered = options.registered ?? false;
  const addresses: string[] = [];
  let linkCallback: (batch: string[], source?: ActivationSource) => void = () => {};
  let commandHandler: (payload: unknown) => void = () => {};
  const user = (userId: string): SignedInUser => ({ userId, email: `${userId}@example.com` });
  const auth = {
    password: vi.fn(async (email: string) => user(email === 'other@example.com' ? OTHER : USER)),
    browser: vi.fn(async () => 'http://127.0.0.1:9/api/auth/desktop/start?state=s'),
    callback: vi.fn(async () => user(USER)),
    cancelBrowser: vi.fn(async () => {}),
    cancel: vi.fn(),
    clear: vi.fn(async () => options.revoked ?? true),
    token: vi.fn(async () => 'token'),
  };
  const fetch = vi.fn(async (path: string) => {
    if (path === '/api/sync/pull') {
      return json({ events: [], nextCursor: '0', watermark: '0', hasMore: false });
    }
    if (path === '/api/account/settings') return json({ timezone: 'UTC', version: 1 });
    if (path === '/api/account/appearance') {
      return json({ primaryColor: 'teal', version: 1, updatedAt: null });
    }
    if (path === '/api/auth/me') return json({ user: { id: USER, displayName: ' Ann ' } });
    return json({});
  });
  const inbox = options.inbox ?? [];
  const notifications = {
    list: vi.fn(async () => inbox),
    delete: vi.fn(async () => []),
    refreshBadge: vi.fn(async () => null),
    // As the desktop: inbox commands only for the account stored on this PC.
    clear: vi.fn(async (account: string) => {
      if (stored(desktop, 'account')?.userId !== account) throw 'AUTH_REQUIRED';
      return null;
    }),
    allowed: vi.fn(async () => true),
    openSettings: vi.fn(async () => null),
    submit: vi.fn(async () => null),
    test: vi.fn(async () => null),
  };
  const wipeVault = vi.fn(async () => {});
  const deps: SessionDeps = {
    control: {
      get: (key) => desktop.invoke('control_get', { key }),
      set: (key, value) => desktop.invoke('control_set', { key, value }),
    },
    auth,
    wipeVault,
    fetch,
    documentPort: desktopDocumentPort,
    notifications,
    autostart: {
      isEnabled: async () => registered,
      enable: vi.fn(async () => {
        registered = true;
      }),
      disable: vi.fn(async () => {
        registered = false;
      }),
    },
    activations: {
      current: async () => addresses.splice(0),
      listen: async (callback) => {
        linkCallback = callback;
        return () => {};
      },
    } as SessionDeps['activations'],
    listenCommands: async (handler) => {
      commandHandler = handler;
      return () => {};
    },
    drafts: { get: async () => null, change: async () => null },
    openUrl: vi.fn(async () => null),
    origin: 'http://127.0.0.1:9',
    now: () => Date.parse('2026-03-02T09:00:00Z'),
    newId: (() => {
      let n = 0;
      return () => `0190a000-0000-7000-8000-${String(++n).padStart(12, '0')}`;
    })(),
    random: () => 0.5,
    isOnline: () => true,
    browserZone: () => 'UTC',
  };
  const start = async () => {
    const session = new WorkspaceSession(deps);
    sessions.push(session);
    session.start();
    await vi.waitFor(() => expect(session.getView().workspace.kind).not.toBe('loading'));
    return session;
  };
  const storeAccount = () =>
    desktop.controls.set(
      'account',
      JSON.stringify({
        userId: USER,
        email: 'ann@example.com',
        deviceId: DEVICE,
        initializedAt: '2026-03-01T00:00:00.000Z',
      }),
    );
  return {
    desktop,
    auth,
    fetch,
    notifications,
    wipeVault,
    deps,
    start,
    storeAccount,
    addresses,
    isRegistered: () => registered,
    links: (batch: string[], source?: ActivationSource) => linkCallback(batch, source),
    command: (payload: unknown) => commandHandler(payload),
  };
}

const stored = (desktop: FakeDesktop, key: string) => {
  const text = desktop.controls.get(key);
  return text === undefined ? undefined : JSON.parse(text);
};

describe('start-up', () => {
  it('without an account shows the sign-in card, refreshes the badge and opts in once', async () => {
    const fixture = setup();
    const session = await fixture.start();
    expect(session.getView().workspace).toEqual({ kind: 'signed-out' });
    expect(session.getView().controller).toEqual({
      signIn: expect.any(Function),
      signInLabel: 'Sign in',
    });
    expect(fixture.notifications.refreshBadge).toHaveBeenCalledWith(null);
    expect(fixture.isRegistered()).toBe(true);
    expect(stored(fixture.desktop, 'startup-opt-in-v2')).toBe(true);
    expect(session.getView().startup.enabled).toBe(true);
  });

  it.each([
    [false, true, false, false],
    [true, false, false, false],
    [true, true, true, true],
  ])(
    'stored %s with the registration %s ends registered %s and shown %s',
    async (choice, registered, endsRegistered, shown) => {
      const fixture = setup({ registered });
      fixture.desktop.controls.set('startup-opt-in-v2', JSON.stringify(choice));
      const session = await fixture.start();
      expect(fixture.isRegistered()).toBe(endsRegistered);
      expect(session.getView().startup.enabled).toBe(shown);
      expect(stored(fixture.desktop, 'startup-opt-in-v2')).toBe(shown);
    },
  );

  // A program that ended during a sign-out left its record; the record of the account goes in
  // the sign-out's last steps, after the inbox was cleared.
  it.each([
    ['with the account still stored', true, 1],
    ['after the account record went', false, 0],
  ])(
    'finishes a pending sign-out %s before the account is read; a sign-in then opens it',
    async (_case, accountKept, inboxClears) => {
      const fixture = setup();
      fixture.storeAccount();
      fixture.desktop.controls.set('logout-pending', fixture.desktop.controls.get('account')!);
      if (!accountKept) fixture.desktop.controls.set('account', 'null');
      fixture.desktop.documents.set(USER, { generation: 1, body: '{}' });
      const session = await fixture.start();
      expect(session.getView().workspace.kind).toBe('signed-out');
      expect(fixture.desktop.documents.has(USER)).toBe(false);
      expect(fixture.notifications.clear).toHaveBeenCalledTimes(inboxClears);
      expect(stored(fixture.desktop, 'account')).toBeNull();
      expect(stored(fixture.desktop, 'logout-pending')).toBeNull();
      expect(fixture.wipeVault).toHaveBeenCalled();

      session.openSignIn();
      expect(await session.submitPassword('ann@example.com', 'secret')).toBe(true);
      expect(session.getView().workspace.kind).toBe('ready');
    },
  );

  it('opens the stored account, restores a valid last module and syncs', async () => {
    const fixture = setup();
    fixture.storeAccount();
    fixture.desktop.controls.set(`last-module-v1:${USER}`, JSON.stringify('notes'));
    const session = await fixture.start();
    const view = session.getView();
    expect(view.workspace.kind).toBe('ready');
    expect(view.currentModule).toBe('notes');
    await vi.waitFor(() => {
      const workspace = session.getView().workspace;
      expect(workspace.kind === 'ready' && workspace.syncStatus).toBe('Sync up to date.');
    });
    const workspace = session.getView().workspace;
    expect(workspace.kind === 'ready' && workspace.remoteReady).toBe(true);
    expect(fixture.notifications.refreshBadge).toHaveBeenCalledWith(USER);
  });

  it('shows the time-out error after 15 seconds and the workspace when start-up ends', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const fixture = setup();
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    const get = fixture.deps.control.get;
    fixture.deps.control.get = async (key) => {
      if (key === 'account') await gate;
      return get(key);
    };
    const session = new WorkspaceSession(fixture.deps);
    sessions.push(session);
    session.start();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(session.getView().workspace).toEqual({
      kind: 'error',
      canRetry: true,
      message: STARTUP_TIMED_OUT,
    });
    release();
    await vi.waitFor(() => expect(session.getView().workspace.kind).toBe('signed-out'));
  });
});

describe('sign-in', () => {
  it('accepts a password sign-in: device id, account record, document, open workspace', async () => {
    const fixture = setup();
    const session = await fixture.start();
    session.openSignIn();
    expect(await session.submitPassword('ann@example.com', 'secret')).toBe(true);
    const account = stored(fixture.desktop, 'account');
    expect(account).toMatchObject({ userId: USER, deviceId: stored(fixture.desktop, 'device-id') });
    expect(session.getView().workspace.kind).toBe('ready');
    expect(session.getView().signIn.dialogOpen).toBe(false);
    await vi.waitFor(() => expect(fixture.desktop.stored(USER)).not.toBeNull());
  });

  it('refuses another account while one is open and re-syncs the same one', async () => {
    const fixture = setup();
    fixture.storeAccount();
    const session = await fixture.start();
    expect(await session.submitPassword('other@example.com', 'x')).toBe(false);
    expect(session.getView().signIn.error).toBe(
      'Sign out of the current account before switching. Existing local data is retained.',
    );
    expect(fixture.auth.password).toHaveBeenLastCalledWith('other@example.com', 'x', USER);
    const pulls = () => fixture.fetch.mock.calls.filter(([path]) => path === '/api/sync/pull');
    await vi.waitFor(() => expect(pulls().length).toBeGreaterThan(0));
    const before = pulls().length;
    expect(await session.submitPassword('ann@example.com', 'x')).toBe(true);
    expect(pulls().length).toBeGreaterThan(before);
  });

  it('handles one callback address once, and shows the failure text in the dialog', async () => {
    const fixture = setup();
    const session = await fixture.start();
    const address = 'talvor://auth/callback?code=a&state=b';
    await session.handleIncomingLink(address);
    await session.handleIncomingLink(address);
    expect(fixture.auth.callback).toHaveBeenCalledTimes(1);
    expect(session.getView().workspace.kind).toBe('ready');
    fixture.auth.callback.mockRejectedValueOnce('AUTH_CALLBACK_INVALID');
    await session.handleIncomingLink('talvor://auth/callback?code=c&state=d');
    expect(session.getView().signIn).toMatchObject({ error: CALLBACK_FAILED, dialogOpen: true });
  });

  it('maps browser sign-in failures and marks a started one as pending', async () => {
    const fixture = setup();
    const session = await fixture.start();
    fixture.auth.browser.mockRejectedValueOnce(new Error('SERVER_UPGRADE_REQUIRED'));
    await session.browserSignIn();
    expect(session.getView().signIn.error).toMatch(/^Google sign-in is not available yet/);
    await session.browserSignIn();
    expect(fixture.deps.openUrl).toHaveBeenCalledWith(
      'http://127.0.0.1:9/api/auth/desktop/start?state=s',
    );
    expect(session.getView().signIn).toMatchObject({ browserPending: true, error: '' });
  });
});

describe('sign-in without a usable keyring', () => {
  const KEYRING =
    "Couldn't store your sign-in in your desktop’s keyring (Secret Service): it is locked or not set up. Unlock it when asked, or set one up (such as GNOME Keyring or KWallet), then sign in again.";

  it.each([
    ['a password', 'VAULT_UNAVAILABLE', KEYRING],
    ['a password', new Error('VAULT_UNAVAILABLE'), KEYRING],
    ['a password', 'AUTH_UNAVAILABLE', 'Could not sign in. Check your connection and try again.'],
    ['the browser', 'VAULT_UNAVAILABLE', KEYRING],
    [
      'the browser',
      'AUTH_UNAVAILABLE',
      'Could not open Google sign-in. Check your connection and try again.',
    ],
    ['a callback', 'VAULT_UNAVAILABLE', KEYRING],
    ['a callback', 'AUTH_CALLBACK_INVALID', CALLBACK_FAILED],
  ])('names the keyring only when it failed: %s, %s', async (way, error, text) => {
    const fixture = setup();
    const session = await fixture.start();
    if (way === 'a password') {
      fixture.auth.password.mockRejectedValueOnce(error);
      expect(await session.submitPassword('ann@example.com', 'secret')).toBe(false);
    } else if (way === 'the browser') {
      fixture.auth.browser.mockRejectedValueOnce(error);
      await session.browserSignIn();
    } else {
      fixture.auth.callback.mockRejectedValueOnce(error);
      await session.handleIncomingLink('talvor://auth/callback?code=k&state=v');
    }
    expect(session.getView().signIn.error).toBe(text);
  });
});

describe('signing in again after the service refused the session', () => {
  // A service that refuses the stored session until `revoked` is cleared, and acknowledges each
  // pushed operation, recording its id.
  function refusingService(fixture: ReturnType<typeof setup>) {
    const service = { revoked: true, pushed: [] as string[] };
    const answer = fixture.deps.fetch;
    fixture.deps.fetch = vi.fn(async (path: string, init?: RequestInit) => {
      if (service.revoked) return json({ code: 'AUTH_REQUIRED' }, 401);
      if (path !== '/api/sync/push') return answer(path, init);
      const [operation] = JSON.parse(String(init?.body)).operations;
      service.pushed.push(operation.operationId);
      const sequence = String(service.pushed.length);
      return json({
        results: [
          { operationId: operation.operationId, status: 'accepted', snapshots: [], sequence },
        ],
      });
    });
    return service;
  }

  const readyOf = (session: WorkspaceSession) => {
    const workspace = session.getView().workspace;
    if (workspace.kind !== 'ready') throw new Error(`not ready: ${workspace.kind}`);
    return workspace;
  };

  async function refusedWithWork() {
    const fixture = setup();
    fixture.storeAccount();
    const service = refusingService(fixture);
    const session = await fixture.start();
    await vi.waitFor(() => expect(readyOf(session).signInRequired).toBe(true));
    expect(readyOf(session).syncStatus).toBe(STATUS_SIGN_IN);
    const controller = session.getView().controller!;
    for (const [n, name] of ['Errands', 'Garden'].entries()) {
      await controller.command!({
        type: 'list.create',
        id: `0190a000-0000-7000-8000-0000000000b${n}`,
        name,
      });
    }
    await vi.waitFor(() => expect(readyOf(session).pending).toBe(2));
    expect(readyOf(session).lists.map((list) => list.name)).toEqual(['Errands', 'Garden']);
    const queued = (await session.services!.repository.pendingOperations()).map(
      (operation) => operation.operationId,
    );
    return { fixture, service, session, controller, queued };
  }

  it('signs in to the same account by password: everything stays and the queue goes out once', async () => {
    const { fixture, service, session, controller, queued } = await refusedWithWork();
    const account = fixture.desktop.controls.get('account');
    controller.signInAgain!();
    expect(session.getView().signIn).toMatchObject({ dialogOpen: true, again: true });

    service.revoked = false;
    expect(await session.submitPassword('ann@example.com', 'secret')).toBe(true);
    // The open account was the expected one, so no other account's token could be kept.
    expect(fixture.auth.password).toHaveBeenLastCalledWith('ann@example.com', 'secret', USER);
    await vi.waitFor(() => expect(readyOf(session).pending).toBe(0));
    const workspace = readyOf(session);
    expect(workspace.signInRequired).toBe(false);
    expect(workspace.syncStatus).toBe('Sync up to date.');
    expect(service.pushed).toEqual(queued);
    expect(session.getView().signIn).toMatchObject({ dialogOpen: false, error: '' });
    // Nothing of the sign-out ran: the same account record, no erase, no vault wipe.
    expect(fixture.desktop.controls.get('account')).toBe(account);
    expect(fixture.desktop.stored(USER)).not.toBeNull();
    expect(fixture.auth.clear).not.toHaveBeenCalled();
    expect(fixture.wipeVault).not.toHaveBeenCalled();
  });

  it('signs in to the same account through the browser callback as well', async () => {
    const { service, session, controller, queued } = await refusedWithWork();
    controller.signInAgain!();
    await session.browserSignIn();
    expect(session.getView().signIn.browserPending).toBe(true);
    service.revoked = false;
    await session.handleIncomingLink('talvor://auth/callback?code=again&state=s');
    await vi.waitFor(() => expect(readyOf(session).pending).toBe(0));
    expect(readyOf(session).signInRequired).toBe(false);
    expect(service.pushed).toEqual(queued);
    expect(session.getView().signIn).toMatchObject({ dialogOpen: false, browserPending: false });
  });

  it.each([
    ['password', false],
    ['browser', true],
  ])(
    'refuses another account by %s without touching the open one, and offers the sign-out',
    async (_way, browser) => {
      const { fixture, service, session, controller } = await refusedWithWork();
      const account = fixture.desktop.controls.get('account');
      const document = fixture.desktop.stored(USER);
      controller.signInAgain!();
      service.revoked = false;
      if (browser) {
        fixture.auth.callback.mockRejectedValueOnce(new Error('ACCOUNT_MISMATCH'));
        await session.handleIncomingLink('talvor://auth/callback?code=other&state=s');
        expect(fixture.auth.callback).toHaveBeenLastCalledWith(expect.any(String), USER);
      } else {
        expect(await session.submitPassword('other@example.com', 'x')).toBe(false);
      }
      expect(session.getView().signIn).toMatchObject({
        dialogOpen: true,
        offerSignOut: true,
        error: 'Sign out of the current account before switching. Existing local data is retained.',
      });
      await session.refreshView();
      expect(readyOf(session)).toMatchObject({ email: 'ann@example.com', pending: 2 });
      expect(readyOf(session).signInRequired).toBe(true);
      expect(service.pushed).toEqual([]);
      expect(fixture.desktop.controls.get('account')).toBe(account);
      expect(fixture.desktop.stored(USER)).toEqual(document);
      expect(fixture.desktop.stored(OTHER)).toBeNull();

      // The way on is the ordinary sign-out, which asks first.
      session.signOutInstead();
      expect(session.getView().signIn.dialogOpen).toBe(false);
      expect(session.getView().shellCommand).toMatchObject({ name: 'sign-out' });
      expect(fixture.auth.clear).not.toHaveBeenCalled();
    },
  );

  it('opens the ordinary sign-in while no account is open', async () => {
    const fixture = setup();
    const session = await fixture.start();
    session.openSignInAgain();
    expect(session.getView().signIn).toMatchObject({ dialogOpen: true, again: false });
  });
});

describe('links and menu commands', () => {
  it('routes notification links only for an open account and a known entry', async () => {
    const entry = { id: ENTRY, taskIds: [], reminderEntryIds: [], count: 1, read: false };
    const fixture = setup({ inbox: [entry] });
    const signedOut = await fixture.start();
    await signedOut.handleIncomingLink(`talvor://notifications/${ENTRY}`);
    expect(fixture.notifications.list).not.toHaveBeenCalled();
    signedOut.dispose();

    fixture.storeAccount();
    const session = await fixture.start();
    session.navigate('chat');
    await session.handleIncomingLink('talvor://notifications');
    expect(session.getView().currentModule).toBe('tasks');
    await session.handleIncomingLink('talvor://notifications/0190a000-0000-7000-8000-0000000000ff');
    const none = session.getView().workspace;
    expect(none.kind === 'ready' && none.nativeNotificationRequest).toBeUndefined();
    session.setDialog('settingsOpen', true);
    await session.handleIncomingLink(`talvor://notifications/${ENTRY.toUpperCase()}`);
    expect(session.getView().settingsOpen).toBe(false);
    const opened = session.getView().workspace;
    expect(opened.kind === 'ready' && opened.nativeNotificationRequest).toEqual({
      id: ENTRY,
      serial: 1,
    });
  });

  it('acts once on the deep link a page loaded again is given, but on every new toast', async () => {
    const entry = { id: ENTRY, taskIds: [], reminderEntryIds: [], count: 1, read: false };
    const fixture = setup({ inbox: [entry, { ...entry, id: LATER }] });
    fixture.storeAccount();
    const failed = 'talvor://auth/callback?code=used&state=s';
    const toast = `talvor://notifications/${ENTRY}`;
    let started = [failed];
    let taken = [toast];
    fixture.deps.handledLinks = handledLinks;
    fixture.deps.activations.sources = async () => ({ started, taken: taken.splice(0) });
    fixture.auth.callback.mockRejectedValue('AUTH_CALLBACK_INVALID');
    const requests = (session: WorkspaceSession) => {
      const shown = session.getView().workspace;
      return shown.kind === 'ready' ? shown.nativeNotificationRequest : undefined;
    };

    const first = await fixture.start();
    await vi.waitFor(() => expect(requests(first)).toEqual({ id: ENTRY, serial: 1 }));
    expect(first.getView().signIn).toMatchObject({ error: CALLBACK_FAILED, dialogOpen: true });
    // A deep link handed over while the page runs is a start address to the next page.
    fixture.links([`talvor://notifications/${ENTRY}`], 'deep-link');
    await vi.waitFor(() =>
      expect(JSON.parse(sessionStorage.getItem('talvor-handled-links-v1') ?? '[]')).toHaveLength(2),
    );
    first.dispose();
    started = [`talvor://notifications/${ENTRY}`];
    taken = [toast];

    // Loaded again: the toast clicked meanwhile opens; the deep link it was handled as does not.
    const again = await fixture.start();
    await vi.waitFor(() => expect(requests(again)).toEqual({ id: ENTRY, serial: 1 }));
    again.dispose();
    // The failed sign-in is not reopened; a new address after it still opens.
    started = [failed, `talvor://notifications/${LATER}`];
    const third = await fixture.start();
    await vi.waitFor(() => expect(requests(third)).toEqual({ id: LATER, serial: 1 }));
    expect(fixture.auth.callback).toHaveBeenCalledTimes(1);
    expect(third.getView().signIn).toMatchObject({ error: '', dialogOpen: false });
  });

  it('parses notification addresses', () => {
    expect(parseNotificationLink('talvor://notifications/')).toEqual({ id: null });
    expect(parseNotificationLink(`talvor://notifications/${ENTRY}`)).toEqual({ id: ENTRY });
    expect(parseNotificationLink('talvor://notifications/abc')).toBeNull();
    expect(parseNotificationLink('talvor://auth/callback?code=x')).toBeNull();
  });

  it('opens window dialogs, ignores sync without a controller, and numbers shell commands', async () => {
    const fixture = setup();
    const session = new WorkspaceSession(fixture.deps);
    sessions.push(session);
    session.handleDesktopCommand('sync');
    expect(session.getView().controller).toBeNull();
    session.handleDesktopCommand('status');
    session.handleDesktopCommand('about');
    session.handleDesktopCommand('theme');
    session.handleDesktopCommand('theme');
    expect(session.getView()).toMatchObject({
      settingsOpen: true,
      aboutOpen: true,
      shellCommand: { name: 'theme', serial: 2 },
    });
  });
});

describe('sign-out', () => {
  it('erases the local data, clears the inbox and vault, and reports unconfirmed revocation', async () => {
    const fixture = setup({ revoked: false });
    fixture.storeAccount();
    const session = await fixture.start();
    await vi.waitFor(() => expect(fixture.desktop.stored(USER)).not.toBeNull());
    await session.getView().controller!.signOut!();
    expect(session.getView().workspace.kind).toBe('signed-out');
    expect(session.getView().signOutNotice).toBe(REVOCATION_UNCONFIRMED);
    expect(fixture.desktop.documents.has(USER)).toBe(false);
    expect(fixture.notifications.clear).toHaveBeenCalledWith(USER);
    expect(fixture.auth.clear).toHaveBeenCalledWith(USER);
    expect(fixture.wipeVault).toHaveBeenCalled();
    expect(stored(fixture.desktop, 'account')).toBeNull();
    expect(stored(fixture.desktop, 'logout-pending')).toBeNull();
    expect(Object.keys(session.getView().controller!)).toEqual(['signIn', 'signInLabel']);
  });
});

describe('a workspace the service refused to sync', () => {
  const REFUSAL = `sync-refused:${USER}`;
  const shown = (session: WorkspaceSession) => {
    const workspace = session.getView().workspace;
    if (workspace.kind !== 'ready') throw new Error(`not ready: ${workspace.kind}`);
    return { refused: workspace.syncRefused, status: workspace.syncStatus };
  };

  /** The fixture with a service that refuses pulls while `refusing`, and a network to switch. */
  function refusingService() {
    const fixture = setup();
    const net = { refusing: true, online: true, reachable: true };
    const answer = fixture.fetch.getMockImplementation()!;
    fixture.fetch.mockImplementation(async (path: string) => {
      if (!net.reachable) throw new TypeError('Failed to fetch');
      return path === '/api/sync/pull' && net.refusing
        ? json({ code: 'CURSOR_AHEAD' }, 409)
        : answer(path);
    });
    fixture.deps.isOnline = () => net.online;
    fixture.storeAccount();
    const pulls = () => fixture.fetch.mock.calls.filter(([path]) => path === '/api/sync/pull');
    return { fixture, net, pulls };
  }

  it('keeps the refusal on this PC until a sync succeeds, so that every start knows it', async () => {
    const { fixture, net, pulls } = refusingService();
    const first = await fixture.start();
    await vi.waitFor(() => expect(shown(first)).toEqual({ refused: true, status: STATUS_REFUSED }));
    expect(stored(fixture.desktop, REFUSAL)).toBe(true);
    first.dispose();

    // Offline no pass runs at all: the refusal is known from the first view on.
    net.online = false;
    const offline = await fixture.start();
    expect(shown(offline)).toEqual({ refused: true, status: STATUS_REFUSED });
    offline.dispose();

    // Online, a pass that cannot reach the service says nothing of what it holds.
    net.online = true;
    net.reachable = false;
    const tried = pulls().length;
    const unreachable = await fixture.start();
    await vi.waitFor(() => expect(pulls().length).toBeGreaterThan(tried));
    await unreachable.getView().controller!.sync!();
    expect(shown(unreachable)).toEqual({ refused: true, status: STATUS_REFUSED });
    unreachable.dispose();

    // The service takes the workspace again: the record goes, and the next start is ordinary.
    net.reachable = true;
    net.refusing = false;
    const mended = await fixture.start();
    await vi.waitFor(() =>
      expect(shown(mended)).toEqual({ refused: false, status: STATUS_UP_TO_DATE }),
    );
    expect(stored(fixture.desktop, REFUSAL)).toBeNull();
    mended.dispose();
    net.online = false;
    const before = pulls().length;
    const later = await fixture.start();
    expect(shown(later)).toEqual({ refused: false, status: STATUS_WAITING });
    expect(pulls()).toHaveLength(before);
  });

  it('tries a refusal it could not store again, and signing out removes the stored one', async () => {
    const { fixture, net } = refusingService();
    let failing = true;
    fixture.desktop.handlers.set('control_set', ({ key, value }) => {
      if (key === REFUSAL && failing) {
        failing = false;
        throw 'STORAGE_UNAVAILABLE';
      }
      fixture.desktop.controls.set(String(key), JSON.stringify(value ?? null));
      return null;
    });
    const session = await fixture.start();
    await vi.waitFor(() => expect(shown(session).refused).toBe(true));
    expect(failing).toBe(false);
    expect(fixture.desktop.controls.has(REFUSAL)).toBe(false);
    await session.getView().controller!.sync!();
    expect(stored(fixture.desktop, REFUSAL)).toBe(true);

    await session.getView().controller!.signOut!();
    expect(fixture.desktop.controls.has(REFUSAL)).toBe(false);
    net.online = false;
    expect(await session.submitPassword('ann@example.com', 'secret')).toBe(true);
    expect(shown(session)).toEqual({ refused: false, status: STATUS_WAITING });
  });
});

describe('LastModuleStore', () => {
  const make = (
    read: () => Promise<unknown>,
    write: (module: string) => Promise<unknown> = async () => null,
  ) => {
    const shown: string[] = [];
    const notices: string[] = [];
    const store = new LastModuleStore({
      storage: { read, write },
      show: (module) => shown.push(module),
      notice: (text) => notices.push(text),
    });
    return { store, shown, notices };
  };

  it('opens tasks for an unknown stored module and after a failed read', async () => {
    const unknown = make(async () => 'settings');
    await unknown.store.restore();
    expect(unknown.shown).toEqual(['tasks']);
    const failed = make(async () => Promise.reject('STORAGE_UNAVAILABLE'));
    await failed.store.restore();
    expect(failed.shown).toEqual(['tasks']);
    expect(failed.notices).toEqual(["Couldn't restore your last tab. You can still use Talvor."]);
  });

  it('lets only the latest selection report its write', async () => {
    let failFirst: (reason: unknown) => void = () => {};
    const write = vi
      .fn<(module: string) => Promise<null>>()
      .mockImplementationOnce(
        () =>
          new Promise((_resolve, reject) => {
            failFirst = reject;
          }),
      )
      .mockResolvedValueOnce(null);
    const { store, notices } = make(async () => null, write);
    const first = store.select('notes');
    await store.select('chat');
    failFirst('STORAGE_BUSY');
    await first;
    expect(notices).toEqual(['']);
  });
});

describe('checkProfile', () => {
  it('trims the name, keeps only https avatars without credentials, and refuses another user', () => {
    expect(
      checkProfile(
        {
          user: {
            id: USER,
            displayName: `  ${'x'.repeat(120)} `,
            avatarUrl: 'https://a.example/p.png',
          },
        },
        USER,
      ),
    ).toEqual({ displayName: 'x'.repeat(100), avatarUrl: 'https://a.example/p.png' });
    expect(
      checkProfile(
        { user: { id: USER, displayName: ' ', avatarUrl: 'https://u:p@a.example/' } },
        USER,
      ),
    ).toEqual({});
    expect(() => checkProfile({ user: { id: OTHER } }, USER)).toThrow('ACCOUNT_MISMATCH');
  });
});

describe('the background tick', () => {
  it("reads and redraws nothing when nothing changed, and shows another device's change at the next tick", async () => {
    const fixture = setup();
    fixture.storeAccount();
    const session = await fixture.start();
    const calls = () => fixture.desktop.calls.length;
    const settled = async () => {
      let seen = -1;
      while (seen !== calls()) {
        seen = calls();
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    };
    await vi.waitFor(() => expect(fixture.desktop.stored(USER)).not.toBeNull());
    await session.backgroundTick();
    await settled();
    const view = session.getView();
    const [reads, writes] = ['local_read', 'local_write'].map(
      (name) => fixture.desktop.commands(name).length,
    );
    const inboxReads = fixture.notifications.list.mock.calls.length;
    await session.backgroundTick();
    await settled();
    expect(session.getView()).toBe(view);
    expect(fixture.desktop.commands('local_read')).toHaveLength(reads);
    expect(fixture.desktop.commands('local_write')).toHaveLength(writes);
    // The tick's own refresh asks for the inbox; a delivery that showed nothing does not again.
    expect(fixture.notifications.list.mock.calls.length - inboxReads).toBe(1);

    const task = {
      id: '0190a000-0000-7000-8000-0000000000f1',
      userId: USER,
      createdAt: '2026-03-02T08:00:00.000Z',
      updatedAt: '2026-03-02T08:00:00.000Z',
      deletedAt: null,
      revision: 1,
      localVersion: 1,
      title: 'From the phone',
      description: '',
      listId: null,
      parentTaskId: null,
      status: 'open',
      priority: 'none',
      starred: false,
      due: null,
      scheduled: null,
      completedAt: null,
      tagIds: [],
      routineId: null,
    };
    const quiet = fixture.fetch.getMockImplementation()!;
    fixture.fetch.mockImplementation(async (path: string, init?: RequestInit) =>
      path === '/api/sync/pull' && JSON.parse(String(init?.body)).cursor === '0'
        ? json({
            events: [{ sequence: '1', snapshots: [{ kind: 'task', entity: task }] }],
            nextCursor: '1',
            watermark: '1',
            hasMore: false,
          })
        : path === '/api/sync/pull'
          ? json({ events: [], nextCursor: '1', watermark: '1', hasMore: false })
          : quiet(path),
    );
    await session.backgroundTick();
    await settled();
    const workspace = session.getView().workspace;
    expect(workspace.kind === 'ready' && workspace.tasks.map((shown) => shown.title)).toEqual([
      'From the phone',
    ]);
  });
  it('starts no work while the page writes its drafts before the program ends', async () => {
    const fixture = setup();
    fixture.storeAccount();
    const session = await fixture.start();
    await vi.waitFor(() => expect(fixture.desktop.stored(USER)).not.toBeNull());
    await new Promise((resolve) => setTimeout(resolve, 100));
    const before = [fixture.desktop.calls.length, fixture.fetch.mock.calls.length];
    const badges = fixture.notifications.refreshBadge.mock.calls.length;
    session.exiting = true;
    await session.backgroundTick();
    await session.requestSync(true);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect([fixture.desktop.calls.length, fixture.fetch.mock.calls.length]).toEqual(before);
    expect(fixture.notifications.refreshBadge.mock.calls.length).toBe(badges);
  });
});

describe('notification delivery', () => {
  it('reads the document for a refresh only after it was written', async () => {
    const fixture = setup();
    fixture.storeAccount();
    const session = await fixture.start();
    const reads = () => fixture.desktop.commands('local_read').length;
    // The start-up's sync and deliveries run on their own; the counts start once they are done.
    const quiet = async () => {
      let seen = -1;
      while (seen !== reads()) {
        seen = reads();
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    };
    await vi.waitFor(() => expect(fixture.desktop.stored(USER)).not.toBeNull());
    await quiet();
    await session.refreshView();
    const before = reads();
    await session.refreshView(true);
    await session.refreshView();
    expect(reads()).toBe(before);
    // Another writer (the assistant's actions have a repository of their own) moves the stored
    // document on: a refresh reads it, the sync schedule's refresh does not.
    await new LocalRepository(desktopDocumentPort(USER), USER, DEVICE).commit(
      {
        operationId: '0190a000-0000-7000-8000-0000000000c1',
        deviceId: DEVICE,
        command: { type: 'list.create', id: '0190a000-0000-7000-8000-0000000000b2', name: 'Home' },
        baseRevisions: {},
      },
      '2026-03-02T09:00:00.000Z',
    );
    const elsewhere = reads();
    await session.refreshView(true);
    expect(reads()).toBe(elsewhere);
    await session.refreshView();
    expect(reads()).toBe(elsewhere + 1);

    // The session's own changes are shown from the copy its repository wrote, without reading
    // the document back; so is a write of the repository since the last refresh.
    // (The change itself reads once: the document it starts from was written elsewhere.)
    const beforeChange = reads() + 1;
    await session.getView().controller!.command!({
      type: 'list.create',
      id: '0190a000-0000-7000-8000-0000000000b1',
      name: 'Errands',
    });
    await quiet();
    const { repository } = session.services!;
    await repository.retryFailedReminders();
    await session.refreshView(true);
    expect(reads()).toBe(beforeChange);
    expect(session.loaded?.writes).toBe(repository.writes);
    expect(session.loaded?.generation).toBe((await repository.read()).generation);
    const workspace = session.getView().workspace;
    expect(workspace.kind === 'ready' && workspace.lists.map((list) => list.name)).toEqual([
      'Home',
      'Errands',
    ]);
  });

  it('retries a failed reminder delivery once asked, and only then', async () => {
    const fixture = setup();
    fixture.storeAccount();
    fixture.notifications.submit.mockRejectedValueOnce(new Error('TOAST_FAILED'));
    const session = await fixture.start();
    const ready = () => {
      const workspace = session.getView().workspace;
      if (workspace.kind !== 'ready') throw new Error('not ready');
      return workspace;
    };
    const entryId = '0190a000-0000-7000-8000-0000000000a1';
    await session.getView().controller!.command!({
      type: 'reminderEntry.create',
      id: entryId,
      entry: {
        title: 'Renew passport',
        description: '',
        anchorDate: '2026-03-02',
        intervalMonths: null,
        daysBefore: 0,
        // Due at the moment it is created: an earlier time would come before its creation.
        time: '09:00',
        timezone: 'UTC',
      },
    });
    await vi.waitFor(() => expect(fixture.notifications.submit).toHaveBeenCalledTimes(1));
    await vi.waitFor(() => expect(ready().deliveryIssues).toBe(1));
    expect(ready().notificationStatus).toBe(NOTIFICATIONS_FAILED);

    // Later deliveries leave the failed one alone.
    await session.deliverDueReminders();
    expect(fixture.notifications.submit).toHaveBeenCalledTimes(1);

    await session.getView().controller!.retryNotifications!();
    expect(fixture.notifications.submit).toHaveBeenCalledTimes(2);
    expect(fixture.notifications.submit).toHaveBeenLastCalledWith(
      USER,
      1,
      [],
      [entryId],
      [{ reminderEntryId: entryId, dueDate: '2026-03-02' }],
    );
    await vi.waitFor(() => expect(ready().deliveryIssues).toBe(0));
    expect(ready().notificationStatus).toBe(NOTIFICATIONS_SUBMITTED);
  });
});
