// @vitest-environment happy-dom
// A form saved from an assistant reply stays saved wherever the conversation is loaded again
// from the service (another visit to the chat, a reload, a restart): the reply's form is done and
// its card opens what was saved, and nothing else in the conversation changes.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { ControlSlot, WorkspaceController } from '../../store/workspace-contract';
import type { AssistantAction, AssistantForm, ChatMessage } from '../chat-types';
import { MessageView } from '../message-view/message-view';
import { replyForm } from '../message-view/message-helpers';
import { restoreConversation, toAssistantMessage } from '../request-client';
import { ConversationSessions, type ConversationClient } from './conversation-sessions';
import {
  applySavedForms,
  formDigest,
  SAVED_FORMS_KEPT,
  SavedForms,
  savedFormsOf,
  withOrigins,
} from './saved-forms';

afterEach(cleanup);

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

const taskForm = (token: string): AssistantForm => ({
  action: 'create',
  entity: 'task',
  data: {},
  formToken: token,
  expiresAt: '2026-03-01T09:00:00.000Z',
});
const reply = (form: AssistantForm, pendingForms: AssistantForm[] = []) => ({
  message: 'Fill in the task below.',
  actions: [],
  form,
  ...(pendingForms.length > 0 ? { pendingForms } : {}),
});
const created = (title: string): AssistantAction => ({
  action: 'add',
  type: 'task',
  id: `id-${title}`,
  data: { title },
  success: true,
  saved: true,
});

/** The conversation's messages as the service keeps them, the replies' data as it sent it. */
function stored(replies: Record<string, unknown>[]) {
  return replies.flatMap((data, index) => [
    { id: `usr_${index}`, role: 'user', content: 'task form' },
    { id: `ai_stored_${index}`, role: 'assistant', content: String(data.message), data },
  ]);
}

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

