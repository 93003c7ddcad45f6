// The quick assistant's conversation machinery: sending without a queue, the repeat guard, turn
// counting, continuation offers and the last conversation remembered on this PC. Free of React.
import { isAssistantError, type ChatMessage } from '../../assistant/chat-types';
import {
  ContinuationOffers,
  isContinuationError,
  type OfferMap,
} from '../../assistant/conversations/continuation';
import type {
  ConversationSessions,
  Headers,
} from '../../assistant/conversations/conversation-sessions';
import type { ResultItem } from '../../assistant/cards/result-items';
import type { AssistantForm } from '../../assistant/chat-types';
import { withoutButtons } from '../../assistant/message-view/message-helpers';
import {
  REPEAT_GUARD_MS,
  requestChatTurn,
  TURN_LIMIT,
} from '../../assistant/conversations/chat-turn';

export const LAST_QUICK_SESSION_KEY = 'talvor_last_quick_session_id';

export type QuickView = 'chat' | 'sessions';

export interface QuickState {
  composer: string;
  error: string | null;
  prepared: boolean;
  view: QuickView;
  turnCounts: ReadonlyMap<string, number>;
  offers: OfferMap;
  /** The form of the edit dialog, or null. */
  editForm: AssistantForm | null;
  /** The item of the details dialog, or null. */
  detailsItem: ResultItem | null;
}

export interface QuickEngineDeps {
  sessions: ConversationSessions;
  headers(): Promise<Headers>;
  requestAssistant(path: string, options: RequestInit): Promise<Record<string, unknown>>;
  toAssistantMessage(answer: Record<string, unknown>): ChatMessage;
  timeContext(): unknown;
  locale(): string;
  sync(): void;
  storage?: Pick<Storage, 'getItem' | 'setItem'> | null;
  now?(): number;
  randomId?(): string;
  scrollToLatest?(): void;
  /** `afterReply`: the composer takes the focus only where nothing else has taken it since. */
  focusComposer?(afterReply?: boolean): void;
}

const errorText = (error: unknown, fallback: string) =>
  (error instanceof Error && error.message) || fallback;

export class QuickEngine {
  private state: QuickState = {
    composer: '',
    error: null,
    prepared: false,
    view: 'chat',
    turnCounts: new Map(),
    offers: new Map(),
    editForm: null,
    detailsItem: null,
  };
  private readonly listeners = new Set<() => void>();
  private readonly recent = new Map<string, ReturnType<typeof setTimeout>>();
  private lastConversation: string;
  private switches = 0;

  constructor(private readonly deps: QuickEngineDeps) {
    this.lastConversation = deps.sessions.getState().currentId;
    deps.sessions.subscribe(() => {
      const current = deps.sessions.getState().currentId;
      if (current !== this.lastConversation) {
        this.lastConversation = current;
        this.switches += 1;
        // Dialogs belong to the conversation they were opened from.
        this.state = { ...this.state, editForm: null, detailsItem: null };
      }
      this.emit();
    });
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): QuickState => this.state;

  get sessions(): ConversationSessions {
    return this.deps.sessions;
  }

  /** How many times the shown conversation has changed; quick actions drop stale outcomes by it. */
  switchCount = (): number => this.switches;

  private set(change: Partial<QuickState>): void {
    this.state = { ...this.state, ...change };
    this.emit();
  }

  private emit(): void {
    for (const listener of this.listeners) listener();
  }

  private now(): number {
    return this.deps.now?.() ?? Date.now();
  }

  dispose(): void {
    for (const timer of this.recent.values()) clearTimeout(timer);
    this.recent.clear();
  }

  // ---- small state changes ------------------------------------------------------------------

  setComposer(text: string): void {
    this.set({ composer: text });
  }
  clearError(): void {
    this.set({ error: null });
  }
  showError(message: string | null): void {
    this.set({ error: message });
  }
  markPrepared(): void {
    if (!this.state.prepared) this.set({ prepared: true });
  }
  setView(view: QuickView): void {
    this.set({ view });
  }
  openEdit(form: AssistantForm | null): void {
    this.set({ editForm: form });
  }
  openDetails(item: ResultItem | null): void {
    this.set({ detailsItem: item });
  }

