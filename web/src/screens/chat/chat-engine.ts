// The chat screen's sending machinery: limits, the queue, the repeat guard, turn counting,
// typed answers to a proposed update and continuation offers. Free of React so it can be tested.
import type { ResultItem } from '../../assistant/cards/result-items';
import {
  isAssistantError,
  queuedMessage,
  userChatMessage,
  type AssistantAction,
  type AssistantForm,
  type ChatMessage,
  type QueuedMessage,
} from '../../assistant/chat-types';
import {
  ContinuationOffers,
  isContinuationError,
  type OfferMap,
} from '../../assistant/conversations/continuation';
import type {
  ConversationSessions,
  Headers,
} from '../../assistant/conversations/conversation-sessions';
import {
  REPEAT_GUARD_MS,
  requestChatTurn,
  TURN_LIMIT,
} from '../../assistant/conversations/chat-turn';
import { classifyUpdateReply } from '../../assistant/conversations/update-reply';
import { measureAssistantInput } from '../../assistant/input-measure';
import { withoutButtons } from '../../assistant/message-view/message-helpers';

export {
  capHistory,
  HISTORY_BUDGET_BYTES,
  REPEAT_GUARD_MS,
  TURN_LIMIT,
} from '../../assistant/conversations/chat-turn';
export const TOAST_MS = 5_000;

export interface ChatState {
  composer: string;
  queue: QueuedMessage[];
  error: string | null;
  failed: boolean;
  prepared: boolean;
  turnCounts: ReadonlyMap<string, number>;
  offers: OfferMap;
  toast: string | null;
  collapse: number;
  queuedSendRunning: boolean;
  /** The item of the details dialog, or null. */
  detailsItem: ResultItem | null;
  /** The form of the edit dialog, or null. */
  editForm: AssistantForm | null;
}

export interface ChatEngineDeps {
  sessions: ConversationSessions;
  headers(): Promise<Headers>;
  requestAssistant(path: string, options: RequestInit): Promise<Record<string, unknown>>;
  toAssistantMessage(answer: Record<string, unknown>): ChatMessage;
  runAssistantAction(
    action: Record<string, unknown>,
    headers: Headers,
  ): Promise<Record<string, unknown>>;
  timeContext(): unknown;
  locale(): string;
  sync(): void;
  t(key: string, fallback: string): string;
  now?(): number;
  randomId?(): string;
  /** `afterReply`: the composer takes the focus only where nothing else has taken it since. */
  focusComposer?(afterReply?: boolean): void;
  scrollToLatest?(): void;
}

function isPendingUpdate(action: AssistantAction): boolean {
  return (
    (action.action === 'update' || action.action === 'update_proposal') && action.saved !== true
  );
}

function timeoutLike(error: unknown): boolean {
  if (!(error instanceof Error)) return false;
  return error.name === 'TimeoutError' || /timeout|timed out/iu.test(error.message);
}

export class ChatEngine {
  private state: ChatState = {
    composer: '',
    queue: [],
    error: null,
    failed: false,
    prepared: false,
    turnCounts: new Map(),
    offers: new Map(),
    toast: null,
    collapse: 0,
    queuedSendRunning: false,
    detailsItem: null,
    editForm: null,
  };
  private readonly listeners = new Set<() => void>();
  private readonly recent = new Map<string, ReturnType<typeof setTimeout>>();
  private toastTimer: ReturnType<typeof setTimeout> | null = null;
  private lastConversation: string;
  private carriedQueue: QueuedMessage[] | null = null;
  private draining = false;
  /** Keeps the queue back while a continuation's held text goes first. */
  private queueHeld = false;
  private disposed = false;

  constructor(private readonly deps: ChatEngineDeps) {
    this.lastConversation = deps.sessions.getState().currentId;
    deps.sessions.subscribe(() => this.onSessionsChange());
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): ChatState => this.state;

  get sessions(): ConversationSessions {
    return this.deps.sessions;
  }

  private now(): number {
    return this.deps.now?.() ?? Date.now();
  }

  private set(change: Partial<ChatState>): void {
    this.state = { ...this.state, ...change };
    this.emit();
  }

  private emit(): void {
    for (const listener of this.listeners) listener();
    this.drain();
  }

  private onSessionsChange(): void {
    const current = this.deps.sessions.getState().currentId;
    if (current !== this.lastConversation) {
      const previous = this.lastConversation;
      this.lastConversation = current;
      for (const queued of this.state.queue) {
        this.releaseRecent(this.recentKey(queued.content, previous));
      }
      const queue = this.carriedQueue ?? [];
      this.carriedQueue = null;
      // The dialogs belong to the conversation they were opened from.
      this.state = { ...this.state, queue, failed: false, detailsItem: null, editForm: null };
    }
    this.emit();
  }

