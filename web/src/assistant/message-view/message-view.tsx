// One message of an assistant conversation: its text, the searches it runs by itself, its reply
// buttons and Retry, and its result cards wired to the unified actions endpoint.
import { LoaderCircle, RotateCcw } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type Dispatch,
  type ReactNode,
  type SetStateAction,
} from 'react';
import { MarkdownContent } from '../../content/markdown-content';
import { useLanguage } from '../../i18n/language';
import type { DateFormat, TimeFormat } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { ActionCards } from '../cards/action-cards';
import { assistantErrorText } from '../cards/assistant-error-text';
import type { ResultItem } from '../cards/result-items';
import type {
  AssistantAction,
  AssistantForm,
  AssistantReplyData,
  ChatMessage,
  ReplyButton,
} from '../chat-types';
import { savedFormsOf } from '../conversations/saved-forms';
import { runAssistantAction } from '../request-client';
import {
  afterFormResult,
  buttonForm,
  findRequest,
  matchesFindForm,
  replyButtons,
  replyData,
  replyForm,
  replyText,
  runsByItself,
  updateReplyData,
} from './message-helpers';
import './message-view.css';

type Loose = Record<string, unknown>;

/** What a reply form slot gets: the form, and how to finish it. */
export interface ReplyFormSlot {
  message: ChatMessage;
  form: AssistantForm;
  /** Raised each time a button opens a form again. */
  reopen: number;
  collapseEditors: boolean;
  collapseVersion: number;
  /** Cancelling shows the next pending form. */
  onCancel: () => void;
  /** A saved form: refreshes the finds of that type, moves on and appends the result. */
  onResult: (result: AssistantAction) => Promise<void>;
}

export interface MessageViewProps {
  message: ChatMessage;
  setMessages: Dispatch<SetStateAction<ChatMessage[]>>;
  workspace?: ReadyWorkspace | null;
  controller?: WorkspaceController | null;
  /** The `Authorization` value for the account, or null. */
  getAuthBearer?: () => string | null | Promise<string | null>;
  onSend?: (text: string, ruleId?: string) => void;
  onNavigate?: (address: string) => void;
  /** Items that are not opened in place (lists, or when nothing opens them in place). */
  onInspectItem?: (item: ResultItem) => void;
  onToggleTaskStatus?: (taskId: string, status: string | undefined, revision?: number) => unknown;
  timezone?: string | null;
  dateFormat?: DateFormat;
  timeFormat?: TimeFormat;
  /** The conversation is busy: reply buttons and Retry wait. */
  loading?: boolean;
  collapseEditors?: boolean;
  collapseVersion?: number;
  /**
   * Opens a found item in place (reader for "view", editor for "edit"). Returns false when it
   * could not; a "view" then falls back to `onInspectItem`. Without it nothing opens in place
   * and the cards offer no edit button.
   */
  onOpenItem?: (message: ChatMessage, item: ResultItem, mode: 'view' | 'edit') => boolean;
  /** Draws a reply form that is not a search running by itself; without it none is drawn. */
  renderReplyForm?: (slot: ReplyFormSlot) => ReactNode;
  /** Drawn after the cards: the items opened in place. */
  children?: ReactNode;
  /** Each new serial runs the message's finds (of `type`) again, e.g. after an inline save. */
  refreshRequest?: { type?: string; serial: number } | null;
  /** Filled with the card the user last clicked, so that the focus can go back to it. */
  lastCardRef?: { current: HTMLElement | null };
}

// Shared by every view of the page, keyed by the form record itself, so that a redrawn message
// (or the same message in a second view) does not search twice or repeat a failing search.
const runningFinds = new WeakMap<AssistantForm, Promise<Loose>>();
const failedFinds = new WeakMap<AssistantForm, string>();

const INLINE_TYPES = new Set(['task', 'routine', 'note', 'document', 'reminder']);
const NO_HEADER_TYPES = new Set(['note', 'document']);

function sameAction(a: AssistantAction | undefined, b: AssistantAction): boolean {
  return !!a && a.action === b.action && a.type === b.type && a.id === b.id;
}

/** Replaces the action at `index` when it is still the same action. */
function replaceAction(
  data: AssistantReplyData,
  index: number,
  original: AssistantAction,
  change: (action: AssistantAction) => AssistantAction | null,
): AssistantReplyData {
  const actions = data.actions ?? [];
  let at = sameAction(actions[index], original) ? index : -1;
  if (at < 0) at = actions.findIndex((candidate) => sameAction(candidate, original));
  if (at < 0) return data;
  const next = change(actions[at]);
  const copy = [...actions];
  if (next) copy[at] = next;
  else copy.splice(at, 1);
  return { ...data, actions: copy };
}

