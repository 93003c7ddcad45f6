// One turn of a conversation with the assistant, as the chat screen and the quick assistant both
// send it: the limits they share, the history trimmed to fit the desktop bridge, and the request.
import type { ChatMessage } from '../chat-types';
import { ranReplyOf, withOrigins, type SavedForms } from './saved-forms';

export const TURN_LIMIT = 100;
export const REPEAT_GUARD_MS = 300_000;
/** The desktop bridge refuses requests above 1 MiB; the history stays well below that. */
export const HISTORY_BUDGET_BYTES = 512 * 1024;

type Sendable = Pick<ChatMessage, 'role' | 'content'>;

const encoder = new TextEncoder();

/** The newest messages whose JSON fits `budget` bytes; the last one is always kept. */
export function capHistory<T extends Sendable>(
  messages: readonly T[],
  budget = HISTORY_BUDGET_BYTES,
): Sendable[] {
  const kept: Sendable[] = [];
  let used = 2;
  for (let index = messages.length - 1; index >= 0; index--) {
    const message = messages[index]!;
    const item = { role: message.role, content: message.content };
    const size = encoder.encode(JSON.stringify(item)).length + 1;
    if (kept.length > 0 && used + size > budget) break;
    kept.push(item);
    used += size;
  }
  return kept.reverse();
}

export interface ChatTurnDeps {
  headers(): Promise<Record<string, string>>;
  requestAssistant(path: string, options: RequestInit): Promise<Record<string, unknown>>;
  toAssistantMessage(answer: Record<string, unknown>): ChatMessage;
  timeContext(): unknown;
  locale(): string;
  /** Where the account keeps how replies read; a reply whose actions ran here is kept there. */
  sessions?: { savedForms(): SavedForms | null };
}

export interface ChatTurn {
  conversation: string;
  /** Turns the conversation is known to hold; above 0 the service must already know it. */
  knownTurns: number;
  /** The shown messages followed by the new one. */
  history: readonly ChatMessage[];
  commandRuleId?: string;
}

/** Sends one turn to the assistant and answers its reply as a message. */
export async function requestChatTurn(deps: ChatTurnDeps, turn: ChatTurn): Promise<ChatMessage> {
  const headers = await deps.headers();
  const body: Record<string, unknown> = {
    sessionId: turn.conversation,
    requireExistingSession: turn.knownTurns > 0,
    messages: capHistory(turn.history),
    timeContext: deps.timeContext(),
    locale: deps.locale(),
  };
  if (turn.commandRuleId !== undefined) body.commandRuleId = turn.commandRuleId;
  const answer = await deps.requestAssistant('/api/ai/chat', {
    method: 'POST',
    headers: { ...headers, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const reply = deps.toAssistantMessage(answer);
  const ran = ranReplyOf(answer, reply);
  const store = deps.sessions?.savedForms();
  if (ran && store) {
    // Kept before the reply shows, also when the person has left the conversation meanwhile:
    // its actions ran, and the service's copy of it says nothing of how.
    const { origin } = withOrigins(turn.conversation, [...turn.history, reply]).at(-1)!;
    if (origin !== undefined) await store.ran(origin, ran).catch(() => undefined);
  }
  return reply;
}