  /** Called when the screen mounts (again, under React's development double mount). */
  activate(): void {
    this.disposed = false;
  }

  dispose(): void {
    this.disposed = true;
    for (const timer of this.recent.values()) clearTimeout(timer);
    this.recent.clear();
    if (this.toastTimer) clearTimeout(this.toastTimer);
  }

  // ---- small state changes the screen makes -------------------------------------------------

  setComposer(text: string): void {
    this.set({ composer: text, error: null });
  }

  clearError(): void {
    this.set({ error: null });
  }

  showError(message: string): void {
    this.set({ error: message });
  }

  markPrepared(): void {
    if (!this.state.prepared) this.set({ prepared: true });
  }

  setTurnCount(id: string, count: number): void {
    this.set({ turnCounts: new Map(this.state.turnCounts).set(id, count) });
  }

  turnCount(id = this.deps.sessions.getState().currentId): number {
    return this.state.turnCounts.get(id) ?? 0;
  }

  pendingOffer() {
    return new ContinuationOffers(this.state.offers, this.deps.sessions.getState().currentId)
      .pending;
  }

  closeToast(): void {
    if (this.toastTimer) clearTimeout(this.toastTimer);
    this.toastTimer = null;
    this.set({ toast: null });
  }

  private showToast(text: string): void {
    if (this.toastTimer) clearTimeout(this.toastTimer);
    this.toastTimer = setTimeout(() => this.closeToast(), TOAST_MS);
    this.set({ toast: text });
  }

  openDetails(item: ResultItem | null): void {
    this.set({ detailsItem: item });
  }

  openEdit(form: AssistantForm | null): void {
    this.set({ editForm: form });
  }

  raiseCollapse(): void {
    this.set({ collapse: this.state.collapse + 1 });
  }

  /** Empties the queue, releasing the repeat guard of every text that leaves it. */
  clearQueue(): void {
    for (const queued of this.state.queue) this.releaseRecent(this.recentKey(queued.content));
    this.set({ queue: [] });
  }

  editQueued(id: string): void {
    const queued = this.state.queue.find((item) => item.id === id);
    if (!queued) return;
    this.releaseRecent(this.recentKey(queued.content));
    this.set({
      composer: queued.content,
      queue: this.state.queue.filter((item) => item !== queued),
    });
    this.deps.focusComposer?.();
  }

  deleteQueued(id: string): void {
    const queued = this.state.queue.find((item) => item.id === id);
    if (!queued) return;
    this.releaseRecent(this.recentKey(queued.content));
    this.set({ queue: this.state.queue.filter((item) => item !== queued) });
  }

  // ---- the repeat guard --------------------------------------------------------------------

  private recentKey(text: string, conversation = this.deps.sessions.getState().currentId): string {
    return `${conversation}\u0000${text}`;
  }

  private holdRecent(key: string): boolean {
    if (this.recent.has(key)) return false;
    this.recent.set(
      key,
      setTimeout(() => this.recent.delete(key), REPEAT_GUARD_MS),
    );
    return true;
  }

  private releaseRecent(key: string): void {
    const timer = this.recent.get(key);
    if (timer !== undefined) clearTimeout(timer);
    this.recent.delete(key);
  }

  // ---- offers ------------------------------------------------------------------------------

  private offer(sessionId: string, text: string, commandRuleId?: string): void {
    const offers = new ContinuationOffers(this.state.offers, sessionId).offer(
      commandRuleId === undefined ? { sessionId, text } : { sessionId, text, commandRuleId },
    );
    this.set({ offers });
  }

  /** Takes the held text into a new conversation, carrying the queue along. */
  async continueInNewConversation(): Promise<void> {
    const sessions = this.deps.sessions;
    if (sessions.isBusy()) return;
    const { offer, offers } = new ContinuationOffers(
      this.state.offers,
      sessions.getState().currentId,
    ).take();
    if (!offer) return;
    this.carriedQueue = this.state.queue;
    this.state = { ...this.state, offers, error: null };
    // The held text was written before everything queued, so it is sent first: the new
    // conversation is in flight once `send` returns, and the queue then waits for its reply.
    this.queueHeld = true;
    let sending: Promise<void>;
    try {
      const id = sessions.resetSession();
      sending = this.send(offer.text, offer.commandRuleId, id);
    } finally {
      this.queueHeld = false;
    }
    this.emit();
    await sending;
    this.deps.focusComposer?.(true);
  }