  turnCount(id = this.deps.sessions.getState().currentId): number {
    return this.state.turnCounts.get(id) ?? 0;
  }

  private setTurnCount(id: string, count: number): void {
    this.set({ turnCounts: new Map(this.state.turnCounts).set(id, count) });
  }

  pendingOffer() {
    return new ContinuationOffers(this.state.offers, this.deps.sessions.getState().currentId)
      .pending;
  }

  // ---- the conversation remembered on this PC ------------------------------------------------

  storedConversation(): string | null {
    try {
      return this.deps.storage?.getItem(LAST_QUICK_SESSION_KEY) ?? null;
    } catch {
      return null;
    }
  }

  private remember(id: string): void {
    try {
      this.deps.storage?.setItem(LAST_QUICK_SESSION_KEY, id);
    } catch {
      // Without storage the panel simply opens the newest conversation next time.
    }
  }

  // ---- conversations -------------------------------------------------------------------------

  async reloadList(): Promise<void> {
    try {
      await this.deps.sessions.fetchSessions();
    } catch (error) {
      this.set({ error: errorText(error, 'Unable to load conversations.') });
    }
  }

  /** The first time the list is there: reopens the remembered conversation, else the newest. */
  firstView(): void {
    if (this.state.prepared) return;
    this.markPrepared();
    const { messages, sessions } = this.deps.sessions.getState();
    if (messages.length > 0 || sessions.length === 0) return;
    const stored = this.storedConversation();
    const chosen = sessions.find((session) => session.sessionId === stored) ?? sessions[0]!;
    void this.open(chosen.sessionId);
  }

  async open(id: string): Promise<void> {
    const sessions = this.deps.sessions;
    this.markPrepared();
    const state = sessions.getState();
    if (id === state.currentId && state.historyFailedId !== id) {
      this.set({ view: 'chat' });
      this.deps.scrollToLatest?.();
      return;
    }
    this.deps.scrollToLatest?.();
    this.set({ error: null, view: 'chat', editForm: null });
    try {
      const record = await sessions.selectSession(id);
      if (!record) return;
      const turns = typeof record.turnsCount === 'number' ? record.turnsCount : 0;
      this.setTurnCount(id, turns);
      this.remember(id);
    } catch (error) {
      this.set({ error: errorText(error, 'Unable to load conversation.') });
    }
  }

  newConversation(): void {
    const id = this.deps.sessions.resetSession();
    this.markPrepared();
    this.set({ error: null, editForm: null, detailsItem: null, view: 'chat', composer: '' });
    this.deps.scrollToLatest?.();
    this.remember(id);
  }

  /** Takes the held text into a new conversation. */
  async continueInNewConversation(): Promise<void> {
    const sessions = this.deps.sessions;
    if (sessions.isBusy()) return;
    const { offer, offers } = new ContinuationOffers(
      this.state.offers,
      sessions.getState().currentId,
    ).take();
    if (!offer) return;
    this.set({ offers, error: null, view: 'chat' });
    const id = sessions.resetSession();
    this.remember(id);
    await this.send(offer.text, offer.commandRuleId, id);
    this.deps.focusComposer?.(true);
  }

  /** A quick action produced its message: the chat view shows it, in a settled conversation. */
  showQuickAction(): void {
    this.markPrepared();
    if (this.deps.sessions.getState().historyLoadingId !== null) {
      this.remember(this.deps.sessions.resetSession());
    }
    this.set({ view: 'chat' });
    this.deps.scrollToLatest?.();
  }

  // ---- the repeat guard ----------------------------------------------------------------------

  private hold(key: string): boolean {
    if (this.recent.has(key)) return false;
    this.recent.set(
      key,
      setTimeout(() => this.recent.delete(key), REPEAT_GUARD_MS),
    );
    return true;
  }

