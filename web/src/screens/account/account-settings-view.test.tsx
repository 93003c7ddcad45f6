// @vitest-environment happy-dom
// The account page's own cards: the profile, the accent colour and the regional formats with
// their preview and save; the password card has its own test.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACCENT_PALETTE } from '../../app/accent-colors';
import type { UiPreferences } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { readyWorkspace } from '../manager/manager-test-support';
import { AccountSettingsView } from './account-settings-view';
import { SWATCH_SHADES } from './appearance-settings';
import { RegionalSettings, SAVED_NOTICE_MS } from './regional-settings';

const PREFERENCES = {
  version: 1,
  view: 'All tasks',
  dark: false,
  listFilter: 'active',
  priorities: ['high', 'medium', 'low', 'none'],
  hiddenListIds: [],
  sorts: {},
  listsExpanded: true,
  taskExpanded: false,
  calendarMonth: '2026-03',
} as UiPreferences;

// 23:05 UTC on 1 March: already 2 March, 06:05 in Ho Chi Minh City.
const NOW = new Date('2026-03-01T23:05:00Z');

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  // A few zones instead of every one the engine knows keeps the open list quick to render.
  vi.spyOn(Intl, 'supportedValuesOf').mockReturnValue([
    'America/New_York',
    'Asia/Ho_Chi_Minh',
    'Europe/London',
  ]);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function controller(fields: Partial<WorkspaceController> = {}) {
  const mocks = {
    saveTimezone: vi.fn(async (_zone: string) => {}),
    savePreferences: vi.fn(async (_preferences: unknown) => {}),
    saveAppearance: vi.fn(async (_color: string) => {}),
    retryAppearance: vi.fn(async () => {}),
  };
  const control: WorkspaceController = {
    signIn: () => {},
    signInLabel: 'Sign in',
    ...mocks,
    ...fields,
  };
  return Object.assign(control, { mocks });
}

// A fetcher that never answers: the password card stays loading, out of these tests' way.
const silentFetch = () => new Promise<Response>(() => {});

function page(workspace: ReadyWorkspace, control: WorkspaceController) {
  return render(
    <AccountSettingsView workspace={workspace} controller={control} fetcher={silentFetch} />,
  );
}

const regional = () => document.querySelector<HTMLElement>('.regional-settings')!;
const preview = () => regional().querySelector('.account-regional-preview strong')?.textContent;

function choose(label: string, option: string) {
  fireEvent.click(within(regional()).getByRole('button', { name: label }));
  // Looked up directly: role queries over the few hundred zones are slow.
  const found = [...document.querySelectorAll('[role=option]')].find(
    (candidate) => candidate.textContent === option,
  );
  fireEvent.click(found!);
}

