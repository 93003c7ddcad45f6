// @vitest-environment happy-dom
// Unsaved text typed into an editor opened from an assistant reply (the reply's note form, or a
// found note opened for editing in place) is offered back in that reply when the conversation is
// loaded again from the service, whose copy of the reply has another id; and only there.
import { act, cleanup, fireEvent, render, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContentProvider } from '../../content/content-context';
import { DRAFT_SAVE_DELAY_MS } from '../../content/notes/use-note-draft';
import { idOf, makeNote } from '../../model/test-fixtures';
import { fakeController, readyWorkspace } from '../../screens/manager/manager-test-support';
import type { SessionDrafts } from '../../store/workspace-contract';
import type { ChatMessage } from '../chat-types';
import {
  ConversationSessions,
  type ConversationClient,
} from '../conversations/conversation-sessions';
import { restoreConversation, toAssistantMessage } from '../request-client';
import { InlineReaderProvider } from './inline-reader-provider';
import { ReaderMessageView } from './reader-message-view';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(cleanup);

const WAIT = { timeout: DRAFT_SAVE_DELAY_MS + 20_000 };
const NOTE = idOf(1);
const CONVERSATION = 'ses_conversation-1';
const TYPED = 'Typed before the restart';

/** The desktop's draft store, kept across the two starts. */
function draftStore() {
  const records = new Map<string, Record<string, unknown>>();
  const drafts = {
    load: vi.fn(async (key: string) => records.get(key) ?? null),
    save: vi.fn(async (key: string, value: unknown, baseRevision: unknown) => {
      const revision = Number(records.get(key)?.revision ?? 0) + 1;
      const record = { key, revision, baseRevision, updatedAt: 'now', value };
      records.set(key, record);
      return record;
    }),
    remove: vi.fn(async (key: string) => {
      records.delete(key);
      return null;
    }),
  } satisfies SessionDrafts;
  return { drafts, records };
}

const noteForm = {
  action: 'create',
  entity: 'note',
  data: {},
  formToken: 'token-1',
  expiresAt: '2099-01-01T00:00:00.000Z',
};
const PLACES = {
  "the reply's note form": {
    question: 'note form',
    reply: { message: 'Write the note below.', actions: [], form: noteForm },
    // A reply loaded from the service shows its form folded.
    open: { live: null, loaded: 'Continue editing note' },
  },
  'a found note opened in place': {
    question: 'find notes Plan',
    reply: {
      message: 'Here are the notes matching "Plan".',
      actions: [
        {
          action: 'find',
          type: 'note',
          operation: 'list',
          filters: { query: 'Plan' },
          success: true,
          count: 1,
          results: [{ id: NOTE, title: 'Plan', content: 'Old text', groupId: null, revision: 2 }],
        },
      ],
    },
    open: { live: 'Edit: Plan', loaded: 'Edit: Plan' },
  },
} as const;
type Place = keyof typeof PLACES;

/** The conversation as the service keeps it: the same question asked twice, answered alike. */
const stored = (place: Place) =>
  [0, 1].flatMap((index) => [
    { id: `usr_stored_${index}`, role: 'user', content: PLACES[place].question },
    {
      id: `ai_stored_${index}`,
      role: 'assistant',
      content: PLACES[place].reply.message,
      data: PLACES[place].reply,
    },
  ]);

function sessionsOver(messages: unknown[]) {
  const client: ConversationClient = {
    requestAssistant: async () => ({ messages: structuredClone(messages), session: {} }),
    restoreConversation,
    deleteConversations: async () => ({ deletedIds: [], failedIds: [] }),
  };
  return new ConversationSessions(async () => ({}), client);
}

const workspace = readyWorkspace({
  notes: [makeNote(NOTE, { title: 'Plan', content: 'Old text', revision: 2 })],
});

function Conversation({ initial, drafts }: { initial: ChatMessage[]; drafts: SessionDrafts }) {
  const [messages, setMessages] = useState(initial);
  const [controller] = useState(() => fakeController().controller);
  return (
    <ContentProvider value={{ drafts }}>
      <InlineReaderProvider workspace={workspace} controller={controller}>
        {messages.map((message) => (
          <ReaderMessageView
            key={message.id}
            message={message}
            setMessages={setMessages}
            workspace={workspace}
            controller={controller}
          />
        ))}
      </InlineReaderProvider>
    </ContentProvider>
  );
}

/** The view of the conversation's `index`th reply. */
const replyView = (index: number) =>
  document.querySelectorAll<HTMLElement>('.message-view.is-assistant')[index]!;

async function openEditor(index: number, button: string | null) {
  if (button === null) return;
  await act(async () => {
    fireEvent.click(within(replyView(index)).getByRole('button', { name: button }));
  });
}

const content = (index: number) =>
  within(replyView(index)).getByLabelText('Content') as HTMLTextAreaElement;

describe('text typed into an editor opened from a reply', () => {
  it.each(Object.keys(PLACES) as Place[])(
    'is offered back after a reload in %s, and only there',
    async (place) => {
      const { open } = PLACES[place];
      const store = draftStore();

      // The first answer loaded from the service, the second shown as it arrived.
      const before = sessionsOver(stored(place).slice(0, 2));
      await before.selectSession(CONVERSATION);
      before.setMessages((messages) => [
        ...messages,
        { id: 'usr_1', role: 'user', content: PLACES[place].question },
        toAssistantMessage({ data: structuredClone(PLACES[place].reply) }),
      ]);
      const first = render(
        <Conversation initial={before.getState().messages} drafts={store.drafts} />,
      );
      await openEditor(1, open.live);
      await waitFor(() => expect(store.drafts.load).toHaveBeenCalled());
      fireEvent.change(content(1), { target: { value: TYPED } });
      await waitFor(() => expect(store.drafts.save).toHaveBeenCalled(), WAIT);
      first.unmount();

      // Loaded again from the service: the reply's id is another.
      const after = sessionsOver(stored(place));
      await after.selectSession(CONVERSATION);
      const [, , , again] = after.getState().messages;
      expect(again!.id).not.toBe(before.getState().messages[3]!.id);
      render(<Conversation initial={after.getState().messages} drafts={store.drafts} />);

      await openEditor(1, open.loaded);
      const found = await within(replyView(1)).findByRole('region', {
        name: 'Unsaved draft found',
      });
      await act(async () => {
        fireEvent.click(within(found).getByRole('button', { name: 'Restore draft' }));
      });
      expect(content(1).value).toBe(TYPED);

      // The same answer given earlier in the conversation keeps its own editor empty.
      const [[typedKey]] = store.drafts.save.mock.calls;
      await openEditor(0, open.loaded);
      await waitFor(() =>
        expect(store.drafts.load.mock.calls.filter(([key]) => key !== typedKey)).not.toEqual([]),
      );
      await act(async () => {});
      expect(
        within(replyView(0)).queryByRole('region', { name: 'Unsaved draft found' }),
      ).toBeNull();
      expect(content(0).value).not.toBe(TYPED);
    },
  );
});
