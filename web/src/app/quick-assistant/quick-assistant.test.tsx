// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setAssistantFetcher } from '../../assistant/request-client';
import type { ModuleId } from '../../screens/registry';
import { fakeController, readyWorkspace } from '../../screens/manager/manager-test-support';
import { idOf, makeTask } from '../../model/test-fixtures';
import type {
  ControlSlot,
  ReadyWorkspace,
  WorkspaceController,
} from '../../store/workspace-contract';
import { QuickAssistant } from './quick-assistant';
import { LAST_QUICK_SESSION_KEY } from './quick-engine';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
  window.localStorage.clear();
  vi.restoreAllMocks();
});

const json = (value: unknown) => new Response(JSON.stringify(value), { status: 200 });

function Harness({
  module = 'tasks',
  slot,
  navigate = vi.fn(async () => true),
  workspace = readyWorkspace(),
  extra,
}: {
  module?: ModuleId;
  slot?: ControlSlot;
  navigate?: (module: ModuleId) => Promise<boolean>;
  workspace?: ReadyWorkspace;
  extra?: Partial<WorkspaceController>;
}) {
  const [open, setOpen] = useState(false);
  const { controller } = fakeController();
  const [withSlot] = useState(() => ({ ...controller, assistantPanelLayout: slot, ...extra }));
  return (
    <QuickAssistant
      workspace={workspace}
      controller={withSlot}
      module={module}
      open={open}
      onOpenChange={setOpen}
      navigate={navigate}
    />
  );
}

const panel = () => document.querySelector<HTMLElement>('.ai-slideover-panel')!;
const launcher = () => screen.queryByRole('button', { name: 'Open Talvor Assistant' });

