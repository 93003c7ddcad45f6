// @vitest-environment happy-dom
// The notice after the desktop loaded the page again: the desktop's answer read strictly, asked
// for once, and shown in the page's language with the lost keys when there were any, until closed.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider, type Locale } from '../i18n/language';
import { readyWorkspace } from '../screens/manager/manager-test-support';
import { FakeDesktop } from '../store/fake-desktop';
import { forgetUnsavedDraft } from '../store/unsaved-drafts';
import type { WorkspaceState } from '../store/workspace-contract';
import {
  askPageRestart,
  PageRestartNotice,
  readPageRestart,
  type PageRestart,
} from './page-restart-notice';

let uninstall: () => void = () => undefined;
afterEach(() => {
  cleanup();
  uninstall();
});

function shown(answer: PageRestart | null, locale: Locale = 'en') {
  return render(
    <LanguageProvider initialLocale={locale}>
      <PageRestartNotice ask={() => Promise.resolve(answer)} />
    </LanguageProvider>,
  );
}

describe('readPageRestart', () => {
  it.each([
    ['no restart', null, null],
    ['a bare text', 'crashed', null],
    ['no reason', { keysLost: 2 }, null],
    ['a reason that is not a text', { reason: 1, keysLost: 2 }, null],
    [
      'a crash without keys',
      { reason: 'crashed', keysLost: 0 },
      { outOfMemory: false, keysLost: false },
    ],
    ['an end with keys', { reason: 'ended', keysLost: 3 }, { outOfMemory: false, keysLost: true }],
    [
      'memory, keys not a number',
      { reason: 'out_of_memory', keysLost: '3' },
      { outOfMemory: true, keysLost: false },
    ],
  ])('%s', (_name, value, expected) => {
    expect(readPageRestart(value)).toEqual(expected);
  });
});

describe('PageRestartNotice', () => {
  it('asks the desktop once however often it is mounted', async () => {
    const desktop = new FakeDesktop();
    uninstall = desktop.install();
    desktop.handlers.set('plugin:webview|take_restart', () => ({ reason: 'crashed', keysLost: 0 }));
    expect(await askPageRestart()).toEqual({ outOfMemory: false, keysLost: false });
    render(
      <LanguageProvider>
        <PageRestartNotice />
        <PageRestartNotice />
      </LanguageProvider>,
    );
    await waitFor(() => expect(screen.getAllByRole('status')).toHaveLength(2));
    expect(desktop.commands('plugin:webview|take_restart')).toHaveLength(1);
  });

  it('says what happened, and that keys were lost, until it is closed', async () => {
    shown({ outOfMemory: false, keysLost: true });
    const notice = await screen.findByRole('status');
    expect(notice.textContent).toContain('stopped unexpectedly and was loaded again');
    expect(notice.textContent).toContain('Nothing you saved was lost');
    expect(notice.textContent).toContain('did not reach Talvor');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('names memory, leaves out keys that were not pressed, and speaks Vietnamese', async () => {
    shown({ outOfMemory: true, keysLost: false });
    const english = (await screen.findByRole('status')).textContent ?? '';
    expect(english).toContain('ran out of memory');
    expect(english).not.toContain('did not reach');
    cleanup();
    shown({ outOfMemory: false, keysLost: true }, 'vi');
    const vietnamese = (await screen.findByRole('status')).textContent ?? '';
    expect(vietnamese).toContain('được tải lại');
    expect(vietnamese).toContain('không đến được Talvor');
  });

  it('names what comes back once the workspace it had open is open again, asking once', async () => {
    const unsavedKeys = vi.fn(async () => ['task-new', 'chat-composer', 'ai-gone']);
    const drafts = { load: vi.fn(), save: vi.fn(), remove: vi.fn(), unsavedKeys };
    const notice = (workspace: WorkspaceState) => (
      <LanguageProvider initialLocale="en">
        <PageRestartNotice
          workspace={workspace}
          drafts={workspace.kind === 'ready' ? drafts : undefined}
          ask={() => Promise.resolve({ outOfMemory: false, keysLost: false })}
        />
      </LanguageProvider>
    );
    const view = render(notice({ kind: 'loading', message: 'Opening your workspace...' }));
    const status = await screen.findByRole('status');
    expect(status.textContent).not.toContain('Unsaved text');
    view.rerender(notice(readyWorkspace()));
    await waitFor(() => expect(status.querySelectorAll('li')).toHaveLength(3));
    expect([...status.querySelectorAll('li')].map((item) => item.textContent)).toEqual([
      'A new task: choose Create task in Tasks.',
      'Your message in Chat: it is back in its box.',
      'A form in an Assistant conversation: open that conversation in Chat again.',
    ]);
    expect(status.textContent).toContain('Unsaved text is offered back where you typed it:');
    view.rerender(notice(readyWorkspace({ email: 'ann@example.com' })));
    await act(() => Promise.resolve());
    expect(unsavedKeys).toHaveBeenCalledTimes(1);
    // Saved or discarded since: it no longer comes back.
    act(() => forgetUnsavedDraft('ann', 'task-new'));
    expect([...status.querySelectorAll('li')].map((item) => item.textContent)).toEqual([
      'Your message in Chat: it is back in its box.',
      'A form in an Assistant conversation: open that conversation in Chat again.',
    ]);
  });

  it('says nothing about drafts after a reload that opened signed out, nor after signing in', async () => {
    const unsavedKeys = vi.fn(async () => ['task-new']);
    const drafts = { load: vi.fn(), save: vi.fn(), remove: vi.fn(), unsavedKeys };
    const notice = (workspace: WorkspaceState) => (
      <LanguageProvider initialLocale="en">
        <PageRestartNotice
          workspace={workspace}
          drafts={workspace.kind === 'ready' ? drafts : undefined}
          ask={() => Promise.resolve({ outOfMemory: false, keysLost: false })}
        />
      </LanguageProvider>
    );
    const view = render(notice({ kind: 'signed-out' }));
    const status = await screen.findByRole('status');
    view.rerender(notice(readyWorkspace()));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(unsavedKeys).not.toHaveBeenCalled();
    expect(status.textContent).toBe(
      "Talvor's window stopped unexpectedly and was loaded again. Nothing you saved was lost.",
    );
  });

  it('shows nothing on an ordinary start', async () => {
    shown(null);
    await act(() => Promise.resolve());
    expect(screen.queryByRole('status')).toBeNull();
  });
});
