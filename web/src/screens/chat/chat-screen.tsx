// The chat module: saved conversations on the left, the conversation with the assistant beside.
import { ArrowDown, Bot, PanelLeftClose, PanelLeftOpen, Plus, Trash2, X } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type FormEvent,
  type SetStateAction,
} from 'react';
import { AssistantComposer } from '../../assistant/assistant-composer';
import { refocusComposer } from '../../assistant/composer-focus';
import { useComposerDraft } from '../../assistant/use-composer-draft';
import { CHAT_COMPOSER_DRAFT_KEY } from '../../content/drafts/draft-keys';
import type { ChatMessage } from '../../assistant/chat-types';
import { assistantErrorText, useTaskStatusToggle } from '../../assistant/cards';
import { useConversationScroll } from '../../assistant/message-view';
import { AssistantEditDialog } from '../../assistant/forms';
import { editFormForTaskOrRoutine } from '../../assistant/forms/form-values';
import {
  detailsItemOf,
  InlineReaderProvider,
  ItemDetailsDialog,
  ReaderMessageView,
} from '../../assistant/reader';
import { useEntityManager } from '../../kit/entity-manager-context';
import { ContinuationNotice } from '../../assistant/conversations/continuation-notice';
import { ConversationList } from '../../assistant/conversations/conversation-list';
import { ConversationSessions } from '../../assistant/conversations/conversation-sessions';
import { savedFormsOf } from '../../assistant/conversations/saved-forms';
import { PromptsDialog } from '../../assistant/prompts/prompts-dialog';
import { SuggestedPromptList } from '../../assistant/prompts/suggested-prompt-list';
import { useSuggestedPrompts } from '../../assistant/prompts/suggested-prompts';
import {
  authHeaders,
  buildTimeContext,
  deleteConversations,
  requestAssistant,
  restoreConversation,
  runAssistantAction,
  toAssistantMessage,
} from '../../assistant/request-client';
import { useLanguage } from '../../i18n/language';
import { ContentProgress } from '../../kit/kit-pieces';
import { SignInAgainButton } from '../../kit/sign-in-again';
import { SESSION_EXPIRED_TEXT } from '../../assistant/request-client';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { ModuleId } from '../registry';
import type { ScreenProps } from '../screen-props';
import { useQuickActionRunner, useSwitchCounter } from '../../assistant/quick-actions';
import { ChatEngine, TURN_LIMIT } from './chat-engine';
import { chatItemViews } from './chat-item-views';
import './chat-screen.css';

export const INITIAL_PROMPT_KEY = 'talvor_initial_chat_prompt';
const NARROW_WIDTH = 768;
const LINK_MODULES: readonly ModuleId[] = ['tasks', 'notes', 'documents', 'routines'];

const isNarrow = () => typeof window !== 'undefined' && window.innerWidth < NARROW_WIDTH;

function takeInitialPrompt(initialQuery: string): string {
  let stored: string | null = null;
  try {
    stored = window.sessionStorage.getItem(INITIAL_PROMPT_KEY);
    if (stored !== null) window.sessionStorage.removeItem(INITIAL_PROMPT_KEY);
  } catch {
    stored = null;
  }
  return (initialQuery || stored || '').trim();
}

