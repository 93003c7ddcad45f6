// What was saved from the forms of assistant replies, what became of the updates the replies
// proposed, and how replies whose actions ran here read, kept on this PC per account. The
// service's copy of a conversation holds each reply as it sent it, forms and proposals and all,
// and knows nothing of what was done here; without this record a conversation opened again would
// offer a saved form once more, empty, inviting the same item a second time, a confirmed update
// as a proposal to apply again, and a reply this PC carried out in the words it was sent with.
import type { ControlSlot } from '../../store/workspace-contract';
import type {
  AssistantAction,
  AssistantForm,
  AssistantReplyData,
  ChatMessage,
} from '../chat-types';
import { afterFormResult, replyData, replyForm } from '../message-view/message-helpers';
import { normalizeReplyData } from '../request-client';
import { textDigest } from './message-digest';

/** One save: the reply it was made from, the form it was made with, and its result. */
export interface SavedForm {
  origin: string;
  form: string;
  result: AssistantAction;
}

/**
 * A proposed update of a reply that was answered: the reply, the proposal as the reply holds it,
 * and the action it became once confirmed, or null when it was dismissed.
 */
export interface SettledProposal {
  origin: string;
  proposal: string;
  result: AssistantAction | null;
}

/** An outcome of a reply's action, by its place among the reply's actions. */
export interface RanOutcome {
  at: number;
  result: AssistantAction;
}

/**
 * A reply whose actions ran on this PC, as it read when it came: the text this PC wrote in place
 * of the service's, and the outcomes that left no receipt behind to answer them again (refusals
 * and doubles); the service's copy of the reply holds neither.
 */
export interface RanReply {
  origin: string;
  content: string;
  outcomes: RanOutcome[];
}

export type SavedEntry = SavedForm | SettledProposal | RanReply;

/** How many entries are kept, the newest: the replies of older ones read as they came again. */
export const SAVED_FORMS_KEPT = 200;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The digest of a form as the reply holds it. */
export const formDigest = (form: AssistantForm) => textDigest(JSON.stringify(form));

/** The digest of a proposed update as the reply holds it, before it was answered. */
export const proposalDigest = (proposal: AssistantAction) => textDigest(JSON.stringify(proposal));

/** What the reload of a reply says of an action this PC has no receipt of. */
const UNCONFIRMED = 'LOCAL_ACTION_NOT_CONFIRMED';

const isProposal = (action: AssistantAction) =>
  (action.action === 'update' || action.action === 'update_proposal') && action.saved !== true;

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

/** The reply's data once the save of `entry` is laid over it. */
function withSavedForm(message: ChatMessage, data: AssistantReplyData, entry: SavedForm) {
  const current = replyForm({ ...message, data });
  const pending = data.pendingForms ?? [];
  const later = pending.findIndex((form) => formDigest(form) === entry.form);
  // A form made from one of the reply's buttons is not in the reply: it stood in its place.
  if ((current === null || formDigest(current) !== entry.form) && later >= 0) {
    data = { ...data, form: pending[later], pendingForms: pending.slice(later + 1) };
  }
  return afterFormResult(data, entry.result);
}

/** The reply's data with the proposal of `entry` confirmed as it was, or gone when dismissed. */
function withSettledProposal(data: AssistantReplyData, entry: SettledProposal) {
  const actions = data.actions ?? [];
  const at = actions.findIndex(
    (action) => isProposal(action) && proposalDigest(action) === entry.proposal,
  );
  if (at < 0) return data;
  const next = [...actions];
  if (entry.result) next[at] = entry.result;
  else next.splice(at, 1);
  return { ...data, actions: next };
}

/**
 * What this PC made of a chat answer whose actions it ran, to lay over the service's copy of the
 * reply when it is loaded again; null when the reply reads as the service sent it.
 */
export function ranReplyOf(
  answer: Record<string, unknown>,
  reply: ChatMessage,
): Omit<RanReply, 'origin'> | null {
  const sent = normalizeReplyData(answer.serviceData);
  if (!sent) return null;
  const live = reply.data?.actions ?? [];
  const outcomes = (sent.actions ?? []).flatMap((action, at): RanOutcome[] => {
    const result = live[at];
    const unanswerable = result?.success === false || result?.resultMode === 'duplicate';
    return action.execution === 'local' && unanswerable ? [{ at, result: result! }] : [];
  });
  if (outcomes.length === 0 && reply.content === sent.message) return null;
  return { content: reply.content, outcomes };
}

