// @vitest-environment happy-dom
// The workspace shell: navigation through the leave guard, menu commands once per serial, the
// sign-out confirmation from any module, display settings saved from the latest preferences, and
// the tasks header's list rules.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createRef, type RefObject } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UiPreferences } from '../../model';
import { CREATED, makeList, makeNote, makeTask } from '../../model/test-fixtures';
import { idOf } from '../../model/test-fixtures';
import { readyWorkspace } from '../../screens/manager/manager-test-support';
import type { ModuleId } from '../../screens/registry';
import type {
  ReadyWorkspace,
  ShellCommand,
  WorkspaceController,
} from '../../store/workspace-contract';
import { STATUS_OFFLINE, STATUS_REFUSED, STATUS_UP_TO_DATE } from '../../store/sync';
import { PreferenceSaveQueue, preferencesRecord, readDisplaySettings } from './display-settings';
import { activeFilterCount } from './tasks-header';
import { tasksHeaderState } from './tasks-header-state';
import { WorkspaceShell } from './workspace-shell';

afterEach(cleanup);

const PREFERENCES: UiPreferences = {
  version: 5,
  view: 'All tasks',
  dark: false,
  listFilter: 'active',
  priorities: ['none', 'low', 'medium', 'high'],
  hiddenListIds: [],
  sorts: {},
  listsExpanded: true,
  taskExpanded: true,
  calendarMonth: '2026-12',
  displayMode: 'week',
  gridColumns: 3,
};

function controller(fields: Partial<WorkspaceController> = {}): WorkspaceController {
  return {
    signIn: () => undefined,
    signInLabel: 'Sign in',
    savePreferences: vi.fn(async () => undefined),
    signOut: vi.fn(async () => undefined),
    ...fields,
  };
}

interface Mounted {
  navigate: ReturnType<typeof vi.fn>;
  rerender(fields: { command?: ShellCommand | null; module?: ModuleId }): void;
  exitRef: RefObject<(() => Promise<boolean>) | null>;
}

function mount(
  options: {
    module?: ModuleId;
    workspace?: ReadyWorkspace;
    controller?: WorkspaceController;
    command?: ShellCommand | null;
  } = {},
): Mounted {
  const navigate = vi.fn();
  const exitRef = createRef<(() => Promise<boolean>) | null>() as RefObject<
    (() => Promise<boolean>) | null
  >;
  const workspace = options.workspace ?? readyWorkspace({ preferences: PREFERENCES });
  const control = options.controller ?? controller();
  const fetcher = vi.fn(async () => new Response('{}', { status: 404 }));
  let module: ModuleId = options.module ?? 'tasks';
  let command: ShellCommand | null = options.command ?? null;
  const view = () => (
    <WorkspaceShell
      platform="Desktop"
      workspace={workspace}
      controller={control}
      currentModule={module}
      onNavigate={navigate}
      shellCommand={command}
      beforeExitRef={exitRef}
      fetcher={fetcher}
    />
  );
  const result = render(view());
  return {
    navigate,
    exitRef,
    rerender(fields) {
      if (fields.command !== undefined) command = fields.command;
      if (fields.module !== undefined) module = fields.module;
      result.rerender(view());
    },
  };
}

