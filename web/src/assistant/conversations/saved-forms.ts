// What was saved from the forms of assistant replies, kept on this PC per account. The service's
// copy of a conversation holds each reply as it sent it, form and all, and knows nothing of a
// save made here; without this record a conversation opened again would offer a saved form once
// more, empty, inviting the same item a second time.
import type { ControlSlot } from '../../store/workspace-contract';
import type {
  AssistantAction,
  AssistantForm,
  AssistantReplyData,
  ChatMessage,
} from '../chat-types';
import { afterFormResult, replyData, replyForm } from '../message-view/message-helpers';
import { textDigest } from './message-digest';

/** One save: the reply it was made from, the form it was made with, and its result. */
export interface SavedForm {
  origin: string;
  form: string;
  result: AssistantAction;
}

/** How many saves are kept, the newest: the replies of older ones show their forms again. */
export const SAVED_FORMS_KEPT = 200;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The digest of a form as the reply holds it. */
export const formDigest = (form: AssistantForm) => textDigest(JSON.stringify(form));

/**
 * Gives every reply of the service in a conversation its origin: the conversation, its digest,
 * and how many replies with that digest come before it. Answers the same list when nothing new.
 */
export function withOrigins(conversationId: string, messages: ChatMessage[]): ChatMessage[] {
  const seen = new Map<string, number>();
  let changed = false;
  const stamped = messages.map((message) => {
    if (message.digest === undefined) return message;
    const count = seen.get(message.digest) ?? 0;
    seen.set(message.digest, count + 1);
    if (message.origin !== undefined) return message;
    changed = true;
    return { ...message, origin: `${conversationId}:${message.digest}:${count}` };
  });
  return changed ? stamped : messages;
}

/**
 * The conversation's replies loaded from the service with what was saved from them laid over,
 * in the order it was saved: each save finishes the form it was made with, and the ones the
 * reply offered before it, as the page did then.
 */
export function applySavedForms(
  messages: ChatMessage[],
  saved: readonly SavedForm[],
): ChatMessage[] {
  if (saved.length === 0) return messages;
  return messages.map((message) => {
    if (!message.restored || message.origin === undefined) return message;
    const mine = saved.filter((entry) => entry.origin === message.origin);
    if (mine.length === 0) return message;
    let data: AssistantReplyData = { message: message.content, ...replyData(message) };
    for (const entry of mine) {
      const current = replyForm({ ...message, data });
      const pending = data.pendingForms ?? [];
      const later = pending.findIndex((form) => formDigest(form) === entry.form);
      // A form made from one of the reply's buttons is not in the reply: it stood in its place.
      if ((current === null || formDigest(current) !== entry.form) && later >= 0) {
        data = { ...data, form: pending[later], pendingForms: pending.slice(later + 1) };
      }
      data = afterFormResult(data, entry.result);
    }
    return { ...message, data };
  });
}

function readSaved(value: unknown): SavedForm[] {
  if (!isRecord(value) || value.version !== 1 || !Array.isArray(value.saved)) return [];
  return value.saved.filter(
    (entry): entry is SavedForm =>
      isRecord(entry) &&
      typeof entry.origin === 'string' &&
      typeof entry.form === 'string' &&
      isRecord(entry.result),
  );
}

/** The account's saves, read once and written in order through its control record. */
export class SavedForms {
  private loaded: Promise<SavedForm[]> | null = null;
  private writes: Promise<unknown> = Promise.resolve();

  constructor(private readonly slot: ControlSlot) {}

  /** The saves kept; a record that cannot be read counts as none. */
  list(): Promise<SavedForm[]> {
    this.loaded ??= this.slot.read().then(readSaved, () => {
      this.loaded = null;
      return [];
    });
    return this.loaded;
  }

  /** Keeps a save of `form` from the reply at `origin`; answers once it is stored, or failed. */
  record(origin: string, form: AssistantForm, result: AssistantAction): Promise<void> {
    const write = this.writes.then(async () => {
      const saved = [...(await this.list()), { origin, form: formDigest(form), result }].slice(
        -SAVED_FORMS_KEPT,
      );
      this.loaded = Promise.resolve(saved);
      await this.slot.write({ version: 1, saved });
    });
    this.writes = write.catch(() => undefined);
    return write;
  }

  /** The conversation's messages with the saves made from its replies laid over. */
  async apply(messages: ChatMessage[]): Promise<ChatMessage[]> {
    return applySavedForms(messages, await this.list());
  }
}

const stores = new WeakMap<ControlSlot, SavedForms>();

/** The one store of an account's control slot, shared by the chat and the quick assistant. */
export function savedFormsOf(slot: ControlSlot | undefined): SavedForms | null {
  if (!slot) return null;
  let store = stores.get(slot);
  if (!store) stores.set(slot, (store = new SavedForms(slot)));
  return store;
}