describe('QuickAssistant', () => {
  it('offers the launcher on every module but chat, as the tour anchor', () => {
    setAssistantFetcher(async () => json({ sessions: [] }));
    const { rerender } = render(<Harness module="notes" />);
    expect(launcher()!.getAttribute('data-tour')).toBe('assistant');
    rerender(<Harness module="chat" />);
    expect(launcher()).toBeNull();
  });

  it('resizes between 480 and 900 px in 20 px steps and stores the width', async () => {
    setAssistantFetcher(async () => json({ sessions: [] }));
    const writes: unknown[] = [];
    const slot: ControlSlot = {
      read: async () => 1000,
      write: async (value) => void writes.push(value),
    };
    render(<Harness slot={slot} />);
    fireEvent.click(launcher()!);
    expect(panel().getAttribute('data-panel-open')).toBe('true');
    const handle = screen.getByRole('separator', { name: 'Resize Talvor Assistant panel' });
    // A stored width beyond the range is clamped.
    await waitFor(() => expect(handle.getAttribute('aria-valuenow')).toBe('900'));
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    expect(handle.getAttribute('aria-valuenow')).toBe('900');
    fireEvent.keyDown(handle, { key: 'ArrowRight' });
    expect(handle.getAttribute('aria-valuenow')).toBe('880');
    fireEvent.keyDown(handle, { key: 'Home' });
    fireEvent.keyDown(handle, { key: 'ArrowRight' });
    expect(handle.getAttribute('aria-valuenow')).toBe('480');
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    fireEvent.doubleClick(handle);
    await waitFor(() => expect(writes).toEqual([900, 880, 480, 480, 500, 480]));
  });

  it('keeps its conversation across closing and reopens the remembered one', async () => {
    const paths: string[] = [];
    setAssistantFetcher(async (path) => {
      paths.push(path);
      if (path === '/api/ai/sessions') {
        return json({
          sessions: [
            { sessionId: 'ses_new', title: 'Newest', updatedAt: '2026-12-02', turnsCount: 1 },
            { sessionId: 'ses_old', title: 'Older', updatedAt: '2026-12-01', turnsCount: 1 },
          ],
        });
      }
      return json({
        messages: [{ role: 'assistant', content: `History of ${path.split('/').at(-1)}` }],
        session: { turnsCount: 1 },
      });
    });
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    window.localStorage.setItem(LAST_QUICK_SESSION_KEY, 'ses_old');
    render(<Harness />);
    fireEvent.click(launcher()!);
    await waitFor(() => screen.getByText('History of ses_old'));
    fireEvent.click(within(panel()).getByRole('button', { name: 'Close' }));
    expect(panel().getAttribute('data-panel-open')).toBe('false');
    fireEvent.click(launcher()!);
    await waitFor(() => expect(paths.filter((p) => p === '/api/ai/sessions')).toHaveLength(2));
    await waitFor(() => screen.getByText('History of ses_old'));
    expect(paths.filter((p) => p.startsWith('/api/ai/sessions/'))).toEqual([
      '/api/ai/sessions/ses_old',
    ]);
  });

  // The conversation counts as ready once its stream has a height.
  const composer = () =>
    waitFor(() => {
      const area = within(panel()).getByRole('textbox') as HTMLTextAreaElement;
      expect(area.disabled).toBe(false);
      return area;
    });
  const isOpen = () => panel().getAttribute('data-panel-open') === 'true';

  it('closes on Escape just opened and from its input, keeping what was typed', async () => {
    setAssistantFetcher(async () => json({ sessions: [] }));
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    render(<Harness />);
    fireEvent.click(launcher()!);
    // Opened, it holds the focus: the key goes to it, not to the screen behind.
    expect(document.activeElement).toBe(panel());
    fireEvent.keyDown(panel(), { key: 'Escape' });
    expect(isOpen()).toBe(false);
    expect(document.activeElement).toBe(launcher());

    fireEvent.click(launcher()!);
    const area = await composer();
    area.focus();
    fireEvent.change(area, { target: { value: 'plan my week' } });
    fireEvent.keyDown(area, { key: 'Escape' });
    expect(isOpen()).toBe(false);
    fireEvent.click(launcher()!);
    expect((await composer()).value).toBe('plan my week');
  });

  it.each([
    ['an input method composition', { isComposing: true }],
    ['a dead key waiting for its letter', { keyCode: 229 }],
    ['a field that handled it', { defaultPrevented: true }],
  ])('leaves Escape to %s', async (_case, init) => {
    setAssistantFetcher(async () => json({ sessions: [] }));
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    render(<Harness />);
    fireEvent.click(launcher()!);
    const area = await composer();
    area.focus();
    const event = new KeyboardEvent('keydown', {
      key: 'Escape',
      bubbles: true,
      cancelable: true,
      isComposing: 'isComposing' in init,
    });
    if ('keyCode' in init) Object.defineProperty(event, 'keyCode', { value: init.keyCode });
    if ('defaultPrevented' in init) event.preventDefault();
    act(() => void area.dispatchEvent(event));
    expect(isOpen()).toBe(true);
    // The next Escape is the panel's.
    fireEvent.keyDown(area, { key: 'Escape' });
    expect(isOpen()).toBe(false);
  });

  it('closes only the actions menu that took Escape', async () => {
    setAssistantFetcher(async () => json({ sessions: [] }));
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    render(<Harness />);
    fireEvent.click(launcher()!);
    await composer();
    const actions = within(panel()).getByRole('button', { name: 'Actions' });
    actions.focus();
    fireEvent.click(actions);
    expect(actions.getAttribute('aria-expanded')).toBe('true');
    fireEvent.keyDown(actions, { key: 'Escape' });
    expect(actions.getAttribute('aria-expanded')).toBe('false');
    expect(isOpen()).toBe(true);
    fireEvent.keyDown(actions, { key: 'Escape' });
    expect(isOpen()).toBe(false);
  });

  it('follows a reply link only to an allowed module', async () => {
    setAssistantFetcher(async (path) => {
      if (path === '/api/ai/chat') {
        return json({
          data: {
            message: 'Links',
            guide_buttons: [
              { label: 'Outside', kind: 'link', href: 'https://example.com/tasks' },
              { label: 'Script', kind: 'link', href: 'javascript:alert(1)' },
              { label: 'Notes', kind: 'link', href: '/notes' },
            ],
          },
        });
      }
      return json({ sessions: [] });
    });
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    const navigate = vi.fn(async () => true);
    render(<Harness navigate={navigate} />);
    fireEvent.click(launcher()!);
    const input = await waitFor(() => {
      const area = within(panel()).getByRole('textbox');
      expect((area as HTMLTextAreaElement).disabled).toBe(false);
      return area;
    });
    fireEvent.change(input, { target: { value: 'help' } });
    await act(async () => {
      fireEvent.submit(input.closest('form')!);
    });
    await waitFor(() => screen.getByRole('button', { name: 'Outside' }));
    fireEvent.click(screen.getByRole('button', { name: 'Outside' }));
    fireEvent.click(screen.getByRole('button', { name: 'Script' }));
    expect(navigate).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Notes' }));
    expect(navigate).toHaveBeenCalledWith('notes');
  });

  it('restores a conversation with its forms folded and syncs after ticking a found task', async () => {
    const task = idOf(1);
    setAssistantFetcher(async (path) => {
      if (path === '/api/ai/sessions') {
        return json({
          sessions: [
            { sessionId: 'ses_a', title: 'Plans', updatedAt: '2026-12-01', turnsCount: 2 },
          ],
        });
      }
      return json({
        session: { turnsCount: 2 },
        messages: [
          {
            role: 'assistant',
            content: 'Fill this in',
            data: { form: { action: 'create', entity: 'task', data: { title: 'Draft' } } },
          },
          {
            role: 'assistant',
            content: 'Found',
            data: {
              actions: [
                {
                  action: 'find',
                  type: 'task',
                  success: true,
                  results: [{ id: task, title: 'Buy milk', status: 'open', revision: 1 }],
                },
              ],
            },
          },
        ],
      });
    });
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    const patch = vi.fn(async (id: string, _change: unknown) => makeTask(id));
    const sync = vi.fn(async () => {});
    render(
      <Harness
        workspace={readyWorkspace({ tasks: [makeTask(task, { title: 'Buy milk' })] })}
        extra={{ patch, sync }}
      />,
    );
    fireEvent.click(launcher()!);
    expect(await screen.findByRole('button', { name: 'Continue editing task' })).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Complete Buy milk' }));
    await waitFor(() => expect(sync).toHaveBeenCalled());
    expect(patch).toHaveBeenCalledWith(task, { status: 'completed' });
  });
});
