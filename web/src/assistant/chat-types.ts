// Shared shapes of an assistant conversation: messages, queued texts, continuation offers,
// conversation summaries and the reply data the service attaches to an assistant message.

export type ChatRole = 'user' | 'assistant';

/** Members the service may add that the interface never reads are kept as they came. */
type Open = Record<string, unknown>;

/** One action of a reply: a unified action plus the result members the service or this PC added. */
export interface AssistantAction extends Open {
  action?: string;
  type?: string;
  id?: string;
  revision?: number;
  data?: Record<string, unknown>;
  filters?: Record<string, unknown>;
  operation?: string;
  results?: Record<string, unknown>[];
  count?: number;
  success?: boolean;
  saved?: boolean;
  error?: string;
  execution?: string;
  resultMode?: 'edit' | 'delete' | 'duplicate' | (string & {});
  formToken?: string;
  confirmationToken?: string;
  before?: Record<string, unknown>;
  proposedChanges?: Record<string, unknown>;
}

/** A form the assistant asks the user to fill in; its members belong to the forms code. */
export interface AssistantForm extends Open {
  action?: string;
  entity?: string;
  data?: Record<string, unknown>;
  filters?: Record<string, unknown>;
  resultMode?: string;
  formToken?: string;
}

export interface ReplyButton extends Open {
  label?: string;
  text?: string;
  kind?: 'link' | 'filter' | 'quick_entry' | 'create' | 'prompt' | (string & {});
  href?: string;
  rule_id?: string;
  entity?: string;
  filters?: Record<string, unknown>;
  data?: Record<string, unknown>;
}

/** The `data` record of an assistant reply, kept as the service sent it (after normalizing lists). */
export interface AssistantReplyData extends Open {
  message?: string;
  actions?: AssistantAction[];
  form?: AssistantForm | null;
  pendingForms?: AssistantForm[];
  needs_more_info?: boolean;
  guide_buttons?: ReplyButton[];
  quick_buttons?: ReplyButton[];
}

export interface ChatMessage {
  id: string;
  role: ChatRole;
  content: string;
  data?: AssistantReplyData;
  modelUsed?: string;
  providerUsed?: string;
  createdAt?: number;
  restored?: boolean;
  /**
   * For a reply of the service: the digest of what it sent, the same for the reply as it arrived
   * and for the service's stored copy, whose id is another.
   */
  digest?: string;
  /**
   * Where the reply stands in its stored conversation (the conversation, the digest and how many
   * replies with that digest come before it), by which what was saved from it is found again.
   */
  origin?: string;
  failed?: boolean;
  /** The rule a reply button sent this text under; Retry sends it again with it. */
  commandRuleId?: string;
}

export interface QueuedMessage {
  id: string;
  content: string;
  commandRuleId?: string;
}

export interface ContinuationOffer {
  sessionId: string;
  text: string;
  commandRuleId?: string;
}

export interface ConversationSummary {
  sessionId: string;
  title: string;
  updatedAt: string;
  turnsCount: number;
}

/** A failure the assistant features show to the user as it stands. */
export class AssistantError extends Error {
  readonly blocked: boolean;
  readonly code?: string;

  constructor(message: string, options: { blocked?: boolean; code?: string } = {}) {
    super(message);
    this.name = 'AssistantError';
    this.blocked = options.blocked ?? false;
    if (options.code !== undefined) this.code = options.code;
  }
}

export function isAssistantError(error: unknown): error is AssistantError {
  return error instanceof AssistantError;
}

export function userChatMessage(
  content: string,
  now = Date.now(),
  commandRuleId?: string,
): ChatMessage {
  const message: ChatMessage = { id: `usr_${now}`, role: 'user', content, createdAt: now };
  if (commandRuleId !== undefined) message.commandRuleId = commandRuleId;
  return message;
}

export function queuedMessage(
  content: string,
  commandRuleId?: string,
  now = Date.now(),
): QueuedMessage {
  const suffix = Math.random().toString(36).slice(2, 8).padEnd(6, '0');
  return commandRuleId === undefined
    ? { id: `queued_${now}_${suffix}`, content }
    : { id: `queued_${now}_${suffix}`, content, commandRuleId };
}

export function newConversationId(): string {
  return `ses_${crypto.randomUUID()}`;
}
