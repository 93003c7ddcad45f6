// @vitest-environment happy-dom
// The update status hook's ordering and automatic download, and what the window dialogs show.
import {
  act,
  cleanup,
  fireEvent,
  render,
  renderHook,
  screen,
  waitFor,
} from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  INITIAL_UPDATE_STATUS,
  updateErrorText,
  useDesktopUpdates,
  type UpdateSource,
  type UpdateStatus,
} from './desktop-updates';
import { UpdateDialog, WindowsSettingsDialog, type SyncSection } from './window-dialogs';

afterEach(cleanup);

const status = (change: Partial<UpdateStatus>): UpdateStatus => ({
  ...INITIAL_UPDATE_STATUS,
  sequence: 1,
  ...change,
});

function fakeSource(answers: Partial<Record<keyof UpdateSource['commands'], unknown>> = {}) {
  let emit: (payload: unknown) => void = () => {};
  const answer = (name: keyof UpdateSource['commands']) =>
    vi.fn(async () => {
      const value = answers[name];
      if (value instanceof Error) throw value.message;
      return value ?? status({ sequence: 0 });
    });
  const source: UpdateSource = {
    commands: {
      status: answer('status'),
      check: answer('check'),
      download: answer('download'),
      install: answer('install'),
      automatic: answer('automatic'),
    },
    listen: vi.fn(async (_event: string, handler: (payload: unknown) => void) => {
      emit = handler;
      return () => {};
    }),
  };
  return { source, emit: (payload: unknown) => act(() => emit(payload)) };
}