  // ---- sending -----------------------------------------------------------------------------

  /** Sends a text; `target` names a conversation other than the one shown (a continuation). */
  async send(text?: string, commandRuleId?: string, target?: string): Promise<void> {
    const sessions = this.deps.sessions;
    const { t } = this.deps;
    const conversation = target ?? sessions.getState().currentId;
    const history = target ? [] : sessions.getState().messages;
    const knownTurns = target ? 0 : this.turnCount(conversation);
    const content = text ?? this.state.composer;
    if (!content.trim()) return;
    // A button or a queued text must not wipe what the user is typing meanwhile.
    const composerAfter =
      text === undefined || text === this.state.composer ? '' : this.state.composer;
    this.deps.scrollToLatest?.();

    const measure = measureAssistantInput(content);
    if (measure.inputCharacters > 16_000) {
      this.showToast('Message exceeds 16,000 characters.');
      return;
    }
    if (measure.contentCharacters > 10_000) {
      this.showToast(
        t(
          'chat.contentLimitExceeded',
          'Content exceeds 10,000 characters. Please shorten the content block.',
        ),
      );
      return;
    }
    if (measure.wordCount > 200) {
      this.showToast(
        t(
          'chat.wordLimitExceeded',
          'Instructions exceed 200 words ({count}/200 words). Please shorten the request.',
        ).replace('{count}', String(measure.wordCount)),
      );
      return;
    }
    if (!target && this.pendingOffer()) return;
    if (knownTurns >= TURN_LIMIT) {
      this.offer(conversation, content, commandRuleId);
      this.set({ composer: composerAfter });
      return;
    }
    const key = this.recentKey(content, conversation);
    if (!this.holdRecent(key)) return;

    if (sessions.getState().inFlight.has(conversation) || (!target && sessions.isBusy())) {
      sessions.setMessages(withoutButtons);
      this.set({
        queue: [...this.state.queue, queuedMessage(content, commandRuleId, this.now())],
        composer: composerAfter,
      });
      return;
    }

    this.set({ error: null, failed: false, composer: composerAfter });
    const userMessage = userChatMessage(content, this.now(), commandRuleId);
    const shown = withoutButtons(history);
    const stillCurrent = () => sessions.getState().currentId === conversation;

    const lastAssistant = [...shown].reverse().find((message) => message.role === 'assistant');
    const pending = lastAssistant?.data?.actions?.filter(isPendingUpdate) ?? [];
    if (lastAssistant && pending.length > 0) {
      const kind = classifyUpdateReply(content);
      // The service's copy of the reply still holds the proposal: what became of it is kept here.
      const settle = (proposal: AssistantAction, result: AssistantAction | null) => {
        if (lastAssistant.origin === undefined) return;
        sessions
          .savedForms()
          ?.settle(lastAssistant.origin, proposal, result)
          .catch(() => undefined);
      };
      if (kind === 'CANCEL') {
        for (const proposal of pending) settle(proposal, null);
        const note: ChatMessage = {
          id: `ai_${this.now()}`,
          role: 'assistant',
          content: t('chat.updateCancelled', 'Update cancelled as you asked.'),
          createdAt: this.now(),
        };
        sessions.setMessages([
          ...shown.map((message) =>
            message === lastAssistant
              ? {
                  ...message,
                  data: {
                    ...message.data,
                    actions: message.data!.actions!.filter((action) => !isPendingUpdate(action)),
                  },
                }
              : message,
          ),
          userMessage,
          note,
        ]);
        this.releaseRecent(key);
        return;
      }
      const update = pending[0]!;
      if (kind === 'CONFIRM' && update.id) {
        sessions.setInFlight(conversation, true);
        try {
          await this.deps.runAssistantAction(
            {
              action: 'update',
              type: update.type,
              id: update.id,
              revision: update.revision,
              confirmationToken: update.confirmationToken,
              data: update.data ?? {},
              operationId: this.deps.randomId?.() ?? crypto.randomUUID(),
              confirm: true,
            },
            await this.deps.headers(),
          );
          this.deps.sync();
          const applied = (action: AssistantAction) =>
            action === update || (action.id === update.id && isPendingUpdate(action));
          const confirmed = (action: AssistantAction) => ({
            ...action,
            saved: true,
            success: true,
          });
          for (const proposal of pending.filter(applied)) settle(proposal, confirmed(proposal));
          if (stillCurrent()) {
            sessions.setMessages((messages) => [
              ...messages.map((message) =>
                message.id === lastAssistant.id && message.data?.actions
                  ? {
                      ...message,
                      data: {
                        ...message.data,
                        actions: message.data.actions.map((action) =>
                          applied(action) ? confirmed(action) : action,
                        ),
                      },
                    }
                  : message,
              ),
              userMessage,
              {
                id: `ai_${this.deps.randomId?.() ?? crypto.randomUUID()}`,
                role: 'assistant',
                content: t('chat.updateSuccess', 'The change was saved successfully.'),
                createdAt: this.now(),
              },
            ]);
          }
        } catch (error) {
          if (stillCurrent()) {
            this.set({
              failed: true,
              error: (error instanceof Error && error.message) || 'Update failed. Retry.',
            });
          }
        } finally {
          this.releaseRecent(key);
          sessions.setInFlight(conversation, false);
        }
        return;
      }
    }

    if (!target) sessions.setMessages([...shown, userMessage]);
    else if (stillCurrent()) sessions.setMessages([userMessage]);
    sessions.setInFlight(conversation, true);
    try {
      const reply = await requestChatTurn(this.deps, {
        conversation,
        knownTurns,
        history: [...shown, userMessage],
        commandRuleId,
      });
      if (reply.data?.actions?.length) this.deps.sync();
      void this.reloadList();
      const stored = this.state.turnCounts.get(conversation);
      this.setTurnCount(conversation, (stored ?? knownTurns) + 1);
      if (stillCurrent()) sessions.setMessages((messages) => [...messages, reply]);
    } catch (error) {
      this.onSendFailure(error, conversation, userMessage, content, commandRuleId);
    } finally {
      this.releaseRecent(key);
      sessions.setInFlight(conversation, false);
      if (stillCurrent() && !this.disposed) setTimeout(() => this.deps.focusComposer?.(true), 100);
    }
  }

