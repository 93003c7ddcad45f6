// The quick assistant: a floating button on every module but chat that opens a resizable side
// panel with one conversation, its history, the suggested prompts and the composer.
import { ArrowDown, Bot, History, SquarePen } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type SetStateAction,
} from 'react';
import { AssistantComposer } from '../../assistant/assistant-composer';
import { refocusComposer } from '../../assistant/composer-focus';
import { useComposerDraft } from '../../assistant/use-composer-draft';
import { QUICK_ASSISTANT_DRAFT_KEY } from '../../content/drafts/draft-keys';
import { assistantErrorText, useTaskStatusToggle } from '../../assistant/cards';
import type { ChatMessage } from '../../assistant/chat-types';
import { ContinuationNotice } from '../../assistant/conversations/continuation-notice';
import { ConversationList } from '../../assistant/conversations/conversation-list';
import { ConversationSessions } from '../../assistant/conversations/conversation-sessions';
import { savedFormsOf } from '../../assistant/conversations/saved-forms';
import { useConversationScroll } from '../../assistant/message-view';
import { DateFormatContext, DateZoneContext } from '../../kit/date-field';
import { TimeFormatContext } from '../../kit/time-field';
import { detailsItemOf, InlineReaderProvider, ReaderMessageView } from '../../assistant/reader';
import { chatItemViews } from '../../screens/chat/chat-item-views';
import { PromptsDialog } from '../../assistant/prompts/prompts-dialog';
import { SuggestedPromptList } from '../../assistant/prompts/suggested-prompt-list';
import { useSuggestedPrompts } from '../../assistant/prompts/suggested-prompts';
import { useQuickActionRunner, type QuickActionKind } from '../../assistant/quick-actions';
import {
  authHeaders,
  buildTimeContext,
  deleteConversations,
  requestAssistant,
  restoreConversation,
  toAssistantMessage,
} from '../../assistant/request-client';
import { useLanguage } from '../../i18n/language';
import { ContentProgress } from '../../kit/kit-pieces';
import { DialogHeader } from '../../kit/modal-dialog';
import { RightPanel } from '../../kit/panel-host';
import {
  ASSISTANT_PANEL_WIDTH,
  clampAssistantPanelWidth,
  PanelResizeHandle,
  PanelSizeError,
  usePanelWidth,
} from '../../kit/panel-width';
import type { ModuleId } from '../../screens/registry';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { QuickDialogs } from './quick-dialogs';
import { SignInAgainButton } from '../../kit/sign-in-again';
import { SESSION_EXPIRED_TEXT } from '../../assistant/request-client';
import { QuickEngine } from './quick-engine';
import { quickLinkModule } from './quick-links';
import './quick-assistant.css';
import { QuickLauncher } from './quick-launcher';
import { usePanelKeys } from './use-panel-keys';

export interface QuickAssistantProps {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  /** The module the shell shows. */
  module: ModuleId;
  open: boolean;
  onOpenChange(open: boolean): void;
  navigate(module: ModuleId): Promise<boolean>;
  /** Filled with the quick action runner while mounted, for the dashboard's composer. */
  actionRef?: { current: ((kind: QuickActionKind) => void) | null };
  /** The panel's width in px, for the shell's layout. */
  onWidthChange?(width: number): void;
  /** A quick action asked for before the panel was loaded; run once, then reported taken. */
  pendingAction?: QuickActionKind | null;
  onPendingActionTaken?(): void;
}

interface Live {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  locale: string;
}

