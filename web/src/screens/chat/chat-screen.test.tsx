// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PROMPTS } from '../../assistant/prompts/suggested-prompts';
import { setAssistantFetcher } from '../../assistant/request-client';
import { fakeController, readyWorkspace } from '../manager/manager-test-support';
import ChatScreen, { INITIAL_PROMPT_KEY, linkModule } from './chat-screen';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
  window.sessionStorage.clear();
  window.localStorage.clear();
  vi.restoreAllMocks();
});

describe('linkModule', () => {
  it.each([
    ['/tasks', 'tasks'],
    ['/notes/abc', 'notes'],
    ['documents?x=1', 'documents'],
    ['/routines', 'routines'],
    ['/chat', null],
    ['https://example.com/tasks', null],
    ['/account', null],
  ])('%s opens %s', (address, module) => {
    expect(linkModule(address)).toBe(module);
  });
});

describe('ChatScreen', () => {
  it('sends the prompt handed over by another screen once', async () => {
    const bodies: Record<string, unknown>[] = [];
    setAssistantFetcher(async (path, init) => {
      if (path === '/api/ai/chat') {
        bodies.push(JSON.parse(String(init?.body)) as Record<string, unknown>);
        return new Response(JSON.stringify({ reply: 'Here you are.' }), { status: 200 });
      }
      return new Response(JSON.stringify({ sessions: [] }), { status: 200 });
    });
    window.sessionStorage.setItem(INITIAL_PROMPT_KEY, 'what is due today');
    const { controller } = fakeController();
    const navigate = vi.fn(async () => true);
    render(
      <ChatScreen
        module="chat"
        workspace={readyWorkspace({ timezone: 'Europe/Paris' })}
        controller={controller}
        navigate={navigate}
        createRequest={null}
        onCreateHandled={() => undefined}
      />,
    );
    await waitFor(() => screen.getByText('1/100 turns'));
    expect(window.sessionStorage.getItem(INITIAL_PROMPT_KEY)).toBeNull();
    expect(bodies).toHaveLength(1);
    expect(bodies[0]).toMatchObject({
      requireExistingSession: false,
      messages: [{ role: 'user', content: 'what is due today' }],
      locale: 'en',
      timeContext: { timezone: 'Europe/Paris', dateFormat: 'DD/MM/YYYY' },
    });
    expect(String(bodies[0]!.sessionId)).toMatch(/^ses_/);
    fireEvent.click(screen.getByText('New Conversation'));
    await waitFor(() => screen.getByText('0/100 turns'));
  });

  it('sends a suggested prompt from the welcome view and from the prompts dialog', async () => {
    const sent: unknown[] = [];
    setAssistantFetcher(async (path, init) => {
      if (path === '/api/ai/chat') {
        const body = JSON.parse(String(init?.body)) as { messages: { content: string }[] };
        sent.push(body.messages.at(-1)?.content);
        return new Response(JSON.stringify({ reply: 'Done.' }), { status: 200 });
      }
      return new Response(JSON.stringify({ sessions: [] }), { status: 200 });
    });
    // happy-dom lays nothing out; the conversation waits for a real size before it shows.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    const { controller } = fakeController();
    render(
      <ChatScreen
        module="chat"
        workspace={readyWorkspace()}
        controller={controller}
        navigate={vi.fn(async () => true)}
        createRequest={null}
        onCreateHandled={() => undefined}
      />,
    );
    const welcome = () => within(document.querySelector<HTMLElement>('.chat-welcome')!);
    await waitFor(() => welcome().getByText('Suggested Prompts'));
    fireEvent.click(welcome().getByRole('button', { name: DEFAULT_PROMPTS.en[0] }));
    await waitFor(() => screen.getByText('Done.'));
    expect(sent).toEqual([DEFAULT_PROMPTS.en[0]]);

    fireEvent.click(screen.getByText('New Conversation'));
    await waitFor(() => welcome().getByText('Suggested Prompts'));
    fireEvent.click(welcome().getByRole('button', { name: 'Customize suggested prompts' }));
    const dialog = within(document.querySelector<HTMLElement>('dialog.prompts-dialog')!);
    fireEvent.click(dialog.getByRole('button', { name: DEFAULT_PROMPTS.en[3], hidden: true }));
    await waitFor(() => expect(sent).toEqual([DEFAULT_PROMPTS.en[0], DEFAULT_PROMPTS.en[3]]));
    expect((document.querySelector('dialog.prompts-dialog') as HTMLDialogElement).open).toBe(false);
  });
});