  private onSendFailure(
    error: unknown,
    conversation: string,
    userMessage: ChatMessage,
    content: string,
    commandRuleId: string | undefined,
  ): void {
    const sessions = this.deps.sessions;
    const withoutUser = (messages: ChatMessage[]) =>
      messages.filter((message) => message.id !== userMessage.id);
    if (isContinuationError(error)) {
      this.offer(conversation, content, commandRuleId);
      if (sessions.getState().currentId === conversation) {
        sessions.setMessages(withoutUser);
        this.set({ error: null });
      }
      return;
    }
    if (sessions.getState().currentId !== conversation) return;
    if (isAssistantError(error) && error.blocked) {
      sessions.setMessages(withoutUser);
      this.set({ failed: true, error: error.message });
      return;
    }
    const message = timeoutLike(error)
      ? "Request timed out (3 minutes). Please click 'Retry' to resend."
      : (error instanceof Error && error.message) || 'An unexpected error occurred';
    sessions.setMessages((messages) => {
      const last = messages[messages.length - 1];
      return last && last.role === 'user'
        ? [...messages.slice(0, -1), { ...last, failed: true }]
        : messages;
    });
    this.set({ failed: true, error: message });
  }

  async reloadList(): Promise<void> {
    try {
      await this.deps.sessions.fetchSessions();
    } catch (error) {
      this.set({
        error: (error instanceof Error && error.message) || 'Unable to load conversations.',
      });
    }
  }

  /** Sends the first queued text once nothing stands in its way. */
  private drain(): void {
    if (this.draining || this.queueHeld || this.disposed) return;
    const sessions = this.deps.sessions;
    const state = this.state;
    if (
      sessions.isBusy() ||
      state.error !== null ||
      state.failed ||
      state.queuedSendRunning ||
      state.queue.length === 0 ||
      this.pendingOffer()
    ) {
      return;
    }
    this.draining = true;
    try {
      const [first, ...rest] = state.queue;
      const conversation = sessions.getState().currentId;
      if (this.turnCount(conversation) >= TURN_LIMIT) {
        this.releaseRecent(this.recentKey(first!.content));
        this.state = { ...this.state, queue: rest };
        this.offer(conversation, first!.content, first!.commandRuleId);
        return;
      }
      this.releaseRecent(this.recentKey(first!.content));
      this.state = { ...this.state, queue: rest, queuedSendRunning: true };
      for (const listener of this.listeners) listener();
      void this.send(first!.content, first!.commandRuleId).finally(() =>
        this.set({ queuedSendRunning: false }),
      );
    } finally {
      this.draining = false;
    }
  }
}
