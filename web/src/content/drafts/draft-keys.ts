// The keys under which editors keep their recovery drafts on this PC, and what a key names. A key
// holds only ASCII letters, digits and "-"; the store gives a key that begins with "document-"
// the larger document limit.

/** The draft of a new task, or of the task with `id`. */
export const taskDraftKey = (id: string | null) => `task-${id ?? 'new'}`;
/** The draft of a new reminder, or of the reminder entry with `id`. */
export const reminderDraftKey = (id: string | null) => `reminder-${id ?? 'new'}`;
/** The unsent message in the chat screen's box. */
export const CHAT_COMPOSER_DRAFT_KEY = 'chat-composer';
/** The unsent message in the quick assistant's box. */
export const QUICK_ASSISTANT_DRAFT_KEY = 'quick-assistant';

export type DraftPlace =
  | { kind: 'note' | 'document' | 'task' | 'reminder'; id: string | null }
  | { kind: 'chat' | 'quick' | 'assistant' };

// Ids are UUIDs, so that a key of one kind never reads as another.
const ID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;

function withId(kind: 'note' | 'document' | 'task' | 'reminder', rest: string): DraftPlace | null {
  if (rest === 'new') return { kind, id: null };
  return ID.test(rest) ? { kind, id: rest } : null;
}

/** Which editor a draft key belongs to, or null for a key no editor here writes. */
export function draftPlace(key: string): DraftPlace | null {
  if (key === CHAT_COMPOSER_DRAFT_KEY) return { kind: 'chat' };
  if (key === QUICK_ASSISTANT_DRAFT_KEY) return { kind: 'quick' };
  // The assistant's forms keep theirs under keys of their own, one per message.
  if (key.startsWith('ai-')) return { kind: 'assistant' };
  for (const kind of ['document', 'task', 'reminder'] as const) {
    if (key.startsWith(`${kind}-`)) return withId(kind, key.slice(kind.length + 1));
  }
  return withId('note', key);
}
