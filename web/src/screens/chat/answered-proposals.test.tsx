// @vitest-environment happy-dom
// A proposed update answered in the chat, with the card's buttons or a typed "ok" or "no", stays
// answered wherever its conversation is loaded again from the service, which still holds it as a
// proposal: back in the chat and after a restart the card says what was done, and only there.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../assistant/chat-types';
import {
  ConversationSessions,
  type ConversationClient,
} from '../../assistant/conversations/conversation-sessions';
import { savedFormsOf } from '../../assistant/conversations/saved-forms';
import { MessageView } from '../../assistant/message-view/message-view';
import {
  restoreConversation,
  setAssistantFetcher,
  toAssistantMessage,
} from '../../assistant/request-client';
import type { ControlSlot, WorkspaceController } from '../../store/workspace-contract';
import { ChatEngine } from './chat-engine';

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
});

/** Every update the actions endpoint was asked to apply. */
let applied: Record<string, unknown>[] = [];
beforeEach(() => {
  applied = [];
  setAssistantFetcher(async (_path, init) => {
    const body = JSON.parse(String(init?.body)) as Record<string, unknown>;
    applied.push(body);
    const data = { ...(body.data as Record<string, unknown>), revision: 4 };
    return new Response(JSON.stringify({ success: true, data }));
  });
});

/** A control record kept as the desktop keeps it: JSON text, read back as written. */
function record(initial: unknown = null) {
  let text = JSON.stringify(initial);
  const slot: ControlSlot = {
    read: async () => JSON.parse(text) as unknown,
    write: async (value) => {
      text = JSON.stringify(value);
    },
  };
  return { slot, stored: () => JSON.parse(text) as unknown, text: () => text };
}

const TASK = '01900000-0000-7000-8000-000000000001';
const CONVERSATION = 'ses_conversation-1';

// The service may propose the same change twice; only the one answered reads as answered.
const reply = {
  message: 'Here is the proposed update for "Buy milk". Confirm to save it.',
  actions: [
    {
      action: 'update',
      type: 'task',
      id: TASK,
      revision: 3,
      data: { title: 'Buy oat milk' },
      before: { title: 'Buy milk' },
      confirmationToken: 'confirm-1',
      saved: false,
    },
  ],
};

/** The conversation as the service keeps it: each reply's data as it sent it. */
const stored = (turns: number) =>
  Array.from({ length: turns }, (_, index) => [
    { id: `usr_stored_${index}`, role: 'user', content: 'rename task Buy milk to Buy oat milk' },
    { id: `ai_stored_${index}`, role: 'assistant', content: reply.message, data: reply },
  ]).flat();

function sessionsOver(messages: unknown[], slot: ControlSlot) {
  const client: ConversationClient = {
    requestAssistant: async () => ({ messages, session: {} }),
    restoreConversation,
    deleteConversations: async () => ({ deletedIds: [], failedIds: [] }),
  };
  return new ConversationSessions(
    async () => ({}),
    client,
    () => savedFormsOf(slot),
  );
}

function engineOver(sessions: ConversationSessions) {
  return new ChatEngine({
    sessions,
    headers: async () => ({}),
    requestAssistant: async () => ({}),
    toAssistantMessage: (answer) => toAssistantMessage(answer),
    runAssistantAction: async (action) => {
      applied.push(action);
      return { success: true };
    },
    timeContext: () => ({ timezone: 'UTC' }),
    locale: () => 'en',
    sync: () => {},
    t: (_key, fallback) => fallback,
  });
}

const controllerOf = (slot: ControlSlot) =>
  ({ assistantForms: slot, sync: vi.fn(async () => {}) }) as unknown as WorkspaceController;

/** What the card of each reply says: "proposal", "updated" (and nothing to confirm), or "none". */
function cards(messages: ChatMessage[], slot: ControlSlot): string[] {
  const replies = messages.filter((message) => message.role === 'assistant' && message.data);
  const { container, unmount } = render(
    <>
      {replies.map((message) => (
        <MessageView
          key={message.id}
          message={message}
          setMessages={() => {}}
          controller={controllerOf(slot)}
        />
      ))}
    </>,
  );
  const said = [...container.querySelectorAll('.message-view')].map((view) => {
    if (view.querySelector('.is-proposal-card')) return 'proposal';
    const updated = view.querySelector('.is-updated-card');
    if (!updated) return 'none';
    const text = updated.textContent ?? '';
    const says = text.includes('Updated Tasks: Buy oat milk') && text.includes('Success');
    return says && !updated.querySelector('button.primary-button') ? 'updated' : `"${text}"`;
  });
  unmount();
  return said;
}

type Answer = 'the card’s Confirm' | 'the card’s Cancel' | '"ok" typed' | '"no" typed';

async function answer(how: Answer, sessions: ConversationSessions, slot: ControlSlot) {
  if (how === '"ok" typed' || how === '"no" typed') {
    await engineOver(sessions).send(how === '"ok" typed' ? 'ok' : 'no');
    return;
  }
  const message = sessions.getState().messages[3]!;
  render(
    <MessageView
      message={message}
      setMessages={(change) => sessions.setMessages(change)}
      controller={controllerOf(slot)}
    />,
  );
  await act(async () => {
    fireEvent.click(
      screen.getByRole('button', { name: how === 'the card’s Confirm' ? 'Confirm' : 'Cancel' }),
    );
  });
  cleanup();
}

describe('an answered proposed update', () => {
  it.each([
    ['the card’s Confirm', 'live', 'back in the chat', 'updated'],
    ['the card’s Confirm', 'loaded', 'after a restart', 'updated'],
    ['the card’s Cancel', 'live', 'after a restart', 'none'],
    ['"ok" typed', 'live', 'after a restart', 'updated'],
    ['"ok" typed', 'loaded', 'back in the chat', 'updated'],
    ['"no" typed', 'loaded', 'after a restart', 'none'],
  ] as const)('with %s, shown %s, stays so %s', async (how, shown, reload, expected) => {
    const first = record();
    // The second proposal shown as it arrived after the first was loaded, or both loaded.
    const before = sessionsOver(stored(shown === 'live' ? 1 : 2), first.slot);
    await before.selectSession(CONVERSATION);
    if (shown === 'live') {
      before.setMessages((messages) => [
        ...messages,
        { id: 'usr_1', role: 'user', content: 'rename task Buy milk to Buy oat milk' },
        toAssistantMessage({ sessionId: CONVERSATION, data: structuredClone(reply) }),
      ]);
    }

    await answer(how, before, first.slot);
    const confirming = how === 'the card’s Confirm' || how === '"ok" typed';
    expect(applied).toHaveLength(confirming ? 1 : 0);
    expect(cards(before.getState().messages, first.slot)).toEqual(['proposal', expected]);
    // What is kept is written once the page has nothing else to do.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));

    const slot = reload === 'after a restart' ? record(first.stored()).slot : first.slot;
    const after = sessionsOver(stored(2), slot);
    await after.selectSession(CONVERSATION);
    expect(cards(after.getState().messages, slot)).toEqual(['proposal', expected]);
    // Nothing asks to apply it a second time.
    expect(applied).toHaveLength(confirming ? 1 : 0);

    // The same replies in another conversation are left as the service keeps them.
    const other = sessionsOver(stored(2), slot);
    await other.selectSession('ses_conversation-2');
    expect(cards(other.getState().messages, slot)).toEqual(['proposal', 'proposal']);
  });
});
