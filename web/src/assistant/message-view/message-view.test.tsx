// @vitest-environment happy-dom
// The message view against a fake actions endpoint: searches that run by themselves, reply
// buttons, Retry, and the card actions (delete, confirm, cancel) applied to the conversation.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceController } from '../../store/workspace-contract';
import type { ChatMessage } from '../chat-types';
import { setAssistantFetcher } from '../request-client';
import { isFormOnlyReply, isLookupOnlyReply, replyText } from './message-helpers';
import { MessageView, type MessageViewProps } from './message-view';

const USER = '01900000-0000-7000-8000-0000000000aa';
const R1 = '01900000-0000-7000-8000-000000000021';
const STAMP = '2026-03-01T08:00:00.000Z';

const reminder = (id: string, title: string) => ({
  id,
  userId: USER,
  createdAt: STAMP,
  updatedAt: STAMP,
  deletedAt: null,
  revision: 3,
  localVersion: 1,
  title,
  description: '',
  anchorDate: '2026-04-10',
  intervalMonths: null,
  intervalDays: null,
  daysBefore: 7,
  time: '09:00',
  timezone: 'Asia/Ho_Chi_Minh',
  occurrence: 0,
  archivedAt: null,
  completedAt: null,
  lastRenewedAt: null,
  starred: false,
  groupId: null,
});

type Body = Record<string, unknown>;
let requests: { body: Body; headers: Record<string, string> }[] = [];
let answer: (
  body: Body,
) => { status?: number; json: unknown } | Promise<{ status?: number; json: unknown }>;

beforeEach(() => {
  requests = [];
  setAssistantFetcher(async (_path, init) => {
    const body = JSON.parse(String(init?.body)) as Body;
    requests.push({ body, headers: (init?.headers ?? {}) as Record<string, string> });
    const { status = 200, json } = await answer(body);
    return new Response(JSON.stringify(json), { status });
  });
});

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
});

function Conversation({
  initial,
  views = 1,
  props,
  onMessages,
}: {
  initial: ChatMessage[];
  views?: number;
  props?: Partial<MessageViewProps>;
  onMessages?: (messages: ChatMessage[]) => void;
}) {
  const [messages, setMessages] = useState(initial);
  onMessages?.(messages);
  return (
    <>
      {Array.from({ length: views }, (_, view) =>
        messages.map((message) => (
          <MessageView
            key={`${view}-${message.id}`}
            message={message}
            setMessages={setMessages}
            timezone="Asia/Ho_Chi_Minh"
            {...props}
          />
        )),
      )}
    </>
  );
}

const assistant = (id: string, content: string, data: Record<string, unknown>): ChatMessage => ({
  id,
  role: 'assistant',
  content,
  data: data as ChatMessage['data'],
});

describe('searches that run by themselves', () => {
  it('finds reminders without a click, once for two views of the same message', async () => {
    answer = (body) => ({
      json: { ...body, success: true, count: 1, results: [reminder(R1, 'Passport')] },
    });
    const form = {
      action: 'find',
      entity: 'reminder',
      filters: { query: 'pass', title: undefined },
    };
    render(<Conversation initial={[assistant('m1', 'Looking', { form })]} views={2} />);
    expect(await screen.findAllByText('Passport')).toHaveLength(2);
    expect(requests).toHaveLength(1);
    expect(requests[0].body).toEqual({
      action: 'find',
      type: 'reminder',
      operation: 'list',
      filters: { query: 'pass' },
    });
    expect(requests[0].headers.Authorization).toBeUndefined();
  });

  it('shows a failure with Retry, does not repeat it on a redraw, and searches again on Retry', async () => {
    answer = () => ({ status: 500, json: { error: 'AI_ACTION_TOKEN_EXPIRED' } });
    const form = { action: 'find', entity: 'note', filters: {} };
    const message = assistant('m2', 'Notes', { form });
    const first = render(<Conversation initial={[message]} />);
    expect(
      await screen.findByText('This request has expired. Refresh it before saving.'),
    ).toBeTruthy();
    first.unmount();
    render(<Conversation initial={[message]} />);
    expect(
      await screen.findByText('This request has expired. Refresh it before saving.'),
    ).toBeTruthy();
    expect(requests).toHaveLength(1);
    answer = (body) => ({ json: { ...body, success: true, count: 0, results: [] } });
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('No items found matching the criteria.')).toBeTruthy();
    expect(requests).toHaveLength(2);
  });

  it('takes a matching result that is already there without searching', async () => {
    answer = () => ({ json: {} });
    const form = { action: 'find', entity: 'task', filters: { query: '' } };
    const found = {
      action: 'find',
      type: 'task',
      success: true,
      results: [{ id: 'a', title: 'Here already' }],
      filters: {},
    };
    let latest: ChatMessage[] = [];
    render(
      <Conversation
        initial={[assistant('m3', 'x', { form, actions: [found] })]}
        onMessages={(messages) => (latest = messages)}
      />,
    );
    expect(await screen.findByText('Here already')).toBeTruthy();
    await waitFor(() => expect(latest[0].data?.form).toBeNull());
    expect(requests).toHaveLength(0);
  });
});

