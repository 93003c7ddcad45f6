// The conversation being shown, its history loads and the account's list of saved conversations.
import {
  AssistantError,
  newConversationId,
  type ChatMessage,
  type ConversationSummary,
} from '../chat-types';
import { withOrigins, type SavedForms } from './saved-forms';

export const SESSIONS_DELETED_EVENT = 'talvor:ai-sessions-deleted';

export type Headers = Record<string, string>;

/** The request client's functions this machinery uses; injected so tests need no network. */
export interface ConversationClient {
  requestAssistant(path: string, options: RequestInit): Promise<Record<string, unknown>>;
  restoreConversation(messages: unknown): ChatMessage[];
  deleteConversations(
    ids: string[],
    headers: Headers,
  ): Promise<{ deletedIds: string[]; failedIds: string[] }>;
}

export interface ConversationSessionsState {
  currentId: string;
  messages: ChatMessage[];
  sessions: ConversationSummary[];
  listLoading: boolean;
  listLoaded: boolean;
  historyLoadingId: string | null;
  historyFailedId: string | null;
  inFlight: ReadonlySet<string>;
}

export class ConversationSessions {
  private state: ConversationSessionsState;
  private readonly listeners = new Set<() => void>();
  private readonly deleted = new Set<string>();
  private historySeq = 0;
  private listSeq = 0;

  constructor(
    private readonly headers: () => Promise<Headers>,
    private readonly client: ConversationClient,
    /**
     * The account's saved forms and answered proposals, laid over a conversation loaded from the
     * service; whoever answers a proposal of a shown reply keeps it there.
     */
    readonly savedForms: () => SavedForms | null = () => null,
  ) {
    this.state = {
      currentId: newConversationId(),
      messages: [],
      sessions: [],
      listLoading: false,
      listLoaded: false,
      historyLoadingId: null,
      historyFailedId: null,
      inFlight: new Set(),
    };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): ConversationSessionsState => this.state;

  private set(change: Partial<ConversationSessionsState>): void {
    const next = { ...this.state, ...change };
    // A reply keeps its place in the conversation it came in, whatever is shown later.
    next.messages = withOrigins(next.currentId, next.messages);
    // The failure mark only matters until the conversation shows an assistant reply.
    if (next.historyFailedId && next.messages.some((message) => message.role === 'assistant')) {
      next.historyFailedId = null;
    }
    this.state = next;
    for (const listener of this.listeners) listener();
  }

  setMessages(change: ChatMessage[] | ((messages: ChatMessage[]) => ChatMessage[])): void {
    this.set({ messages: typeof change === 'function' ? change(this.state.messages) : change });
  }

  setInFlight(id: string, running: boolean): void {
    const inFlight = new Set(this.state.inFlight);
    if (running) inFlight.add(id);
    else inFlight.delete(id);
    this.set({ inFlight });
  }

  isBusy(id = this.state.currentId): boolean {
    return this.state.inFlight.has(id) || this.state.historyLoadingId === id;
  }

  async fetchSessions(): Promise<ConversationSummary[]> {
    const seq = ++this.listSeq;
    this.set({ listLoading: true });
    try {
      const answer = await this.client.requestAssistant('/api/ai/sessions', {
        method: 'GET',
        headers: await this.headers(),
      });
      if (!Array.isArray(answer.sessions)) throw new AssistantError('Invalid session list.');
      const sessions = (answer.sessions as ConversationSummary[]).filter(
        (session) => !this.deleted.has(session.sessionId),
      );
      if (seq === this.listSeq) this.set({ sessions, listLoading: false, listLoaded: true });
      return sessions;
    } catch (error) {
      if (seq === this.listSeq) this.set({ listLoading: false, listLoaded: true });
      throw error;
    }
  }

  /** Opens a conversation; null when another select or reset overtook this one. */
  async selectSession(id: string): Promise<Record<string, unknown> | null> {
    const seq = ++this.historySeq;
    this.set({ currentId: id, messages: [], historyLoadingId: id, historyFailedId: null });
    try {
      const answer = await this.client.requestAssistant(
        `/api/ai/sessions/${encodeURIComponent(id)}`,
        { method: 'GET', headers: await this.headers() },
      );
      if (seq !== this.historySeq) return null;
      const restored = withOrigins(id, this.client.restoreConversation(answer.messages ?? []));
      const messages = (await this.savedForms()?.apply(restored)) ?? restored;
      if (seq !== this.historySeq) return null;
      this.set({ messages, historyLoadingId: null });
      const session = answer.session;
      return session && typeof session === 'object' ? (session as Record<string, unknown>) : {};
    } catch (error) {
      if (seq === this.historySeq) this.set({ historyLoadingId: null, historyFailedId: id });
      throw error;
    }
  }

  async searchSessions(query: string, signal?: AbortSignal): Promise<string[]> {
    const answer = await this.client.requestAssistant(
      `/api/ai/sessions?q=${encodeURIComponent(query)}`,
      { method: 'GET', headers: await this.headers(), ...(signal ? { signal } : {}) },
    );
    if (!Array.isArray(answer.sessions)) throw new AssistantError('Invalid session search result.');
    return (answer.sessions as ConversationSummary[])
      .map((session) => session.sessionId)
      .filter((id) => !this.deleted.has(id));
  }

  resetSession(id: string = newConversationId()): string {
    this.historySeq++;
    this.set({ currentId: id, messages: [], historyLoadingId: null, historyFailedId: null });
    return id;
  }

  async deleteSessions(ids: string[]): Promise<{ deletedIds: string[]; failedIds: string[] }> {
    const busy = ids.filter((id) => this.state.inFlight.has(id));
    const sendable = ids.filter((id) => !this.state.inFlight.has(id));
    if (sendable.length === 0) return { deletedIds: [], failedIds: busy };
    const result = await this.client.deleteConversations(sendable, await this.headers());
    return { deletedIds: result.deletedIds, failedIds: [...busy, ...result.failedIds] };
  }

  /** Drops conversations that any list deleted; the caller raises this from the window event. */
  forget(ids: readonly string[]): void {
    for (const id of ids) this.deleted.add(id);
    this.listSeq++;
    const gone = new Set(ids);
    this.set({
      listLoaded: true,
      listLoading: false,
      sessions: this.state.sessions.filter((session) => !gone.has(session.sessionId)),
    });
    if (gone.has(this.state.currentId)) this.resetSession();
  }

  /** Listens for deletions announced on the window; returns the function that stops it. */
  listen(target: Window = window): () => void {
    const handle = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (Array.isArray(detail)) this.forget(detail.filter((id) => typeof id === 'string'));
    };
    target.addEventListener(SESSIONS_DELETED_EVENT, handle);
    return () => target.removeEventListener(SESSIONS_DELETED_EVENT, handle);
  }
}