function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function zoneOf(workspace: ReadyWorkspace): string {
  return workspace.timezone || Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

function createEngine(
  live: { readonly current: Live },
  scrollToLatest: () => void,
  focusComposer: (afterReply?: boolean) => void,
): QuickEngine {
  const headers = () => authHeaders(live.current.controller);
  const sessions = new ConversationSessions(
    headers,
    { requestAssistant, restoreConversation, deleteConversations },
    () => savedFormsOf(live.current.controller.assistantForms),
  );
  return new QuickEngine({
    sessions,
    headers,
    requestAssistant,
    toAssistantMessage: (answer) => toAssistantMessage(answer),
    timeContext: () => {
      const { workspace } = live.current;
      return workspace.preferences?.dateFormat
        ? buildTimeContext(zoneOf(workspace), workspace.preferences.dateFormat)
        : buildTimeContext(zoneOf(workspace));
    },
    locale: () => (live.current.locale === 'vi' ? 'vi' : 'en'),
    sync: () => void live.current.controller.sync?.().catch(() => undefined),
    storage: localStore(),
    scrollToLatest,
    focusComposer,
  });
}

function QuickAssistantPanel({
  workspace,
  controller,
  module,
  open,
  onOpenChange,
  navigate,
  actionRef,
  onWidthChange,
  pendingAction = null,
  onPendingActionTaken,
}: QuickAssistantProps) {
  const { t, locale } = useLanguage();
  const live = useRef<Live>({ workspace, controller, locale });
  useLayoutEffect(() => {
    live.current = { workspace, controller, locale };
  });
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const latest = useRef<() => void>(() => undefined);
  // The engine only reads these refs later, from its own callbacks, never while rendering.
  /* eslint-disable react-hooks/refs */
  const [engine] = useState(() =>
    createEngine(
      live,
      () => latest.current(),
      (afterReply) =>
        afterReply ? refocusComposer(composerRef.current) : composerRef.current?.focus(),
    ),
  );
  /* eslint-enable react-hooks/refs */
  const sessions = engine.sessions;
  const quick = useSyncExternalStore(engine.subscribe, engine.getState);
  const setComposer = useCallback((text: string) => engine.setComposer(text), [engine]);
  const composerDraft = useComposerDraft(QUICK_ASSISTANT_DRAFT_KEY, quick.composer, setComposer);
  const conv = useSyncExternalStore(sessions.subscribe, sessions.getState);
  const { prompts } = useSuggestedPrompts();
  const [promptsOpen, setPromptsOpen] = useState(false);
  const [everOpened, setEverOpened] = useState(open);
  if (open && !everOpened) setEverOpened(true);
  const [panel, setPanel] = useState<HTMLDivElement | null>(null);
  const launcher = useRef<HTMLButtonElement>(null);

  const shown = open && module !== 'chat';
  usePanelKeys(panel, shown, () => onOpenChange(false), launcher);
  const chatView = quick.view === 'chat';
  const currentId = conv.currentId;
  const busy = sessions.isBusy(currentId);
  const inFlight = conv.inFlight.has(currentId);
  const offer = engine.pendingOffer();
  const { scrollRef, onScroll, showScrollLatest, scrollToLatest, conversationReady } =
    useConversationScroll(conv.messages, busy, {
      active: shown && chatView,
      conversationKey: currentId,
      preparing: !quick.prepared || conv.historyLoadingId === currentId,
    });
  useLayoutEffect(() => {
    latest.current = scrollToLatest;
  });
  const ready = quick.prepared && conv.historyLoadingId !== currentId && conversationReady;

  const width = usePanelWidth({
    defaultWidth: ASSISTANT_PANEL_WIDTH.defaultWidth,
    clamp: clampAssistantPanelWidth,
    storage: controller.assistantPanelLayout ?? null,
  });
  useEffect(() => {
    onWidthChange?.(width.width);
  }, [onWidthChange, width.width]);

  useEffect(() => {
    const stop = sessions.listen(window);
    return () => {
      stop();
      engine.dispose();
    };
  }, [engine, sessions]);

  // The chat module has its own conversation view; the panel never stands over it.
  useEffect(() => {
    if (module === 'chat' && open) onOpenChange(false);
  }, [module, open, onOpenChange]);

  useEffect(() => {
    if (shown) void engine.reloadList();
  }, [shown, engine]);

  useEffect(() => {
    if (!shown || quick.prepared || !conv.listLoaded || conv.listLoading) return;
    engine.firstView();
  }, [shown, quick.prepared, conv.listLoaded, conv.listLoading, engine]);

  const runner = useQuickActionRunner({
    setMessages: (change) => sessions.setMessages(change),
    getAuthBearer: async () => (await authHeaders(controller)).Authorization ?? null,
    timezone: zoneOf(workspace),
    language: locale,
    onOpen: () => {
      onOpenChange(true);
      engine.showQuickAction();
    },
    onError: (message) => engine.showError(message),
    switchCount: engine.switchCount,
  });
  const run = runner.run;
  // A quick action asked for before this panel had loaded runs once it is here.
  useEffect(() => {
    if (!pendingAction) return;
    onPendingActionTaken?.();
    run(pendingAction);
  }, [pendingAction, onPendingActionTaken, run]);
  useEffect(() => {
    if (!actionRef) return;
    actionRef.current = run;
    return () => {
      if (actionRef.current === run) actionRef.current = null;
    };
  });

  const setMessages = useCallback(
    (change: SetStateAction<ChatMessage[]>) => sessions.setMessages(change),
    [sessions],
  );
  const toggleTaskStatus = useTaskStatusToggle({
    setMessages,
    controller,
    syncAfterToggle: true,
    onError: (error) => engine.showError(assistantErrorText(error, locale)),
  });
  const followLink = (address: string) => {
    const target = quickLinkModule(address);
    if (target) void navigate(target);
  };

  const composerDisabled = (chatView && !ready) || busy || runner.busy || offer !== null;
  const preferences = workspace.preferences;
  const title = t('ai.assistant', 'Talvor Assistant');

  return (
    <>
      {module !== 'chat' && !shown ? (
        <QuickLauncher ref={launcher} onOpen={() => onOpenChange(true)} />
      ) : null}
      {everOpened ? (
        <>
          {shown ? (
            <div
              className="quick-assistant-backdrop"
              aria-hidden="true"
              onClick={() => onOpenChange(false)}
            />
          ) : null}
          <RightPanel
            ref={setPanel}
            open={shown}
            role="dialog"
            aria-label={title}
            tabIndex={-1}
            inert={!shown || undefined}
            className="ai-slideover-panel quick-assistant-panel"
          >
            <PanelResizeHandle
              panel={panel}
              label={t('panels.resizeAssistant', 'Resize Talvor Assistant panel')}
              helpText={t(
                'panels.resizeHelp',
                'Drag or use arrow keys to resize. Double-click to reset.',
              )}
              width={width.width}
              min={ASSISTANT_PANEL_WIDTH.min}
              max={ASSISTANT_PANEL_WIDTH.max}
              defaultWidth={ASSISTANT_PANEL_WIDTH.defaultWidth}
              step={ASSISTANT_PANEL_WIDTH.step}
              unitLabel="px"
              onResize={width.resize}
              onCommit={width.commitWidth}
            />
            {width.saveError ? (
              <PanelSizeError
                message={t(
                  'panels.saveFailed',
                  "Couldn't save panel size. Resize it again to retry.",
                )}
              />
            ) : null}
            <DialogHeader
              title={title}
              icon={<Bot size={18} />}
              onClose={() => onOpenChange(false)}
              actions={
                <>
                  <button
                    type="button"
                    className="quick-assistant-history-toggle"
                    aria-expanded={!chatView}
                    onClick={() => engine.setView(chatView ? 'sessions' : 'chat')}
                  >
                    <History aria-hidden="true" size={15} />
                    {t('ai.allConversations', 'All conversations')}
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    title={t('ai.newConversation', 'New conversation')}
                    aria-label={t('ai.newConversation', 'New conversation')}
                    onClick={() => engine.newConversation()}
                  >
                    <SquarePen aria-hidden="true" size={16} />
                  </button>
                </>
              }
            />
            {/* The conversation stays mounted behind the history so its open forms survive. */}
            <div
              className="quick-assistant-stream talvor-scroll"
              ref={scrollRef}
              onScroll={onScroll}
              hidden={!chatView}
              aria-busy={!ready || undefined}
            >
              {!ready ? (
                <ContentProgress fill />
              ) : conv.messages.length === 0 && !inFlight ? (
                <div className="quick-assistant-welcome">
                  <span className="quick-assistant-welcome-icon" aria-hidden="true">
                    <Bot size={28} />
                  </span>
                  <h3>{title}</h3>
                  <p>
                    {t(
                      'ai.aiSlideoverDesc',
                      'Ask about your schedule, find tasks, or plan your day quickly.',
                    )}
                  </p>
                  <SuggestedPromptList
                    prompts={prompts}
                    heading="h4"
                    classNames={{
                      header: 'quick-assistant-prompts-header',
                      list: 'quick-assistant-prompts',
                      prompt: 'quick-assistant-prompt',
                    }}
                    onCustomize={() => setPromptsOpen(true)}
                    onSend={(prompt) => void engine.send(prompt)}
                  />
                </div>
              ) : (
                <div className="quick-assistant-messages">
                  {conv.messages.map((message) => (
                    <ReaderMessageView
                      key={message.id}
                      message={message}
                      setMessages={setMessages}
                      workspace={workspace}
                      controller={controller}
                      getAuthBearer={async () =>
                        (await authHeaders(controller)).Authorization ?? null
                      }
                      onSend={(text, ruleId) => void engine.send(text, ruleId)}
                      onNavigate={followLink}
                      onToggleTaskStatus={toggleTaskStatus}
                      onInspectItem={(item) => engine.openDetails(detailsItemOf(item))}
                      timezone={workspace.timezone}
                      dateFormat={preferences?.dateFormat}
                      timeFormat={preferences?.timeFormat}
                      loading={busy || offer !== null}
                      collapseEditors={!shown || !chatView}
                    />
                  ))}
                  {inFlight ? (
                    <div className="quick-assistant-thinking" role="status">
                      <span className="quick-assistant-avatar" aria-hidden="true">
                        <Bot size={16} />
                      </span>
                      <span className="quick-assistant-dots" aria-hidden="true">
                        <span />
                        <span />
                        <span />
                      </span>
                      <span>{t('chat.thinking', 'Thinking...')}</span>
                    </div>
                  ) : null}
                </div>
              )}
              {quick.error ? (
                <div className="quick-assistant-error" role="alert">
                  <span>{quick.error}</span>
                  <SignInAgainButton asked={quick.error === SESSION_EXPIRED_TEXT} />
                  <button type="button" onClick={() => engine.clearError()}>
                    {t('common.close', 'Close')}
                  </button>
                </div>
              ) : null}
            </div>
            {chatView ? null : (
              <div className="quick-assistant-history">
                <ConversationList
                  sessions={conv.sessions}
                  activeId={currentId}
                  loading={conv.listLoading}
                  pendingIds={conv.inFlight}
                  onSelect={(id) => void engine.open(id)}
                  onDelete={(ids) => sessions.deleteSessions(ids)}
                  onSearch={(query, signal) => sessions.searchSessions(query, signal)}
                />
                {quick.error ? (
                  <div className="quick-assistant-error" role="alert">
                    <span>{quick.error}</span>
                    <SignInAgainButton asked={quick.error === SESSION_EXPIRED_TEXT} />
                    <button type="button" onClick={() => engine.clearError()}>
                      {t('common.close', 'Close')}
                    </button>
                  </div>
                ) : null}
              </div>
            )}
            {chatView && showScrollLatest ? (
              <button
                type="button"
                className="quick-assistant-scroll-latest"
                onClick={scrollToLatest}
              >
                <ArrowDown aria-hidden="true" size={14} />
                {t('chat.scrollLatest', 'Scroll to latest message')}
              </button>
            ) : null}
            <footer className="quick-assistant-footer">
              {offer ? (
                <ContinuationNotice
                  offer={offer}
                  disabled={busy}
                  onContinue={() => void engine.continueInNewConversation()}
                />
              ) : null}
              <AssistantComposer
                value={quick.composer}
                onChange={(text) => engine.setComposer(text)}
                onSubmit={(event) => {
                  event.preventDefault();
                  void engine.send();
                }}
                placeholder={t('ai.askTalvor', 'Ask Talvor Assistant...')}
                wordLimit={200}
                disabled={composerDisabled}
                onQuickAction={run}
                inputRef={composerRef}
                className="quick-assistant-composer"
                notice={
                  composerDraft.restored
                    ? t('drafts.messageBack', 'Your unsent message was put back.')
                    : null
                }
              />
            </footer>
          </RightPanel>
          <QuickDialogs
            engine={engine}
            state={quick}
            workspace={workspace}
            controller={controller}
          />
          <PromptsDialog
            isOpen={promptsOpen}
            onClose={() => setPromptsOpen(false)}
            onSelectPrompt={(prompt) => void engine.send(prompt)}
          />
        </>
      ) : null}
    </>
  );
}

/** The quick assistant, with found items opened in place as the chat screen opens them. */
export function QuickAssistant(props: QuickAssistantProps) {
  return (
    <DateFormatContext.Provider value={props.workspace.preferences?.dateFormat ?? 'DD/MM/YYYY'}>
      <TimeFormatContext.Provider value={props.workspace.preferences?.timeFormat ?? '24h'}>
        <DateZoneContext.Provider value={props.workspace.timezone || null}>
          <InlineReaderProvider
            workspace={props.workspace}
            controller={props.controller}
            views={chatItemViews}
          >
            <QuickAssistantPanel {...props} />
          </InlineReaderProvider>
        </DateZoneContext.Provider>
      </TimeFormatContext.Provider>
    </DateFormatContext.Provider>
  );
}