describe('buttons and Retry', () => {
  it('navigates for a link, sends a prompt, and turns a filter into a search', async () => {
    answer = (body) => ({
      json: { ...body, success: true, count: 1, results: [{ id: 't1', title: 'Filtered task' }] },
    });
    const onNavigate = vi.fn();
    const onSend = vi.fn();
    render(
      <Conversation
        initial={[
          assistant('m4', 'Pick one', {
            guide_buttons: [
              { label: 'Open tasks', kind: 'link', href: '/tasks' },
              { label: 'Ask', text: 'What is due?', rule_id: 'r-1' },
              { label: 'High only', kind: 'filter', entity: 'task', filters: { priority: 'high' } },
            ],
            quick_buttons: [{ label: 'Ignored' }],
          }),
        ]}
        props={{ onNavigate, onSend }}
      />,
    );
    expect(screen.queryByRole('button', { name: 'Ignored' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Open tasks' }));
    expect(onNavigate).toHaveBeenCalledWith('/tasks');
    fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
    expect(onSend).toHaveBeenCalledWith('What is due?', 'r-1');
    fireEvent.click(screen.getByRole('button', { name: 'High only' }));
    expect(await screen.findByText('Filtered task')).toBeTruthy();
    expect(requests[0].body).toMatchObject({
      action: 'find',
      type: 'task',
      filters: { priority: 'high' },
    });
    expect(screen.queryByRole('button', { name: 'Open tasks' })).toBeNull();
  });

  it('disables buttons while busy and resends a failed message', () => {
    const onSend = vi.fn();
    let latest: ChatMessage[] = [];
    const { rerender } = render(
      <Conversation
        initial={[
          { id: 'u1', role: 'user', content: 'hello', failed: true, commandRuleId: 'rule-7' },
        ]}
        props={{ onSend, loading: true }}
        onMessages={(messages) => (latest = messages)}
      />,
    );
    expect((screen.getByRole('button', { name: 'Retry' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    rerender(
      <Conversation
        initial={[
          { id: 'u1', role: 'user', content: 'hello', failed: true, commandRuleId: 'rule-7' },
        ]}
        props={{ onSend, loading: false }}
        onMessages={(messages) => (latest = messages)}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(onSend).toHaveBeenCalledWith('hello', 'rule-7');
    expect(latest).toHaveLength(0);
  });
});

describe('card actions', () => {
  const controller = () =>
    ({ sync: vi.fn(async () => {}) }) as unknown as WorkspaceController & {
      sync: ReturnType<typeof vi.fn>;
    };

  it('deletes a found task, marks it deleted, syncs and refreshes the finds', async () => {
    const sync = controller();
    answer = (body) =>
      body.action === 'delete'
        ? { json: { success: true } }
        : { json: { ...body, success: true, count: 1, results: [{ id: 'b', title: 'Survivor' }] } };
    const found = {
      action: 'find',
      type: 'task',
      resultMode: 'delete',
      formToken: 'form-tok',
      results: [
        { id: 'a', title: 'Doomed', revision: 5, formToken: 'row-tok' },
        { id: 'b', title: 'Survivor' },
      ],
    };
    render(
      <Conversation
        initial={[assistant('m5', 'Found', { actions: [found] })]}
        props={{ controller: sync, getAuthBearer: () => 'Bearer xyz' }}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Delete: Doomed' }));
    fireEvent.click(
      within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete' }),
    );
    await waitFor(() => expect(requests).toHaveLength(2));
    expect(requests[0].body).toMatchObject({
      action: 'delete',
      type: 'task',
      id: 'a',
      revision: 5,
      formToken: 'row-tok',
      confirm: true,
    });
    expect(typeof requests[0].body.operationId).toBe('string');
    expect(requests[0].headers.Authorization).toBe('Bearer xyz');
    expect(requests[1].body).toEqual({
      action: 'find',
      type: 'task',
      operation: 'list',
      filters: {},
      formToken: 'form-tok',
    });
    expect(sync.sync).toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByText('Doomed')).toBeNull());
  });

  it('confirms a proposed update once, then shows it applied and syncs', async () => {
    const sync = controller();
    let finish!: () => void;
    answer = (body) =>
      new Promise((resolve) => {
        finish = () =>
          resolve({ json: { success: true, saved: true, data: { title: 'Applied title' } } });
        void body;
      });
    const proposal = {
      action: 'update',
      type: 'task',
      id: 'task-1',
      revision: 7,
      saved: false,
      confirmationToken: 'conf-tok',
      before: { title: 'Old' },
      data: { title: 'New' },
    };
    render(
      <Conversation
        initial={[assistant('m6', 'Change?', { actions: [proposal] })]}
        props={{ controller: sync }}
      />,
    );
    const confirm = screen.getByRole('button', { name: 'Confirm' });
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    await waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0].body).toMatchObject({
      action: 'update',
      type: 'task',
      id: 'task-1',
      revision: 7,
      data: { title: 'New' },
      confirm: true,
      confirmationToken: 'conf-tok',
    });
    await act(async () => finish());
    expect(await screen.findByText(/Updated Tasks: Applied title/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Confirm' })).toBeNull();
    expect(sync.sync).toHaveBeenCalledTimes(1);
    expect(requests).toHaveLength(1);
  });

  it('reports a failed confirmation on the message and keeps the proposal', async () => {
    answer = () => ({ status: 409, json: { error: 'SYNC_CONFLICT' } });
    const proposal = {
      action: 'update',
      type: 'task',
      id: 'task-1',
      saved: false,
      data: { title: 'New' },
    };
    render(<Conversation initial={[assistant('m7', 'Change?', { actions: [proposal] })]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect((await screen.findByRole('alert')).textContent).toMatch(/changed on another device/);
    expect(screen.getByRole('button', { name: 'Confirm' })).toBeTruthy();
  });

  it('clears its error once a later open or refresh goes through', async () => {
    const found = {
      action: 'find',
      type: 'task',
      results: [{ id: 'a', title: 'Alpha', status: 'open' }],
    };
    const initial = [assistant('m9', 'Found', { actions: [found] })];
    const onOpenItem = vi.fn().mockReturnValueOnce(false).mockReturnValue(true);
    const { rerender } = render(<Conversation initial={initial} props={{ onOpenItem }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Edit: Alpha' }));
    expect((await screen.findByRole('alert')).textContent).toMatch(/no longer available/);
    fireEvent.click(screen.getByRole('button', { name: 'Edit: Alpha' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());

    // The card's own View latest is the refresh the message's error asks for.
    onOpenItem.mockReturnValueOnce(false);
    fireEvent.click(screen.getByRole('button', { name: 'Edit: Alpha' }));
    expect((await screen.findByRole('alert')).textContent).toMatch(/no longer available/);
    answer = (body) => ({ json: { ...body, success: true, results: found.results } });
    fireEvent.click(screen.getByRole('button', { name: 'View latest' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(requests.at(-1)?.body).toMatchObject({ action: 'find', type: 'task' });

    answer = () => ({ status: 500, json: { message: 'Refresh broke' } });
    rerender(
      <Conversation initial={initial} props={{ onOpenItem, refreshRequest: { serial: 1 } }} />,
    );
    expect((await screen.findByRole('alert')).textContent).toBe('Refresh broke');
    answer = (body) => ({ json: { ...body, success: true, results: [] } });
    rerender(
      <Conversation initial={initial} props={{ onOpenItem, refreshRequest: { serial: 2 } }} />,
    );
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it('cancelling a proposal removes it without a request', async () => {
    answer = () => ({ json: {} });
    const proposal = {
      action: 'update',
      type: 'task',
      id: 'task-1',
      saved: false,
      data: { title: 'New' },
    };
    render(<Conversation initial={[assistant('m8', 'Change?', { actions: [proposal] })]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByText(/Proposed update/)).toBeNull());
    expect(requests).toHaveLength(0);
  });
});

describe('message texts', () => {
  const message = (content: string, data: Record<string, unknown>) => assistant('x', content, data);

  it.each<[string, ChatMessage, string]>([
    ['a form-only reply', message('Add task', { form: { action: 'create', entity: 'task' } }), ''],
    [
      'a short Vietnamese creation reply',
      message('Tạo công việc mới', { needs_more_info: true }),
      '',
    ],
    [
      'a long reply with a form',
      message('Here is what I prepared for your Monday meeting notes.', {
        form: { action: 'create', entity: 'task' },
      }),
      'Here is what I prepared for your Monday meeting notes.',
    ],
    [
      'a lookup reply drops its instruction lines only',
      message(
        'Here are your notes\nChoose filters and click search.\nCHOOSE FILTERS AND CLICK SEARCH\nKeep this',
        {
          actions: [{ action: 'find', type: 'note', results: [] }],
        },
      ),
      'Here are your notes\nKeep this',
    ],
    [
      'a reply that also changes notes keeps every line',
      message('Done\nChoose filters and click search', {
        actions: [
          { action: 'find', type: 'note' },
          { action: 'add', type: 'note' },
        ],
      }),
      'Done\nChoose filters and click search',
    ],
  ])('%s', (_name, input, expected) => {
    expect(replyText(input)).toBe(expected);
  });

  it('reads lookup-only from the reply form first', () => {
    expect(isLookupOnlyReply(message('x', { form: { action: 'find', entity: 'reminder' } }))).toBe(
      true,
    );
    expect(
      isLookupOnlyReply(
        message('x', { form: { action: 'find', entity: 'reminder', resultMode: 'delete' } }),
      ),
    ).toBe(false);
    expect(isFormOnlyReply(message('', {}))).toBe(false);
  });

  it('draws a reply whose data is malformed', () => {
    const broken = assistant('m9', 'Still here', {
      actions: [null, 'x', { action: 'find', type: 'task', results: 'nope' }],
      guide_buttons: null,
      quick_buttons: [null, { label: 'Fine' }],
      pendingForms: 4,
      form: 'not a form',
    });
    render(<Conversation initial={[broken]} />);
    expect(screen.getByText('Still here')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Fine' })).toBeTruthy();
    expect(screen.getByText('0 Tasks')).toBeTruthy();
  });
});