function findAnswerMembers(action: AssistantAction, answer: Loose): AssistantAction {
  const results = Array.isArray(answer.results) ? answer.results : [];
  return {
    ...action,
    ...answer,
    results,
    count: typeof answer.count === 'number' ? answer.count : results.length,
  } as AssistantAction;
}

function findBody(action: AssistantAction): Loose {
  const body: Loose = {
    action: 'find',
    type: action.type ?? 'task',
    operation: action.operation ?? 'list',
    filters: action.filters ?? {},
  };
  if (action.resultMode === 'delete' && action.formToken) body.formToken = action.formToken;
  return body;
}

function ReplyFormHost({
  render,
  ...slot
}: ReplyFormSlot & { render: (slot: ReplyFormSlot) => ReactNode }) {
  return <>{render(slot)}</>;
}

export function MessageView(props: MessageViewProps) {
  const { message, setMessages, loading = false } = props;
  const { t, locale } = useLanguage();
  const [error, setError] = useState<string | null>(null);
  const [reopen, setReopen] = useState(0);
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const shown = useRef(true);
  const ownLastCard = useRef<HTMLElement | null>(null);
  const lastCard = props.lastCardRef ?? ownLastCard;
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const data = useMemo(() => replyData(message), [message]);
  const form = useMemo(() => replyForm(message), [message]);
  const autoForm = runsByItself(form) ? form : null;
  const isAssistant = message.role === 'assistant';

  const change = useCallback(
    (update: (data: AssistantReplyData) => AssistantReplyData) => {
      if (!shown.current) return;
      setMessages((messages) => updateReplyData(messages, message.id, update));
    },
    [message.id, setMessages],
  );

  const headersFor = useCallback(
    async (type: string | undefined, action: string): Promise<Record<string, string>> => {
      if (type === 'reminder' || (action === 'find' && NO_HEADER_TYPES.has(String(type))))
        return {};
      const bearer = await latest.current.getAuthBearer?.();
      return bearer ? { Authorization: bearer } : {};
    },
    [],
  );

  const run = useCallback(
    async (body: Loose) => {
      try {
        return await runAssistantAction(
          body,
          await headersFor(String(body.type), String(body.action)),
        );
      } catch (failure) {
        throw new Error(assistantErrorText(failure, locale));
      }
    },
    [headersFor, locale],
  );

  /** Runs every find of the message (of `type`) again, in order. */
  const refreshFinds = useCallback(
    async (type?: string) => {
      const finds = (replyData(latest.current.message).actions ?? [])
        .map((action, index) => ({ action, index }))
        .filter(({ action }) => action.action === 'find' && (!type || action.type === type));
      for (const { action, index } of finds) {
        try {
          const answer = await run(findBody(action));
          change((current) =>
            replaceAction(current, index, action, (old) => findAnswerMembers(old, answer)),
          );
        } catch (failure) {
          if (!shown.current) return;
          setError(
            failure instanceof Error && failure.message
              ? failure.message
              : 'Could not refresh results.',
          );
          return;
        }
      }
      // A refresh that went through replaces what an earlier failure said.
      if (shown.current) setError(null);
    },
    [change, run],
  );

  const refreshRequest = props.refreshRequest;
  useEffect(() => {
    if (refreshRequest) void refreshFinds(refreshRequest.type);
  }, [refreshRequest, refreshFinds]);

  // Searches the assistant asked for run without a click, once per form record.
  useEffect(() => {
    if (!autoForm) return;
    const matching = (data.actions ?? []).some((action) => matchesFindForm(action, autoForm));
    if (matching) {
      change((current) => (current.form === autoForm ? afterFormResult(current) : current));
      return;
    }
    if (failedFinds.has(autoForm)) return;
    let search = runningFinds.get(autoForm);
    if (!search) {
      const request = findRequest(autoForm);
      const body: Loose = {
        action: 'find',
        type: request.entity,
        operation: request.operation,
        filters: request.filters,
      };
      if (autoForm.resultMode === 'delete' && autoForm.formToken)
        body.formToken = autoForm.formToken;
      search = runAssistantAction(body);
      runningFinds.set(autoForm, search);
      search.catch((failure: unknown) => {
        failedFinds.set(autoForm, assistantErrorText(failure, locale));
      });
    }
    search.then(
      (answer) => {
        const request = findRequest(autoForm);
        const result: AssistantAction = {
          action: 'find',
          type: request.entity,
          operation: request.operation,
          filters: request.filters,
          ...answer,
        };
        if (autoForm.resultMode !== undefined) result.resultMode = autoForm.resultMode;
        if (autoForm.resultMode === 'edit') result.proposedChanges = { ...(autoForm.data ?? {}) };
        change((current) => {
          if (current.form !== autoForm) return current;
          const already = (current.actions ?? []).some((action) =>
            matchesFindForm(action, autoForm),
          );
          return afterFormResult(current, already ? undefined : result);
        });
      },
      () => {
        if (shown.current) redraw();
      },
    );
  }, [autoForm, change, data.actions, locale]);

  const autoError = autoForm ? (failedFinds.get(autoForm) ?? null) : null;

  const retryFind = () => {
    if (!autoForm) return;
    runningFinds.delete(autoForm);
    failedFinds.delete(autoForm);
    redraw();
    // The effect only reruns when its inputs change; a fresh form record makes it search again.
    change((current) =>
      current.form === autoForm ? { ...current, form: { ...autoForm } } : current,
    );
  };

  const pressButton = (button: ReplyButton) => {
    const { onNavigate, onSend } = latest.current;
    if (button.kind === 'link' && button.href) {
      onNavigate?.(button.href);
      return;
    }
    if (button.kind === 'filter' || button.kind === 'quick_entry' || button.kind === 'create') {
      setReopen((count) => count + 1);
      const next = buttonForm(button, form, data.actions?.[0]);
      change((current) => ({ ...current, form: next, needs_more_info: false }));
      return;
    }
    const text = button.text ?? button.label ?? '';
    if (text.trim()) onSend?.(text, button.rule_id);
  };

  const retrySend = () => {
    setMessages((messages) => messages.filter((candidate) => candidate.id !== message.id));
    latest.current.onSend?.(message.content, message.commandRuleId);
  };

  const cardCallbacks = useMemo(() => {
    const inspect = (item: ResultItem) => {
      const { onOpenItem, onInspectItem } = latest.current;
      if (
        INLINE_TYPES.has(item.type) &&
        item.id &&
        onOpenItem?.(latest.current.message, item, 'view')
      ) {
        setError(null);
        return;
      }
      onInspectItem?.(item);
    };
    const edit = (item: ResultItem) => {
      const opened = latest.current.onOpenItem?.(latest.current.message, item, 'edit');
      setError(
        opened
          ? null
          : t('ai.itemUnavailable', 'This item is no longer available. Refresh the results.'),
      );
    };
    const remove = async (item: ResultItem, operationId: string) => {
      const body: Loose = {
        action: 'delete',
        type: item.type,
        id: item.id,
        operationId,
        confirm: true,
      };
      if (item.revision !== undefined) body.revision = item.revision;
      if (typeof item.snapshot.formToken === 'string') body.formToken = item.snapshot.formToken;
      await run(body);
      const deletedAt = new Date().toISOString();
      change((current) => ({
        ...current,
        actions: (current.actions ?? []).map((action) =>
          Array.isArray(action.results) && action.results.some((result) => result.id === item.id)
            ? {
                ...action,
                results: action.results.map((result) =>
                  result.id === item.id ? { ...result, deletedAt } : result,
                ),
              }
            : action,
        ),
      }));
      await latest.current.controller?.sync?.();
      await refreshFinds(item.type);
    };
    // What became of a proposal is kept for the reply wherever it is shown next.
    const settle = (proposal: AssistantAction, result: AssistantAction | null) => {
      const { message: reply, controller: settling } = latest.current;
      const store = savedFormsOf(settling?.assistantForms);
      if (reply.origin !== undefined && store) {
        store.settle(reply.origin, proposal, result).catch(() => undefined);
      }
    };
    const indexOf = (action: AssistantAction) =>
      (replyData(latest.current.message).actions ?? []).findIndex((candidate) =>
        sameAction(candidate, action),
      );
    const confirmUpdate = async (action: AssistantAction) => {
      const index = indexOf(action);
      const body: Loose = {
        action: 'update',
        type: action.type,
        id: action.id,
        data: action.data ?? {},
        revision: action.revision,
        confirm: true,
        confirmationToken: action.confirmationToken,
        operationId: crypto.randomUUID(),
      };
      let answer: Loose;
      try {
        answer = await run(body);
      } catch (failure) {
        if (shown.current) setError(failure instanceof Error ? failure.message : String(failure));
        return;
      }
      const saved = (old: AssistantAction): AssistantAction => ({
        ...old,
        saved: true,
        data:
          typeof answer.data === 'object' && answer.data !== null
            ? (answer.data as Loose)
            : old.data,
      });
      settle(action, saved(action));
      setError(null);
      change((current) => replaceAction(current, index, action, saved));
      await latest.current.controller?.sync?.();
    };
    const cancelUpdate = (action: AssistantAction) => {
      const index = indexOf(action);
      settle(action, null);
      change((current) => replaceAction(current, index, action, () => null));
    };
    const refresh = async (action: AssistantAction, index: number) => {
      const answer = await run(findBody(action));
      change((current) =>
        replaceAction(current, index, action, (old) => findAnswerMembers(old, answer)),
      );
      // Fresh results answer what the message's error asked for ("Refresh the results").
      if (shown.current) setError(null);
    };
    return { inspect, edit, remove, confirmUpdate, cancelUpdate, refresh };
  }, [change, refreshFinds, run, t]);

  const cancelForm = useCallback(
    () =>
      change((current) => {
        const [next, ...rest] = current.pendingForms ?? [];
        return { ...current, form: next ?? null, pendingForms: rest };
      }),
    [change],
  );
  const controller = props.controller;
  const finishForm = useCallback(
    async (result: AssistantAction) => {
      // A save is kept for the reply wherever it is shown next, also if it is no longer shown.
      const { message: saved, controller: saving } = latest.current;
      const form = replyForm(saved);
      const store = savedFormsOf(saving?.assistantForms);
      if (form && saved.origin !== undefined && result.action !== 'find' && store) {
        store.record(saved.origin, form, result).catch(() => undefined);
      }
      await refreshFinds(result.type);
      change((current) => afterFormResult(current, result));
      await controller?.sync?.();
    },
    [change, controller, refreshFinds],
  );

  const workspace = props.workspace ?? null;
  const text = replyText(message);
  const buttons = isAssistant ? replyButtons(message) : [];
  const actions = data.actions ?? [];
  const formSlot =
    isAssistant && form && !autoForm && props.renderReplyForm ? (
      <ReplyFormHost
        render={props.renderReplyForm}
        message={message}
        form={form}
        reopen={reopen}
        collapseEditors={props.collapseEditors ?? false}
        collapseVersion={props.collapseVersion ?? 0}
        onCancel={cancelForm}
        onResult={finishForm}
      />
    ) : null;

  return (
    <div
      className={`message-view is-${message.role}${message.failed ? ' is-failed' : ''}`}
      data-message-id={message.id}
    >
      {error ? (
        <div className="message-view-error" role="alert">
          {error}
        </div>
      ) : null}
      {isAssistant ? (
        text ? (
          <MarkdownContent className="message-view-text" value={text} />
        ) : null
      ) : (
        <p className="message-view-text is-plain">{message.content}</p>
      )}
      {isAssistant && autoForm ? (
        autoError ? (
          <div className="message-view-find-error" role="alert">
            <span>{autoError}</span>
            <button type="button" className="secondary-button" onClick={retryFind}>
              <RotateCcw size={14} aria-hidden="true" />
              {t('common.retry', 'Retry')}
            </button>
          </div>
        ) : (
          <div className="message-view-finding" role="status">
            <LoaderCircle size={16} className="animate-spin" aria-hidden="true" />
            <span className="message-view-sr">{t('common.loading', 'Loading...')}</span>
          </div>
        )
      ) : null}
      {formSlot}
      {buttons.length > 0 ? (
        <div className="message-view-buttons">
          {buttons.map((button, position) => (
            <button
              key={`${position}-${button.label ?? ''}`}
              type="button"
              className="message-view-button"
              disabled={loading}
              onClick={() => pressButton(button)}
            >
              {button.label ?? button.text ?? ''}
            </button>
          ))}
        </div>
      ) : null}
      {!isAssistant && message.failed ? (
        <button type="button" className="message-view-retry" disabled={loading} onClick={retrySend}>
          <RotateCcw size={14} aria-hidden="true" />
          {t('common.retry', 'Retry')}
        </button>
      ) : null}
      {isAssistant && actions.length > 0 ? (
        <div
          className="message-view-cards"
          onClickCapture={(event) => {
            const card = (event.target as HTMLElement).closest<HTMLElement>(
              '.result-row, .result-card, .results-panel',
            );
            if (card) lastCard.current = card;
          }}
        >
          <ActionCards
            actions={actions}
            userTimezone={props.timezone ?? workspace?.timezone ?? null}
            userDateFormat={props.dateFormat ?? workspace?.preferences?.dateFormat}
            userTimeFormat={props.timeFormat ?? workspace?.preferences?.timeFormat}
            reminderGroups={workspace?.reminderGroups}
            noteGroups={workspace?.noteGroups}
            documentGroups={workspace?.documentGroups}
            tags={workspace?.tags}
            onInspectItem={cardCallbacks.inspect}
            onEditItem={props.onOpenItem ? cardCallbacks.edit : undefined}
            onDeleteItem={cardCallbacks.remove}
            onToggleTaskStatus={props.onToggleTaskStatus}
            onRefreshResults={cardCallbacks.refresh}
            onConfirmUpdate={cardCallbacks.confirmUpdate}
            onCancelUpdate={cardCallbacks.cancelUpdate}
          />
        </div>
      ) : null}
      {props.children}
    </div>
  );
}

export { MessageView as AssistantMessageView };