/** The module a reply's link opens, or null for any other address. */
export function linkModule(address: string): ModuleId | null {
  const first = address.replace(/^[#/]+/u, '').split(/[/?#]/u)[0] ?? '';
  return (LINK_MODULES as readonly string[]).includes(first) ? (first as ModuleId) : null;
}

interface Live {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  locale: string;
  t(key: string, fallback: string): string;
}

/** The engine reads the newest props through `live`, so it is made once per screen. */
function createEngine(
  live: { readonly current: Live },
  focusComposer: (afterReply?: boolean) => void,
  scrollToLatest: () => void,
): ChatEngine {
  const headers = () => authHeaders(live.current.controller);
  const sessions = new ConversationSessions(
    headers,
    { requestAssistant, restoreConversation, deleteConversations },
    () => savedFormsOf(live.current.controller.assistantForms),
  );
  return new ChatEngine({
    sessions,
    headers,
    requestAssistant,
    toAssistantMessage: (answer) => toAssistantMessage(answer),
    runAssistantAction,
    timeContext: () => {
      const { workspace } = live.current;
      const zone = workspace.timezone || Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
      return buildTimeContext(zone, workspace.preferences?.dateFormat ?? 'DD/MM/YYYY');
    },
    locale: () => (live.current.locale === 'vi' ? 'vi' : 'en'),
    sync: () => void live.current.controller.sync?.().catch(() => undefined),
    t: (key, fallback) => live.current.t(key, fallback),
    focusComposer,
    scrollToLatest,
  });
}

export interface ChatWorkspaceProps {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  initialQuery?: string;
  onNavigate(address: string): void;
  onConsumeQuery?(): void;
}

export function ChatWorkspace({
  workspace,
  controller,
  initialQuery = '',
  onNavigate,
  onConsumeQuery,
}: ChatWorkspaceProps) {
  const { t, locale } = useLanguage();
  const live = useRef<Live>({ workspace, controller, locale, t });
  useLayoutEffect(() => {
    live.current = { workspace, controller, locale, t };
  });
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const latest = useRef<() => void>(() => undefined);
  const [sidebarOpen, setSidebarOpen] = useState(() => !isNarrow());
  const toggleButton = useRef<HTMLButtonElement>(null);
  const { prompts } = useSuggestedPrompts();
  const lists = useEntityManager();
  const [promptsOpen, setPromptsOpen] = useState(false);

  // The engine only reads these refs later, from its own callbacks, never while rendering.
  /* eslint-disable react-hooks/refs */
  const [engine] = useState(() =>
    createEngine(
      live,
      (afterReply) =>
        afterReply ? refocusComposer(composerRef.current) : composerRef.current?.focus(),
      () => latest.current(),
    ),
  );
  /* eslint-enable react-hooks/refs */
  const sessions = engine.sessions;
  const chat = useSyncExternalStore(engine.subscribe, engine.getState);
  const conv = useSyncExternalStore(sessions.subscribe, sessions.getState);
  const currentId = conv.currentId;
  const busy = sessions.isBusy(currentId);
  const inFlight = conv.inFlight.has(currentId);
  const offer = engine.pendingOffer();
  const { scrollRef, onScroll, showScrollLatest, scrollToLatest, conversationReady } =
    useConversationScroll(conv.messages, busy, {
      conversationKey: currentId,
      preparing: !chat.prepared || conv.historyLoadingId === currentId,
    });
  useLayoutEffect(() => {
    latest.current = scrollToLatest;
  });
  const ready = chat.prepared && conv.historyLoadingId !== currentId && conversationReady;
  const setComposer = useCallback((text: string) => engine.setComposer(text), [engine]);
  const composerDraft = useComposerDraft(CHAT_COMPOSER_DRAFT_KEY, chat.composer, setComposer);
  const switchCount = useSwitchCounter(sessions);
  const quickAction = useQuickActionRunner({
    setMessages: (change) => sessions.setMessages(change),
    getAuthBearer: async () => (await authHeaders(controller)).Authorization ?? null,
    timezone: workspace.timezone || Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC',
    language: locale,
    onOpen: () => {
      engine.markPrepared();
      // A history still loading would replace the result once it arrives.
      if (sessions.getState().historyLoadingId !== null) sessions.resetSession();
      scrollToLatest();
    },
    onError: (message) => (message === null ? engine.clearError() : engine.showError(message)),
    switchCount,
  });

  useEffect(() => {
    engine.activate();
    const stop = sessions.listen(window);
    void engine.reloadList();
    return () => {
      stop();
      engine.dispose();
    };
  }, [engine, sessions]);

  // First view: a prompt handed over by another screen, else the newest conversation.
  const promptTaken = useRef(false);
  useEffect(() => {
    if (promptTaken.current) return;
    const prompt = takeInitialPrompt(initialQuery);
    promptTaken.current = true;
    onConsumeQuery?.();
    if (prompt) {
      engine.markPrepared();
      void engine.send(prompt);
    }
  }, [engine, initialQuery, onConsumeQuery]);

  const choose = useCallback(
    async (id: string) => {
      engine.raiseCollapse();
      engine.markPrepared();
      const state = sessions.getState();
      if (id === state.currentId && state.historyFailedId !== id) {
        scrollToLatest();
        return;
      }
      scrollToLatest();
      engine.clearQueue();
      engine.openEdit(null);
      if (isNarrow()) setSidebarOpen(false);
      engine.clearError();
      try {
        const record = await sessions.selectSession(id);
        if (record) {
          const turns = typeof record.turnsCount === 'number' ? record.turnsCount : 0;
          engine.setTurnCount(id, turns);
        }
      } catch (error) {
        engine.showError(
          (error instanceof Error && error.message) || 'Failed to switch conversation',
        );
      }
    },
    [engine, sessions, scrollToLatest],
  );

  useEffect(() => {
    if (chat.prepared || !conv.listLoaded || conv.listLoading) return;
    engine.markPrepared();
    const first = conv.sessions[0];
    // Opening the newest conversation is the point of this effect once the list has arrived.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (first && sessions.getState().messages.length === 0) void choose(first.sessionId);
  }, [chat.prepared, conv.listLoaded, conv.listLoading, conv.sessions, engine, sessions, choose]);

  const newConversation = () => {
    engine.markPrepared();
    sessions.resetSession();
    scrollToLatest();
    engine.clearQueue();
    engine.openEdit(null);
    engine.openDetails(null);
    engine.setComposer('');
    engine.clearError();
    if (isNarrow()) setSidebarOpen(false);
  };

  const setMessages = useCallback(
    (change: SetStateAction<ChatMessage[]>) => sessions.setMessages(change),
    [sessions],
  );
  // Ticking a found task done from the results; a failure puts the mark back and says why.
  const toggleTaskStatus = useTaskStatusToggle({
    setMessages,
    controller,
    onError: (error) => engine.showError(assistantErrorText(error, locale)),
  });
  // The details' Edit opens the edit dialog, which saves even an item only the results know.
  const editInspected = (record: { id: string; revision?: number }) =>
    engine.openEdit(
      editFormForTaskOrRoutine(record as Parameters<typeof editFormForTaskOrRoutine>[0]),
    );
  const getAuthBearer = async () => (await authHeaders(controller)).Authorization ?? null;
  const navigateTo = (address: string) => {
    if (linkModule(address)) onNavigate(address);
  };
  const closeSidebar = () => {
    setSidebarOpen(false);
    requestAnimationFrame(() => toggleButton.current?.focus());
  };
  const preferences = workspace.preferences;
  const turns = engine.turnCount(currentId);

  return (
    <div className={['chat-workspace', sidebarOpen ? 'is-sidebar-open' : ''].join(' ').trim()}>
      {chat.toast ? (
        <div className="chat-toast" role="alert">
          <span>{chat.toast}</span>
          <button
            type="button"
            className="icon-button"
            title={t('common.close', 'Close')}
            aria-label={t('common.close', 'Close')}
            onClick={() => engine.closeToast()}
          >
            <X aria-hidden="true" size={14} />
          </button>
        </div>
      ) : null}
      {sidebarOpen ? (
        <>
          <div className="chat-sidebar-backdrop" aria-hidden="true" onClick={closeSidebar} />
          <aside
            className="ai-session-sidebar"
            aria-label={t('ai.recentConversations', 'Recent conversations')}
            data-tour="chat-history"
          >
            <div className="ai-session-sidebar-actions">
              <button type="button" className="chat-new-conversation" onClick={newConversation}>
                <Plus aria-hidden="true" size={16} />
                {t('chat.newConversation', 'New Conversation')}
              </button>
              <button
                type="button"
                className="icon-button"
                title={t('chat.collapseSidebar', 'Collapse sidebar')}
                aria-label={t('chat.collapseSidebar', 'Collapse sidebar')}
                onClick={closeSidebar}
              >
                <PanelLeftClose aria-hidden="true" size={16} />
              </button>
            </div>
            <ConversationList
              sessions={conv.sessions}
              activeId={currentId}
              loading={conv.listLoading}
              pendingIds={conv.inFlight}
              onSelect={(id) => void choose(id)}
              onDelete={(ids) => sessions.deleteSessions(ids)}
              onSearch={(query, signal) => sessions.searchSessions(query, signal)}
            />
          </aside>
        </>
      ) : null}
      <section className="chat-main">
        {!sidebarOpen || isNarrow() ? (
          <button
            ref={toggleButton}
            type="button"
            className="chat-sidebar-toggle"
            onClick={() => setSidebarOpen(true)}
          >
            <PanelLeftOpen aria-hidden="true" size={16} />
            {t('chat.conversations', 'Conversations')}
          </button>
        ) : null}
        <div
          className="chat-stream"
          ref={scrollRef}
          onScroll={onScroll}
          data-tour="chat-stream"
          aria-busy={!ready || undefined}
          inert={!ready || undefined}
        >
          {!ready ? (
            <ContentProgress fill />
          ) : conv.messages.length === 0 && !inFlight ? (
            <div className="chat-welcome">
              <span className="chat-welcome-logo" aria-hidden="true">
                <Bot size={32} />
              </span>
              <h2>{t('chat.welcomeTitle', 'Welcome! How can I assist you today?')}</h2>
              <p>
                {t(
                  'chat.welcomeSubtitle',
                  'Ask for your task schedule, filter agenda, and automate routines seamlessly.',
                )}
              </p>
              <div className="chat-suggested-prompts">
                <SuggestedPromptList
                  prompts={prompts}
                  heading="h3"
                  classNames={{
                    header: 'chat-suggested-prompts-header',
                    list: 'chat-suggested-prompts-list',
                    prompt: 'chat-suggested-prompt',
                  }}
                  onCustomize={() => setPromptsOpen(true)}
                  onSend={(prompt) => void engine.send(prompt)}
                />
              </div>
            </div>
          ) : (
            <div className="chat-messages">
              {conv.messages.map((message) => (
                <ReaderMessageView
                  key={message.id}
                  message={message}
                  setMessages={setMessages}
                  workspace={workspace}
                  controller={controller}
                  getAuthBearer={getAuthBearer}
                  onSend={(text, ruleId) => void engine.send(text, ruleId)}
                  onNavigate={navigateTo}
                  onToggleTaskStatus={toggleTaskStatus}
                  onInspectItem={(item) => engine.openDetails(detailsItemOf(item))}
                  timezone={workspace.timezone}
                  dateFormat={preferences?.dateFormat}
                  timeFormat={preferences?.timeFormat}
                  loading={busy || offer !== null}
                  collapseVersion={chat.collapse}
                />
              ))}
              {inFlight ? (
                <div className="chat-thinking">
                  <span className="chat-avatar" aria-hidden="true">
                    <Bot size={16} />
                  </span>
                  <span>{t('chat.thinking', 'Thinking...')}</span>
                </div>
              ) : null}
            </div>
          )}
          {chat.error ? (
            <div className="chat-error" role="alert">
              <span>{chat.error}</span>
              <SignInAgainButton asked={chat.error === SESSION_EXPIRED_TEXT} />
              <button type="button" onClick={() => engine.clearError()}>
                {t('common.close', 'Close')}
              </button>
            </div>
          ) : null}
        </div>
        {showScrollLatest ? (
          <button type="button" className="chat-scroll-latest" onClick={scrollToLatest}>
            <ArrowDown aria-hidden="true" size={14} />
            {t('chat.scrollLatest', 'Scroll to latest message')}
          </button>
        ) : null}
        <footer className="chat-footer">
          {chat.queue.length > 0 ? (
            <ul className="chat-queue" aria-live="polite">
              {chat.queue.map((queued) => (
                <li key={queued.id} className="chat-queue-item">
                  <span className="chat-queue-text">{queued.content}</span>
                  <button type="button" onClick={() => engine.editQueued(queued.id)}>
                    {t('chat.editQueued', 'Edit queued message')}
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    title={t('chat.deleteQueued', 'Delete queued message')}
                    aria-label={t('chat.deleteQueued', 'Delete queued message')}
                    onClick={() => engine.deleteQueued(queued.id)}
                  >
                    <Trash2 aria-hidden="true" size={14} />
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
          {offer ? (
            <ContinuationNotice
              offer={offer}
              disabled={busy}
              onContinue={() => void engine.continueInNewConversation()}
            />
          ) : null}
          <div className="chat-turns">
            {turns}/{TURN_LIMIT} {t('chat.turns', 'turns')}
          </div>
          <AssistantComposer
            value={chat.composer}
            onChange={(text) => engine.setComposer(text)}
            onSubmit={(event: FormEvent<HTMLFormElement>) => {
              event.preventDefault();
              void engine.send(chat.composer);
            }}
            placeholder={t('ai.askTalvor', 'Ask Talvor Assistant...')}
            wordLimit={200}
            disabled={!ready || offer !== null || quickAction.busy}
            onQuickAction={quickAction.run}
            inputRef={composerRef}
            className="chat-composer"
            notice={
              composerDraft.restored
                ? t('drafts.messageBack', 'Your unsent message was put back.')
                : null
            }
          />
        </footer>
      </section>
      <PromptsDialog
        isOpen={promptsOpen}
        onClose={() => setPromptsOpen(false)}
        onSelectPrompt={(prompt) => void engine.send(prompt)}
      />
      <ItemDetailsDialog
        item={chat.detailsItem}
        workspace={workspace}
        controller={controller}
        timezone={workspace.timezone}
        dateFormat={preferences?.dateFormat}
        timeFormat={preferences?.timeFormat}
        onClose={() => engine.openDetails(null)}
        onEditTask={editInspected}
        onEditRoutine={editInspected}
        onEditList={lists ? () => lists.manage('list') : undefined}
      />
      <AssistantEditDialog
        form={chat.editForm}
        workspace={workspace}
        controller={controller}
        getAuthBearer={getAuthBearer}
        onClose={() => engine.openEdit(null)}
      />
    </div>
  );
}

export default function ChatScreen({ workspace, controller, navigate }: ScreenProps) {
  const onNavigate = useCallback(
    (address: string) => {
      const module = linkModule(address);
      if (module) void navigate(module);
    },
    [navigate],
  );
  return (
    <InlineReaderProvider
      key={workspace.email}
      workspace={workspace}
      controller={controller}
      views={chatItemViews}
    >
      <ChatWorkspace workspace={workspace} controller={controller} onNavigate={onNavigate} />
    </InlineReaderProvider>
  );
}