describe('workspace shell', () => {
  it('starts the guide a card asks for, and the Quick guide of the shown module', async () => {
    const decided = { version: 1, status: 'completed', updatedAt: '2026-12-01T10:00:00.000Z' };
    const productTour = { read: vi.fn(async () => decided), write: vi.fn(async () => undefined) };
    const shell = mount({ module: 'guide', controller: controller({ productTour } as never) });
    fireEvent.click(await screen.findByRole('button', { name: 'Start guide: Notes' }));
    await waitFor(() => expect(shell.navigate).toHaveBeenCalledWith('notes'));
    expect(
      screen.queryByRole('complementary', { name: 'Get to know Talvor in 1 minute' }),
    ).toBeNull();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(productTour.write).toHaveBeenCalled());
    shell.navigate.mockClear();
    shell.rerender({ module: 'reminders' });
    shell.rerender({ command: { name: 'quick-guide', serial: 1 } });
    await waitFor(() => expect(shell.navigate).toHaveBeenCalledWith('reminders'));
    fireEvent.keyDown(document.body, { key: 'Escape' });
  });

  it('carries out a menu command once per serial and ignores "new-item" where nothing is created', async () => {
    const shell = mount({ module: 'notes' });
    await screen.findByRole('region', { name: 'Notes' });
    shell.rerender({ command: { name: 'tasks', serial: 1 } });
    await waitFor(() => expect(shell.navigate).toHaveBeenCalledWith('tasks'));
    shell.rerender({ command: { name: 'tasks', serial: 1 } });
    shell.rerender({ module: 'chat' });
    shell.rerender({ command: { name: 'new-item', serial: 2 } });
    await act(async () => undefined);
    expect(shell.navigate).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['theme', 'dashboard'],
    ['new-item', 'dashboard'],
    ['quick-guide', 'notes'],
  ] as const)(
    'leaves the "%s" command given before it mounted alone and runs the next one',
    async (name, module) => {
      const savePreferences = vi.fn(async (_record: unknown) => undefined);
      const shell = mount({
        module,
        controller: controller({ savePreferences }),
        command: { name, serial: 4 },
      });
      await waitFor(() => expect(savePreferences).toHaveBeenCalledTimes(1));
      await act(async () => new Promise((resolve) => setTimeout(resolve, 50)));
      expect(shell.navigate).not.toHaveBeenCalled();
      expect(savePreferences).toHaveBeenCalledTimes(1);
      expect(document.querySelector('.theme-dark')).toBeNull();
      expect(screen.queryByRole('complementary', { name: /Get to know Talvor/ })).toBeNull();
      shell.rerender({ command: { name: 'theme', serial: 5 } });
      await waitFor(() => expect(document.querySelector('.theme-dark')).not.toBeNull());
    },
  );

  it('opens the notification centre on the "notifications" command and closes it on the next', async () => {
    const shell = mount({ module: 'dashboard' });
    const bell = screen.getByRole('button', { name: 'Notifications' });
    expect(bell.getAttribute('aria-expanded')).toBe('false');
    shell.rerender({ command: { name: 'notifications', serial: 1 } });
    await waitFor(() => expect(bell.getAttribute('aria-expanded')).toBe('true'));
    shell.rerender({ command: { name: 'notifications', serial: 2 } });
    await waitFor(() => expect(bell.getAttribute('aria-expanded')).toBe('false'));
  });

  it('opens the task editor for "Create task" pressed before the tasks screen has loaded, and for Ctrl+N', async () => {
    const create = vi.fn(async () => undefined);
    mount({ controller: controller({ create } as never) });
    fireEvent.click(screen.getByRole('button', { name: 'Create task' }));
    const title = () => screen.findByLabelText('Task Title', { exact: false }, { timeout: 15000 });
    expect(await title()).toBeTruthy();
    cleanup();
    const shell = mount({ controller: controller({ create } as never) });
    shell.rerender({ command: { name: 'new-item', serial: 1 } });
    expect(await title()).toBeTruthy();
  }, 40000);

  it('turns "new-item" in the dashboard into a new task in the tasks module', async () => {
    const shell = mount({ module: 'dashboard' });
    shell.rerender({ command: { name: 'new-item', serial: 1 } });
    await waitFor(() => expect(shell.navigate).toHaveBeenCalledWith('tasks'));
  });

  it('opens the sign-out confirmation from any module and signs out on confirmation', async () => {
    const signOut = vi.fn(async () => undefined);
    mount({
      module: 'notes',
      workspace: readyWorkspace({ preferences: PREFERENCES, pending: 3 }),
      controller: controller({ signOut }),
    });
    fireEvent.click(screen.getAllByText('Sign out')[0]);
    await screen.findByText('Sign out of this PC?');
    expect(
      screen.getByText(
        "3 changes have not synced. Signing out will discard this account's local tasks and pending changes.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByText('Discard local data and sign out'));
    await waitFor(() => expect(signOut).toHaveBeenCalledTimes(1));
  });

  it('offers signing in again in the sidebar, the account menu and the sign-out warning once the session is refused', async () => {
    const signInAgain = vi.fn();
    const signOut = vi.fn(async () => undefined);
    mount({
      workspace: readyWorkspace({ preferences: PREFERENCES, pending: 4, signInRequired: true }),
      controller: controller({ signOut, signInAgain }),
    });
    const footer = document.querySelector('.sidebar-footer') as HTMLElement;
    const offers = () => within(footer).getAllByRole('button', { name: 'Sign in again' });
    // The sidebar's button and the account menu's entry.
    expect(offers()).toHaveLength(2);
    fireEvent.click(offers()[0]);
    expect(signInAgain).toHaveBeenCalledTimes(1);

    fireEvent.click(within(footer).getByText('Sign out'));
    const dialog = (await screen.findByText('Sign out of this PC?')).closest('dialog')!;
    expect(
      within(dialog).getByText(
        'Sign in again to send them first. They stay on this PC until they are synced.',
      ),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Sign in again' }));
    expect(signInAgain).toHaveBeenCalledTimes(2);
    await waitFor(() => expect(dialog.hasAttribute('open')).toBe(false));
    expect(signOut).not.toHaveBeenCalled();
  });

  it('says this PC may hold the only copy while the service refuses the workspace, and keeps it by default', async () => {
    const signOut = vi.fn(async () => undefined);
    const tasks = Array.from({ length: 18 }, (_, index) =>
      makeTask(idOf(200 + index), { deletedAt: index === 17 ? CREATED : null }),
    );
    const notes = Array.from({ length: 4 }, (_, index) => makeNote(idOf(300 + index)));
    const shell = mount({
      workspace: readyWorkspace({
        preferences: PREFERENCES,
        tasks,
        notes,
        syncStatus: STATUS_REFUSED,
        syncRefused: true,
      }),
      controller: controller({ signOut }),
    });
    shell.rerender({ command: { name: 'sign-out', serial: 1 } });
    const dialog = (await screen.findByText('Sign out of this PC?')).closest('dialog')!;
    expect(
      within(dialog).getByText(
        'The Talvor service refused to sync this workspace, so this PC may hold the only copy of its 17 tasks and 4 notes. Signing out removes them from this PC.',
      ),
    ).toBeTruthy();
    expect(
      within(dialog).queryByText(
        "This account's local data and credentials will be removed from this PC.",
      ),
    ).toBeNull();
    // Enter keeps the workspace: the focused button is Cancel.
    const cancel = within(dialog).getByRole('button', { name: 'Cancel' });
    await waitFor(() => expect(document.activeElement).toBe(cancel));
    fireEvent.click(cancel);
    await waitFor(() => expect(dialog.hasAttribute('open')).toBe(false));
    expect(signOut).not.toHaveBeenCalled();
  });

  it('names no contents when the refused workspace is empty, and none once a sync succeeded', async () => {
    const refused = readyWorkspace({ preferences: PREFERENCES, syncRefused: true });
    const shell = mount({ workspace: refused });
    shell.rerender({ command: { name: 'sign-out', serial: 1 } });
    await screen.findByText(
      'The Talvor service refused to sync this workspace, so this PC may hold its only copy. Signing out removes it from this PC.',
    );
    cleanup();
    const synced = mount({
      workspace: readyWorkspace({ preferences: PREFERENCES, tasks: [makeTask(idOf(400))] }),
    });
    synced.rerender({ command: { name: 'sign-out', serial: 1 } });
    await screen.findByText(
      "This account's local data and credentials will be removed from this PC.",
    );
    expect(screen.queryByText(/may hold/)).toBeNull();
  });

  it('offers no sign-in again while the session is accepted, and opens the sign-out on its command', async () => {
    const shell = mount({
      workspace: readyWorkspace({ preferences: PREFERENCES, pending: 4, signInRequired: false }),
      controller: controller({ signInAgain: vi.fn() }),
    });
    expect(screen.queryByRole('button', { name: 'Sign in again' })).toBeNull();
    shell.rerender({ command: { name: 'sign-out', serial: 7 } });
    await screen.findByText('Sign out of this PC?');
    expect(screen.queryByRole('button', { name: 'Sign in again' })).toBeNull();
    expect(screen.getByText('Discard local data and sign out')).toBeTruthy();
  });

  it('leads a change the service did not take from the sidebar to its review', async () => {
    const failed = {
      operationId: idOf(100),
      code: 'VALIDATION_FAILED',
      canRetry: false,
      reviewVersion: 'v1',
    };
    const shell = mount({
      module: 'notes',
      workspace: readyWorkspace({
        preferences: PREFERENCES,
        // The pass that pushed it ended well; the rejected change is among those not taken.
        syncStatus: STATUS_UP_TO_DATE,
        pending: 2,
        failures: [failed],
      }),
    });
    const footer = document.querySelector('.sidebar-footer') as HTMLElement;
    expect(footer.querySelector('.sidebar-sync-status')!.textContent).toBe(
      '1 change needs your review before it can sync. It is saved on this PC.',
    );
    fireEvent.click(within(footer).getByRole('button', { name: 'Review changes' }));
    await waitFor(() => expect(shell.navigate).toHaveBeenCalledWith('tasks'));
    shell.rerender({ module: 'tasks' });
    const review = await waitFor(() => {
      const open = document.querySelector<HTMLDialogElement>('dialog.sync-review-dialog[open]');
      expect(open).not.toBeNull();
      return open!;
    });
    expect(review.textContent).toContain("A comparison isn't available for this saved change.");
    // Closed, it stays closed: the request was taken once.
    fireEvent.click(within(review).getByRole('button', { name: 'Later', hidden: true }));
    await waitFor(() => expect(review.open).toBe(false));
    shell.rerender({});
    expect(review.open).toBe(false);
  });

  it('offers a sync again beside the text of a sync the service refused, and only there', async () => {
    let finish: () => void = () => undefined;
    const sync = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    mount({
      workspace: readyWorkspace({ preferences: PREFERENCES, syncStatus: STATUS_REFUSED }),
      controller: controller({ sync }),
    });
    const footer = document.querySelector('.sidebar-footer') as HTMLElement;
    expect(footer.querySelector('.sidebar-sync-status')!.textContent).toBe(STATUS_REFUSED);
    const again = within(footer).getByRole('button', { name: 'Sync now' });
    fireEvent.click(again);
    fireEvent.click(again);
    expect(sync).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(again.textContent).toBe('Syncing...'));
    await act(async () => finish());
    expect(again.textContent).toBe('Sync now');
    cleanup();

    mount({
      workspace: readyWorkspace({ preferences: PREFERENCES, syncStatus: STATUS_OFFLINE }),
      controller: controller({ sync }),
    });
    expect(screen.queryByRole('button', { name: 'Sync now' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Review changes' })).toBeNull();
  });

  it('fills the before-exit reference while mounted and empties it when unmounted', async () => {
    const shell = mount();
    await act(async () => undefined);
    expect(typeof shell.exitRef.current).toBe('function');
    cleanup();
    expect(shell.exitRef.current).toBeNull();
  });

  it('toggles the dark theme on the "theme" command and saves it with the display settings', async () => {
    const savePreferences = vi.fn(async (_record: unknown) => undefined);
    const shell = mount({ controller: controller({ savePreferences }) });
    await waitFor(() => expect(savePreferences).toHaveBeenCalledTimes(1));
    shell.rerender({ command: { name: 'theme', serial: 1 } });
    await waitFor(() => expect(savePreferences).toHaveBeenCalledTimes(2));
    const saved = savePreferences.mock.calls[1][0] as UiPreferences;
    expect(saved).toMatchObject({ version: 5, dark: true, displayMode: 'week', gridColumns: 3 });
    expect(document.querySelector('.talvor-shell')?.classList.contains('theme-dark')).toBe(true);
  });
});

describe('display settings', () => {
  it('fills the defaults the preferences lack', () => {
    expect(readDisplaySettings(undefined)).toEqual({
      displayMode: 'list',
      weekColumns: 7,
      gridColumns: 2,
      notesDisplayMode: 'grid',
      documentsDisplayMode: 'grid',
      notesSort: 'updated',
      documentsSort: 'updated',
      gridCardOrder: [],
      dark: false,
    });
    expect(
      readDisplaySettings({ ...PREFERENCES, displayMode: undefined, view: 'Calendar' }),
    ).toMatchObject({ displayMode: 'calendar', gridColumns: 3 });
  });

  it('builds each queued record when it runs, so a save in between is kept', async () => {
    let stored: UiPreferences = { ...PREFERENCES, dateFormat: 'YYYY-MM-DD' };
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    const writes: UiPreferences[] = [];
    const log = vi.fn();
    let first = true;
    const queue = new PreferenceSaveQueue(
      async (record) => {
        if (first) {
          first = false;
          await gate;
          throw new Error('STORAGE_BUSY');
        }
        writes.push(record);
        stored = record;
      },
      () => preferencesRecord(stored, readDisplaySettings(stored), '2026-12'),
      log,
    );
    const one = queue.enqueue();
    const two = queue.enqueue();
    // The account settings screen saves its date format while the first save waits.
    stored = { ...stored, dateFormat: 'DD/MM/YYYY', timeFormat: '12h' };
    release();
    await Promise.all([one, two]);
    expect(log).toHaveBeenCalledWith(
      'Background workspace display settings save failed:',
      expect.any(Error),
    );
    expect(writes).toHaveLength(1);
    expect(writes[0]).toMatchObject({ dateFormat: 'DD/MM/YYYY', timeFormat: '12h' });
  });

  it('stores fixed values for the task filters', () => {
    const record = preferencesRecord(
      { ...PREFERENCES, listFilter: 'archived', priorities: ['high'], sorts: { default: 'due' } },
      readDisplaySettings(PREFERENCES),
      '2027-01',
    );
    expect(record).toMatchObject({
      view: 'All tasks',
      listFilter: 'active',
      priorities: ['none', 'low', 'medium', 'high'],
      hiddenListIds: [],
      sorts: {},
      calendarMonth: '2027-01',
    });
  });
});

describe('tasks header rules', () => {
  const work = makeList(idOf(1), { name: 'Work' });
  const old = makeList(idOf(2), { name: 'Old', archivedAt: '2026-01-01T00:00:00.000Z' });
  const gone = makeList(idOf(3), { name: 'Gone', deletedAt: '2026-01-01T00:00:00.000Z' });

  it.each([
    ['all lists', [work], 'active', 'all', 'all', [], true],
    [
      'a list hides every other card',
      [work, old],
      'active',
      work.id,
      work.id,
      ['default', old.id],
      true,
    ],
    ['a deleted selection counts as all', [work, gone], 'active', gone.id, 'all', [], true],
    [
      'a selection the status filter hides counts as all',
      [work, old],
      'active',
      old.id,
      'all',
      [],
      true,
    ],
    [
      'archived with no archived lists leaves nothing to create in',
      [work],
      'archived',
      'all',
      'all',
      [],
      false,
    ],
    [
      'archived with an archived list still has no open list',
      [old],
      'archived',
      'all',
      'all',
      [],
      false,
    ],
  ] as const)('%s', (_, lists, status, selected, effective, hidden, anyVisible) => {
    const state = tasksHeaderState([...lists], status, selected);
    expect(state.effectiveList).toBe(effective);
    expect(state.hiddenListIds).toEqual(hidden);
    expect(state.anyListVisible).toBe(anyVisible);
  });

  it('counts the filters that differ from their defaults', () => {
    const defaults = {
      view: 'All tasks',
      listStatus: 'active',
      priorities: ['none', 'low', 'medium', 'high'],
    } as const;
    expect(activeFilterCount(defaults, 'all')).toBe(0);
    expect(
      activeFilterCount({ view: 'Today', listStatus: 'archived', priorities: ['high'] }, idOf(1)),
    ).toBe(4);
  });
});
