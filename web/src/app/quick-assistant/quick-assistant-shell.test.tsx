// @vitest-environment happy-dom
// The quick assistant inside the workspace shell: the "assistant" menu command, the chat module
// closing it, and the dashboard's quick actions running in it.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createRef, type RefObject } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setAssistantFetcher } from '../../assistant/request-client';
import { readyWorkspace } from '../../screens/manager/manager-test-support';
import type { ModuleId } from '../../screens/registry';
import type { ShellCommand, WorkspaceController } from '../../store/workspace-contract';
import { WorkspaceShell } from '../shell/workspace-shell';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
  window.localStorage.clear();
  vi.restoreAllMocks();
});

const json = (value: unknown) => new Response(JSON.stringify(value), { status: 200 });

function mount(module: ModuleId) {
  const controller: WorkspaceController = { signIn: () => undefined, signInLabel: 'Sign in' };
  const exitRef = createRef<(() => Promise<boolean>) | null>() as RefObject<
    (() => Promise<boolean>) | null
  >;
  let current = module;
  let command: ShellCommand | null = null;
  const view = () => (
    <WorkspaceShell
      platform="Desktop"
      workspace={readyWorkspace()}
      controller={controller}
      currentModule={current}
      onNavigate={vi.fn()}
      shellCommand={command}
      beforeExitRef={exitRef}
      fetcher={vi.fn(async () => new Response('{}', { status: 404 }))}
    >
      <p>chat screen</p>
    </WorkspaceShell>
  );
  const result = render(view());
  let serial = 0;
  return {
    show(next: ModuleId) {
      current = next;
      result.rerender(view());
    },
    command(name: string) {
      command = { name, serial: ++serial };
      result.rerender(view());
    },
  };
}

const panelOpen = () =>
  document.querySelector('.ai-slideover-panel')?.getAttribute('data-panel-open') === 'true';
const shellClass = () => document.querySelector('.talvor-shell')!.className;
const launcher = () => screen.queryByRole('button', { name: 'Open Talvor Assistant' });

describe('quick assistant in the shell', () => {
  it('toggles on the "assistant" command, never over the chat module', async () => {
    setAssistantFetcher(async () => json({ sessions: [] }));
    const shell = mount('notes');
    shell.command('assistant');
    // The panel's code loads on its first opening.
    await waitFor(() => expect(panelOpen()).toBe(true));
    expect(shellClass()).toContain('with-quick-assistant');
    expect(launcher()).toBeNull();
    shell.command('assistant');
    await waitFor(() => expect(panelOpen()).toBe(false));
    expect(launcher()).not.toBeNull();

    shell.command('assistant');
    await waitFor(() => expect(panelOpen()).toBe(true));
    shell.show('chat');
    await waitFor(() => expect(panelOpen()).toBe(false));
    expect(launcher()).toBeNull();
    shell.command('assistant');
    await act(async () => undefined);
    expect(panelOpen()).toBe(false);
    expect(shellClass()).not.toContain('with-quick-assistant');
    shell.show('tasks');
    expect(panelOpen()).toBe(false);
    expect(launcher()).not.toBeNull();
  });

  it("opens the panel with the dashboard's quick action result", async () => {
    const bodies: unknown[] = [];
    setAssistantFetcher(async (path, init) => {
      if (path === '/api/v1/actions') {
        bodies.push(JSON.parse(String(init?.body)));
        return json({ results: [], count: 0 });
      }
      return json({ sessions: [] });
    });
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    mount('dashboard');
    const dock = await screen.findByRole('complementary', { name: 'Talvor Assistant dock' });
    fireEvent.click(within(dock).getByRole('button', { name: 'Actions' }));
    fireEvent.click(
      await within(dock).findByRole('menuitem', { name: 'Tasks due in the next 3 days' }),
    );
    await waitFor(() => expect(panelOpen()).toBe(true));
    const panel = document.querySelector<HTMLElement>('.ai-slideover-panel')!;
    await within(panel).findByText('Tasks due in the next 3 days, including today.');
    expect(bodies).toEqual([
      expect.objectContaining({ action: 'find', type: 'task', operation: 'list' }),
    ]);
  });
});
