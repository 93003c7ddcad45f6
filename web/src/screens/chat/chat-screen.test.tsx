// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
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