/** The reply's data with the text and outcomes of `entry` as it read when it came. */
function withRanReply(data: AssistantReplyData, entry: RanReply): AssistantReplyData {
  const actions = [...(data.actions ?? [])];
  for (const { at, result } of entry.outcomes) {
    // A receipt this PC holds now says what became of the action better than the old outcome.
    const reloaded = actions[at];
    if (reloaded?.success === false && reloaded.error === UNCONFIRMED) actions[at] = result;
  }
  return { ...data, message: entry.content, actions };
}

/**
 * The conversation's replies loaded from the service with what was done with them laid over, in
 * the order it was done: each save finishes the form it was made with, and the ones the reply
 * offered before it, as the page did then; each answered proposal reads as it was answered.
 */
export function applySavedForms(
  messages: ChatMessage[],
  saved: readonly SavedEntry[],
): ChatMessage[] {
  if (saved.length === 0) return messages;
  return messages.map((message) => {
    if (!message.restored || message.origin === undefined) return message;
    const mine = saved.filter((entry) => entry.origin === message.origin);
    if (mine.length === 0) return message;
    let content = message.content;
    let data: AssistantReplyData = { message: content, ...replyData(message) };
    for (const entry of mine) {
      if ('content' in entry) {
        content = entry.content;
        data = withRanReply(data, entry);
      } else {
        data =
          'proposal' in entry
            ? withSettledProposal(data, entry)
            : withSavedForm(message, data, entry);
      }
    }
    return { ...message, content, data };
  });
}

const isOutcome = (value: unknown): value is RanOutcome =>
  isRecord(value) &&
  Number.isSafeInteger(value.at) &&
  Number(value.at) >= 0 &&
  isRecord(value.result);

function readSaved(value: unknown): SavedEntry[] {
  if (!isRecord(value) || value.version !== 1 || !Array.isArray(value.saved)) return [];
  return value.saved.filter(
    (entry): entry is SavedEntry =>
      isRecord(entry) &&
      typeof entry.origin === 'string' &&
      ((typeof entry.form === 'string' && isRecord(entry.result)) ||
        (typeof entry.proposal === 'string' && (entry.result === null || isRecord(entry.result))) ||
        (typeof entry.content === 'string' &&
          Array.isArray(entry.outcomes) &&
          entry.outcomes.every(isOutcome))),
  );
}

/** The account's entries, read once and written in order through its control record. */
export class SavedForms {
  private loaded: Promise<SavedEntry[]> | null = null;
  private writes: Promise<unknown> = Promise.resolve();

  constructor(private readonly slot: ControlSlot) {}

  /** The entries kept; a record that cannot be read counts as none. */
  list(): Promise<SavedEntry[]> {
    this.loaded ??= this.slot.read().then(readSaved, () => {
      this.loaded = null;
      return [];
    });
    return this.loaded;
  }

  /** Keeps a save of `form` from the reply at `origin`; answers once it is stored, or failed. */
  record(origin: string, form: AssistantForm, result: AssistantAction): Promise<void> {
    return this.keep({ origin, form: formDigest(form), result });
  }

  /**
   * Keeps what became of `proposal` of the reply at `origin`: the action it became once confirmed,
   * or null when dismissed; answers once it is stored, or failed.
   */
  settle(origin: string, proposal: AssistantAction, result: AssistantAction | null): Promise<void> {
    return this.keep({ origin, proposal: proposalDigest(proposal), result });
  }

  /** Keeps how the reply at `origin`, whose actions ran here, read; answers once it is stored. */
  ran(origin: string, reply: Omit<RanReply, 'origin'>): Promise<void> {
    return this.keep({ origin, ...reply });
  }

  private keep(entry: SavedEntry): Promise<void> {
    const write = this.writes.then(async () => {
      const saved = [...(await this.list()), entry].slice(-SAVED_FORMS_KEPT);
      this.loaded = Promise.resolve(saved);
      await this.slot.write({ version: 1, saved });
    });
    this.writes = write.catch(() => undefined);
    return write;
  }

  /** The conversation's messages with what was done with its replies laid over. */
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