  private release(key: string): void {
    const timer = this.recent.get(key);
    if (timer !== undefined) clearTimeout(timer);
    this.recent.delete(key);
  }

  // ---- sending -------------------------------------------------------------------------------

  /** Sends a text; `target` names a fresh conversation other than the one shown (a continuation). */
  async send(text?: string, commandRuleId?: string, target?: string): Promise<void> {
    const sessions = this.deps.sessions;
    const content = text ?? this.state.composer;
    if (!content.trim()) return;
    if (!target && this.pendingOffer()) return;
    this.markPrepared();
    this.deps.scrollToLatest?.();

    const key = `${target ?? sessions.getState().currentId ?? 'new'}\u0000${content}`;
    if (!this.hold(key)) return;
    const busy = target
      ? sessions.getState().inFlight.has(target)
      : sessions.isBusy(sessions.getState().currentId);
    if (busy) {
      // No queue here: the text stays in the composer for the user to send once the answer is in.
      sessions.setMessages(withoutButtons);
      this.release(key);
      return;
    }

    // A button's text must not wipe what the user is typing meanwhile.
    const composer = text === undefined || text === this.state.composer ? '' : this.state.composer;
    this.set({ composer, error: null });
    let conversation: string;
    let history: ChatMessage[];
    if (target) {
      conversation = target;
      history = [];
    } else if (this.state.view === 'sessions') {
      conversation = sessions.resetSession();
      this.set({ view: 'chat' });
      history = [];
    } else {
      conversation = sessions.getState().currentId;
      history = sessions.getState().messages;
    }

    const listed = sessions.getState().sessions.find((entry) => entry.sessionId === conversation);
    const knownTurns = target
      ? 0
      : (this.state.turnCounts.get(conversation) ?? listed?.turnsCount ?? 0);
    if (knownTurns >= TURN_LIMIT) {
      const offer =
        commandRuleId === undefined
          ? { sessionId: conversation, text: content }
          : { sessionId: conversation, text: content, commandRuleId };
      this.set({ offers: new ContinuationOffers(this.state.offers, conversation).offer(offer) });
      this.release(key);
      return;
    }

    const before = history;
    const shown = withoutButtons(history);
    const userMessage: ChatMessage = {
      id: `quick_usr_${this.now()}`,
      role: 'user',
      content,
      createdAt: this.now(),
      ...(commandRuleId === undefined ? {} : { commandRuleId }),
    };
    const stillCurrent = () => sessions.getState().currentId === conversation;
    sessions.setMessages([...shown, userMessage]);
    sessions.setInFlight(conversation, true);
    this.remember(conversation);
    try {
      const reply = await requestChatTurn(this.deps, {
        conversation,
        knownTurns,
        history: [...shown, userMessage],
        commandRuleId,
      });
      this.setTurnCount(conversation, knownTurns + 1);
      if (reply.data?.actions?.length) this.deps.sync();
      void this.reloadList();
      if (stillCurrent()) sessions.setMessages((messages) => [...messages, reply]);
    } catch (error) {
      const message = errorText(error, 'Network error');
      if (isContinuationError(error)) {
        if (stillCurrent()) sessions.setMessages(before);
        const offer =
          commandRuleId === undefined
            ? { sessionId: conversation, text: content }
            : { sessionId: conversation, text: content, commandRuleId };
        this.set({ offers: new ContinuationOffers(this.state.offers, conversation).offer(offer) });
      } else if (!stillCurrent()) {
        // The user moved on; the failure belongs to a conversation no longer shown.
      } else if (isAssistantError(error) && error.blocked) {
        sessions.setMessages(before);
        this.set({ error: message });
      } else {
        const id = `ai_${this.deps.randomId?.() ?? crypto.randomUUID()}`;
        sessions.setMessages((messages) => [
          ...messages,
          { id, role: 'assistant', content: message, createdAt: this.now() },
        ]);
      }
    } finally {
      this.release(key);
      sessions.setInFlight(conversation, false);
    }
  }
}