describe('ChatScreen conversations and dialogs', () => {
  const FOREIGN = '01900000-0000-7000-8000-000000000099';
  const history = (path: string) => {
    if (path === '/api/ai/sessions') {
      return {
        sessions: [{ sessionId: 'ses_a', title: 'Plans', updatedAt: '2026-12-01', turnsCount: 2 }],
      };
    }
    return {
      session: { turnsCount: 2 },
      messages: [
        { role: 'user', content: 'plan' },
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
                results: [{ id: FOREIGN, title: 'Elsewhere', status: 'open', priority: 'none' }],
              },
            ],
          },
        },
      ],
    };
  };

  function renderChat() {
    setAssistantFetcher(
      async (path) => new Response(JSON.stringify(history(path)), { status: 200 }),
    );
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    const { controller } = fakeController();
    render(
      <ChatScreen
        module="chat"
        workspace={readyWorkspace()}
        controller={controller}
        navigate={vi.fn(async () => true)}
        createRequest={null}
        onCreateHandled={() => undefined}
      />,
    );
  }
  const resume = () => screen.queryByRole('button', { name: 'Continue editing task' });
  const openPlans = () =>
    fireEvent.click(document.querySelector<HTMLElement>('.conversation-list-open')!);

  it('folds the open editors when the current conversation is chosen again', async () => {
    renderChat();
    // A restored form starts folded; the user opens it, then chooses the conversation again.
    fireEvent.click(await screen.findByRole('button', { name: 'Continue editing task' }));
    await waitFor(() => expect(resume()).toBeNull());
    openPlans();
    await waitFor(() => expect(resume()).not.toBeNull());
  });

  it('edits an item only the results know in the edit dialog; both dialogs close with a new conversation', async () => {
    renderChat();
    const details = () => document.querySelector('.task-details-view');
    const editDialog = () => screen.queryByRole('dialog', { name: 'Edit item', hidden: true });
    fireEvent.click(await screen.findByRole('button', { name: 'View: Elsewhere' }));
    await waitFor(() => expect(details()).not.toBeNull());
    fireEvent.click(screen.getByText('New Conversation'));
    await waitFor(() => expect(details()).toBeNull());

    openPlans();
    fireEvent.click(await screen.findByRole('button', { name: 'View: Elsewhere' }));
    await waitFor(() => expect(details()).not.toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'Edit task', hidden: true }));
    await waitFor(() => expect(editDialog()).not.toBeNull());
    expect(details()).toBeNull();
    expect(screen.queryByText('This item is no longer available. Refresh the results.')).toBeNull();
    expect((within(editDialog()!).getByDisplayValue('Elsewhere') as HTMLInputElement).value).toBe(
      'Elsewhere',
    );
    fireEvent.click(screen.getByText('New Conversation'));
    await waitFor(() => expect(editDialog()).toBeNull());
  });

  it("keeps a quick action's result that arrives while the conversation's history reloads", async () => {
    let historyCalls = 0;
    let finishHistory!: () => void;
    let finishAction!: () => void;
    const answer = (value: unknown) => new Response(JSON.stringify(value), { status: 200 });
    setAssistantFetcher(async (path) => {
      if (path === '/api/ai/sessions') return answer(history(path));
      if (path.startsWith('/api/ai/sessions/')) {
        historyCalls += 1;
        if (historyCalls === 1) return new Response('{}', { status: 500 });
        await new Promise<void>((resolve) => (finishHistory = resolve));
        return answer({ messages: [{ role: 'assistant', content: 'Old history' }] });
      }
      await new Promise<void>((resolve) => (finishAction = resolve));
      return answer({ success: true, results: [] });
    });
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
    const { controller } = fakeController();
    render(
      <ChatScreen
        module="chat"
        workspace={readyWorkspace()}
        controller={controller}
        navigate={vi.fn(async () => true)}
        createRequest={null}
        onCreateHandled={() => undefined}
      />,
    );
    const composer = () => document.querySelector<HTMLTextAreaElement>('textarea.ai-bar-input')!;
    await waitFor(() => expect(historyCalls).toBe(1));
    await waitFor(() => expect(composer().disabled).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'Actions' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Tasks due in the next 3 days' }));
    await waitFor(() => expect(finishAction).toBeTypeOf('function'));
    // The failed history is loaded again while the action still runs.
    openPlans();
    await waitFor(() => expect(historyCalls).toBe(2));
    await act(async () => finishAction());
    await screen.findByText('Tasks due in the next 3 days, including today.');
    await act(async () => finishHistory());
    expect(screen.getByText('Tasks due in the next 3 days, including today.')).toBeTruthy();
    expect(screen.queryByText('Old history')).toBeNull();
  });
});