describe('a form saved from a reply', () => {
  it('is saved again when the conversation comes back from the service, in another start', async () => {
    const data = reply(taskForm('token-1'));
    const first = record();
    // The reply as it arrives, shown in the conversation it came in.
    const live = sessionsOver([], first.slot);
    live.resetSession('conversation-1');
    live.setMessages([
      { id: 'usr_1', role: 'user', content: 'task form' },
      toAssistantMessage({ sessionId: 'conversation-1', data }),
    ]);
    const message = live.getState().messages[1]!;
    const controller = { assistantForms: first.slot } as unknown as WorkspaceController;
    render(
      <MessageView
        message={message}
        setMessages={(change) => live.setMessages(change)}
        controller={controller}
        renderReplyForm={({ onResult }) => (
          <button type="button" onClick={() => void onResult(created('Buy milk'))}>
            Save
          </button>
        )}
      />,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    });
    await waitFor(() => expect(first.text()).toContain('Buy milk'));
    expect(replyForm(live.getState().messages[1]!)).toBeNull();

    // Another start: the record read afresh, the conversation loaded from the service.
    const again = record(first.stored());
    const loaded = sessionsOver(stored([data]), again.slot);
    await loaded.selectSession('conversation-1');
    const [question, answer] = loaded.getState().messages;
    expect(question!.content).toBe('task form');
    expect(replyForm(answer!)).toBeNull();
    expect(answer!.data?.actions).toEqual([created('Buy milk')]);
    // A conversation the save was not made in is loaded as the service keeps it.
    const other = sessionsOver(stored([data]), again.slot);
    await other.selectSession('conversation-2');
    expect(replyForm(other.getState().messages[1]!)).toEqual(data.form);
  });

  const restoredOf = (replies: Record<string, unknown>[]) =>
    withOrigins('c', restoreConversation(stored(replies)));
  const originOf = (messages: ChatMessage[], index: number) => messages[index * 2 + 1]!.origin!;

  it.each([
    [
      'two replies alike: only the one it was saved from',
      [
        reply({ action: 'create', entity: 'task', data: {} }),
        reply({ action: 'create', entity: 'task', data: {} }),
      ],
      1,
      { action: 'create', entity: 'task', data: {} },
      [
        [{ action: 'create', entity: 'task', data: {} }, []],
        [null, [created('Saved')]],
      ],
    ],
    [
      'a later form of the reply, the ones before it left unsaved',
      [reply(taskForm('a'), [taskForm('b'), taskForm('c')])],
      0,
      taskForm('b'),
      [[taskForm('c'), [created('Saved')]]],
    ],
    [
      "a form one of the reply's buttons made: the reply's own form is done with",
      [reply(taskForm('a'), [taskForm('b')])],
      0,
      { action: 'create', entity: 'routine', data: { title: 'From a button' } },
      [[taskForm('b'), [created('Saved')]]],
    ],
  ] as const)('marks %s', (_case, replies, index, form, expected) => {
    const messages = restoredOf(replies as unknown as Record<string, unknown>[]);
    const shown = applySavedForms(messages, [
      {
        origin: originOf(messages, index),
        form: formDigest(form as AssistantForm),
        result: created('Saved'),
      },
    ]);
    expect(
      shown
        .filter((message) => message.role === 'assistant')
        .map((message) => [replyForm(message), message.data?.actions ?? []]),
    ).toEqual(expected);
  });

  it('leaves a reply shown as it arrived alone', () => {
    const live = withOrigins('c', [toAssistantMessage({ data: reply(taskForm('a')) })]);
    const entry = {
      origin: live[0]!.origin!,
      form: formDigest(taskForm('a')),
      result: created('x'),
    };
    expect(applySavedForms(live, [entry])).toEqual(live);
  });

  it('lays how a reply whose actions ran here read over its reload, where no receipt answers', () => {
    const unconfirmed = (n: number): AssistantAction => ({
      action: 'add',
      type: 'task',
      data: { title: `Task ${n}` },
      success: false,
      saved: false,
      error: 'LOCAL_ACTION_NOT_CONFIRMED',
    });
    const refused = { ...unconfirmed(1), error: 'ENTITY_NOT_FOUND' };
    const double: AssistantAction = { action: 'find', type: 'task', resultMode: 'duplicate' };
    const [message] = withOrigins('c', restoreConversation(stored([{ message: 'Adding.' }])))
      .filter((each) => each.role === 'assistant')
      .map((each) => ({
        ...each,
        data: {
          ...each.data,
          actions: [unconfirmed(1), created('By its receipt'), unconfirmed(3)],
        },
      }));
    const [shown] = applySavedForms(
      [message!],
      [
        {
          origin: message!.origin!,
          content: 'Could not complete every action.',
          outcomes: [
            { at: 0, result: refused },
            { at: 1, result: refused },
            { at: 2, result: double },
            { at: 7, result: refused },
          ],
        },
      ],
    );
    expect(shown!.content).toBe('Could not complete every action.');
    expect(shown!.data?.message).toBe('Could not complete every action.');
    expect(shown!.data?.actions).toEqual([refused, created('By its receipt'), double]);
  });

  it('keeps every save made at once, and only the newest ones', async () => {
    const kept = record();
    const saves = new SavedForms(kept.slot);
    await Promise.all(
      Array.from({ length: SAVED_FORMS_KEPT + 2 }, (_, n) =>
        saves.record(`c:d:${n}`, taskForm(String(n)), created(String(n))),
      ),
    );
    const origins = (kept.stored() as { saved: { origin: string }[] }).saved.map(
      (entry) => entry.origin,
    );
    expect(origins).toHaveLength(SAVED_FORMS_KEPT);
    expect(origins[0]).toBe('c:d:2');
    expect(origins.at(-1)).toBe(`c:d:${SAVED_FORMS_KEPT + 1}`);
    // A record that is not one of these reads as none.
    expect(await new SavedForms(record({ version: 2, saved: [] }).slot).list()).toEqual([]);
  });
});