describe('the regional card', () => {
  const workspace = readyWorkspace({ timezone: 'Asia/Ho_Chi_Minh', preferences: PREFERENCES });

  it('previews the moment in the zone and formats chosen, before and after a change', () => {
    page(workspace, controller());
    expect(preview()).toBe('02/03/2026  06:05');
    choose('Date Format', 'MM/DD/YYYY');
    choose('Time Format', '12-hour AM/PM (2:30 PM)');
    expect(preview()).toBe('03/02/2026  6:05 AM');
    choose('Timezone', '(GMT-5) America/New York');
    expect(preview()).toBe('03/01/2026  6:05 PM');
  });

  it('saves the zone, then the preferences with the new formats, and says so for a while', async () => {
    const control = controller();
    page(workspace, control);
    choose('Date Format', 'MM/DD/YYYY');
    await act(async () => {
      fireEvent.click(within(regional()).getByRole('button', { name: 'Save changes' }));
    });
    expect(control.saveTimezone).toHaveBeenCalledWith('Asia/Ho_Chi_Minh');
    expect(control.savePreferences).toHaveBeenCalledWith({
      ...PREFERENCES,
      dateFormat: 'MM/DD/YYYY',
      timeFormat: '24h',
    });
    expect(control.mocks.saveTimezone.mock.invocationCallOrder[0]).toBeLessThan(
      control.mocks.savePreferences.mock.invocationCallOrder[0],
    );
    expect(within(regional()).getByRole('button', { name: 'Success' })).toBeTruthy();
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
    // With timers faked from here, the notice of a second save can be seen running out.
    await act(async () => {
      fireEvent.click(within(regional()).getByRole('button', { name: 'Success' }));
    });
    act(() => vi.advanceTimersByTime(SAVED_NOTICE_MS));
    expect(within(regional()).getByRole('button', { name: 'Save changes' })).toBeTruthy();
  });

  it('keeps the choices and shows the error when a save fails', async () => {
    const control = controller({
      saveTimezone: vi.fn(async () => {
        throw new Error('AUTH_REQUIRED');
      }),
    });
    page(workspace, control);
    choose('Date Format', 'YYYY-MM-DD');
    await act(async () => {
      fireEvent.click(within(regional()).getByRole('button', { name: 'Save changes' }));
    });
    expect(within(regional()).getByRole('alert').textContent).toBe(
      'Choose a valid timezone and retry.',
    );
    expect(control.savePreferences).not.toHaveBeenCalled();
    expect(preview()).toBe('2026-03-02  06:05');
  });

  it('follows the workspace until the user changes a field', () => {
    const view = render(<RegionalSettings workspace={workspace} controller={controller()} />);
    const moved = readyWorkspace({
      timezone: 'UTC',
      preferences: { ...PREFERENCES, dateFormat: 'YYYY-MM-DD' },
    });
    view.rerender(<RegionalSettings workspace={moved} controller={controller()} />);
    expect(preview()).toBe('2026-03-01  23:05');
    choose('Time Format', '12-hour AM/PM (2:30 PM)');
    view.rerender(<RegionalSettings workspace={workspace} controller={controller()} />);
    expect(preview()).toBe('2026-03-01  11:05 PM');
  });

  it('labels the date formats in full outside the compact page', () => {
    render(<RegionalSettings workspace={workspace} controller={controller()} />);
    fireEvent.click(within(regional()).getByRole('button', { name: 'Date Format' }));
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual([
      'YYYY-MM-DD (ISO 8601 standard, e.g. 2026-10-07)',
      'DD/MM/YYYY (UK / Vietnam / EU, e.g. 07/10/2026)',
      'MM/DD/YYYY (US format, e.g. 10/07/2026)',
    ]);
  });

  it('is not shown without a controller that saves the zone', () => {
    page(workspace, { signIn: () => {}, signInLabel: 'Sign in' });
    expect(document.querySelector('.regional-settings')).toBeNull();
    expect(document.querySelector('.appearance-settings')).toBeNull();
  });
});

describe('the appearance card', () => {
  const status = () => document.querySelector('.appearance-status')?.textContent;
  const swatch = (name: string) => screen.getByRole('button', { name });

  it('uses the main shade of the accent palette for every swatch, current one pressed', () => {
    expect(SWATCH_SHADES).toEqual(
      Object.fromEntries(
        Object.entries(ACCENT_PALETTE).map(([colour, shades]) => [colour, shades.main]),
      ),
    );
    page(readyWorkspace({ primaryColor: 'rose' }), controller());
    expect(swatch('Rose').getAttribute('aria-pressed')).toBe('true');
    expect(swatch('Indigo').getAttribute('aria-pressed')).toBe('false');
    expect(swatch('Teal').style.getPropertyValue('--swatch')).toBe('#0f766e');
  });

  it('shows the failure of a save even while sync says the colour is saved', async () => {
    const control = controller({
      saveAppearance: vi.fn(async () => {
        throw new Error('AUTH_REQUIRED');
      }),
    });
    page(readyWorkspace({ appearanceStatus: 'saved' }), control);
    await act(async () => {
      fireEvent.click(swatch('Green'));
    });
    expect(control.saveAppearance).toHaveBeenCalledWith('green');
    expect(status()).toBe("Couldn't save your color. Choose it again to retry.");
    expect((swatch('Green') as HTMLButtonElement).disabled).toBe(false);
  });

  it('waits for sync while unavailable and retries on request', async () => {
    const control = controller();
    page(readyWorkspace({ appearanceStatus: 'unavailable' }), control);
    expect(status()).toBe('Saved on this device. Waiting to sync your color.');
    await act(async () => {
      fireEvent.click(
        within(document.querySelector<HTMLElement>('.appearance-settings')!).getByRole('button', {
          name: 'Retry',
        }),
      );
    });
    expect(control.mocks.retryAppearance).toHaveBeenCalledOnce();
  });
});

describe('the profile card', () => {
  it('shows a person icon once the picture fails, and the fallbacks for name and email', () => {
    page(readyWorkspace({ email: '', avatarUrl: 'https://example.com/ada.png' }), controller());
    const card = document.querySelector<HTMLElement>('.account-identity')!;
    const picture = card.querySelector('img')!;
    expect(picture.getAttribute('referrerpolicy')).toBe('no-referrer');
    fireEvent.error(picture);
    expect(card.querySelector('img')).toBeNull();
    expect(card.querySelector('svg')).not.toBeNull();
    expect(card.textContent).toContain('Personal profile');
    expect(card.textContent).toContain('Local workspace');
  });
});