describe('useDesktopUpdates', () => {
  it('keeps the newest status whatever order the event and the answers arrive in', async () => {
    const { source, emit } = fakeSource({ check: status({ sequence: 8, phase: 'current' }) });
    const { result } = renderHook(() => useDesktopUpdates(source));
    await waitFor(() => expect(source.commands.status).toHaveBeenCalled());
    await act(() => result.current.check());
    emit(status({ sequence: 7, phase: 'checking' }));
    expect(result.current.snapshot.phase).toBe('current');
    emit(status({ sequence: 9, phase: 'error', error: 'UPDATE_CACHE_INVALID' }));
    expect(result.current.error).toBe(updateErrorText('UPDATE_CACHE_INVALID'));
  });

  it.each([
    ['available', 1],
    ['current', 0],
  ])('turning automatic on while %s downloads %i times', async (phase, downloads) => {
    const { source } = fakeSource({
      automatic: status({ sequence: 2, automatic: true, phase: phase as UpdateStatus['phase'] }),
    });
    const { result } = renderHook(() => useDesktopUpdates(source));
    await act(() => result.current.automatic(true));
    expect(source.commands.download).toHaveBeenCalledTimes(downloads);
    expect(result.current.preferencePending).toBe(false);
  });

  it('shows the unavailable text for a rejected command and keeps the snapshot', async () => {
    const { source } = fakeSource({ check: new Error('UPDATE_UNAVAILABLE') });
    const { result } = renderHook(() => useDesktopUpdates(source));
    expect(await act(() => result.current.check())).toBeNull();
    expect(result.current.error).toMatch(/^Couldn't complete the update/);
    expect(result.current.snapshot.phase).toBe('idle');
  });
});

function renderUpdateDialog(snapshot: UpdateStatus) {
  const handlers = { onCheck: vi.fn(), onDownload: vi.fn(), onRestart: vi.fn() };
  render(
    <UpdateDialog
      open
      version="0.1.128"
      snapshot={snapshot}
      error=""
      preferencePending={false}
      onAutomatic={() => {}}
      onClose={() => {}}
      {...handlers}
    />,
  );
  return handlers;
}

describe('UpdateDialog', () => {
  it('disables checking in development', () => {
    renderUpdateDialog(status({ phase: 'development' }));
    expect(screen.getByText('Updates are available in the installed app')).toBeTruthy();
    expect(
      (screen.getByRole('button', { name: 'Check for updates' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it('shows an indeterminate bar and no total while the size is unknown', () => {
    renderUpdateDialog(status({ phase: 'downloading', version: '0.2.0', downloaded: 3_670_016 }));
    expect(screen.getByText('Downloading version 0.2.0...')).toBeTruthy();
    expect(screen.getByRole('progressbar').hasAttribute('value')).toBe(false);
    expect(screen.getByText('3.5 MB')).toBeTruthy();
  });

  it('caps the progress at the total and names both sizes', () => {
    renderUpdateDialog(
      status({ phase: 'downloading', version: '0.2.0', downloaded: 9e6, total: 5_242_880 }),
    );
    expect(screen.getByRole('progressbar').getAttribute('value')).toBe('5242880');
    expect(screen.getByText('8.6 MB of 5.0 MB')).toBeTruthy();
  });

  it('offers the restart when ready and the download when available', () => {
    const ready = renderUpdateDialog(status({ phase: 'ready', version: '0.2.0', notes: 'Fixes' }));
    fireEvent.click(screen.getByRole('button', { name: 'Restart to update' }));
    expect(ready.onRestart).toHaveBeenCalled();
    expect(screen.getByText('Fixes').className).toBe('desktop-release-notes');
    cleanup();
    const available = renderUpdateDialog(status({ phase: 'available', version: '0.2.0' }));
    fireEvent.click(screen.getByRole('button', { name: 'Download update' }));
    expect(available.onDownload).toHaveBeenCalled();
  });
});

function renderSettings(
  sync: Partial<SyncSection> | null,
  extra: Partial<Parameters<typeof WindowsSettingsDialog>[0]> = {},
) {
  render(
    <WindowsSettingsDialog
      open
      onClose={() => {}}
      sync={
        sync === null
          ? undefined
          : { pending: 0, offline: false, remoteReady: true, failures: 0, ...sync }
      }
      startup
      startupPending={false}
      startupError=""
      notice=""
      canTest
      onStartup={() => {}}
      onTest={async () => {}}
      onNotifications={() => {}}
      {...extra}
    />,
  );
}

describe('WindowsSettingsDialog', () => {
  it.each([
    [false, true],
    [true, false],
    [null, false],
  ])('says a click cannot open Talvor only when the desktop says so (%s)', (clicks, said) => {
    renderSettings(null, { notificationClicks: clicks });
    const text = /notifications can't open Talvor when clicked/;
    expect(screen.queryByText(text) !== null).toBe(said);
  });

  it.each([
    [{ status: 'Sync up to date' }, 'Up to date.'],
    [{ status: 'Sync up to date.', pending: 1 }, '1 change waiting to sync.'],
    [{ status: 'Waiting to sync.' }, 'Waiting to sync.'],
    [{ status: "Couldn't connect.", offline: true }, 'Offline. Changes are saved on this PC.'],
    [{ status: 'Sync up to date.', remoteReady: false }, 'Sign in to resume sync.'],
    [{ status: "Couldn't connect." }, 'Sync needs attention. Your local work is safe.'],
  ])('sync %j reads %s', (sync, line) => {
    renderSettings(sync);
    expect(screen.getByText(line)).toBeTruthy();
  });

  it('explains a status that needs attention and counts changes to review', () => {
    renderSettings({ status: 'Something else', failures: 2 });
    expect(screen.getByText('Sync details')).toBeTruthy();
    expect(screen.getByText('Something else')).toBeTruthy();
    expect(screen.getByText('2 changes need review. Open Tasks to review them.')).toBeTruthy();
  });

  it('shows the save-failure text when Sync now fails, and re-enables the button', async () => {
    const onSync = vi.fn(async () => Promise.reject(new Error('AUTH_REQUIRED')));
    renderSettings({ status: 'Sync up to date.', onSync });
    fireEvent.click(screen.getByRole('button', { name: 'Sync now' }));
    expect(await screen.findByText('Please sign in again to continue. Your saved work is safe.'));
    expect((screen.getByRole('button', { name: 'Sync now' }) as HTMLButtonElement).disabled).toBe(
      false,
    );
  });

  it('opens notification details for a blocked status in any case, and hides sync signed out', () => {
    renderSettings(null, { notificationStatus: 'Windows BLOCKED notifications' });
    expect(screen.getByText('Notification details')).toBeTruthy();
    expect(screen.queryByText('Sync now')).toBeNull();
    cleanup();
    renderSettings(null, { notificationStatus: 'Fine', deliveryIssues: 1 });
    expect(
      screen.getByText(
        '1 submission failed or is uncertain. Uncertain submissions are not replayed automatically.',
      ),
    ).toBeTruthy();
  });

  it('retries failed deliveries from the notification details and reports a failure', async () => {
    const onRetryNotifications = vi.fn(async () => Promise.reject(new Error('DISK_FULL')));
    renderSettings(null, { notificationStatus: 'Fine', deliveryIssues: 0, onRetryNotifications });
    expect(screen.queryByRole('button', { name: 'Retry notifications' })).toBeNull();
    cleanup();
    renderSettings(null, {
      notificationStatus: 'Notification submission failed. Use Retry notifications to try again.',
      deliveryIssues: 2,
      onRetryNotifications,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Retry notifications' }));
    expect(onRetryNotifications).toHaveBeenCalledTimes(1);
    expect((await screen.findByRole('alert')).textContent).toBe(
      "Couldn't retry notifications. Please try again.",
    );
    expect(
      (screen.getByRole('button', { name: 'Retry notifications' }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });
});
