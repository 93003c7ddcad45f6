// One message of an assistant conversation: its text, the searches it runs by itself, its reply
// buttons and Retry, and its result cards wired to the unified actions endpoint.
import { RotateCcw } from 'lucide-react';
import { useMemo, useRef, type ReactNode } from 'react';
import { MarkdownContent } from '../../content/markdown-content';
import { useLanguage } from '../../i18n/language';
import { FindStatus } from './find-status';
import { MessageCards } from './message-cards';
import { replyButtons, replyData, replyForm, replyText } from './message-helpers';
import type { MessageViewProps, ReplyFormSlot } from './message-view-types';
import { ReplyButtons } from './reply-buttons';
import { useAutoFind } from './use-auto-find';
import { useCardCallbacks } from './use-card-callbacks';
import { useMessageRequests } from './use-message-requests';
import { useReplyForm } from './use-reply-form';
import './message-view.css';

export type { MessageViewProps, ReplyFormSlot } from './message-view-types';

function ReplyFormHost({
  render,
  ...slot
}: ReplyFormSlot & { render: (slot: ReplyFormSlot) => ReactNode }) {
  return <>{render(slot)}</>;
}

export function MessageView(props: MessageViewProps) {
  const { message, loading = false } = props;
  const { t } = useLanguage();
  const ownLastCard = useRef<HTMLElement | null>(null);
  const lastCard = props.lastCardRef ?? ownLastCard;
  const requests = useMessageRequests(props);
  const { error, change, shown } = requests;

  const data = useMemo(() => replyData(message), [message]);
  const form = useMemo(() => replyForm(message), [message]);
  const { autoForm, autoError, retryFind } = useAutoFind(form, data.actions, change, shown);
  const isAssistant = message.role === 'assistant';
  const cardCallbacks = useCardCallbacks(requests);
  const { reopen, pressButton, retrySend, cancelForm, finishForm } = useReplyForm(
    props,
    form,
    data.actions?.[0],
    requests,
  );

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
      {isAssistant && autoForm ? <FindStatus error={autoError} onRetry={retryFind} /> : null}
      {formSlot}
      {buttons.length > 0 ? (
        <ReplyButtons buttons={buttons} loading={loading} onPress={pressButton} />
      ) : null}
      {!isAssistant && message.failed ? (
        <button type="button" className="message-view-retry" disabled={loading} onClick={retrySend}>
          <RotateCcw size={14} aria-hidden="true" />
          {t('common.retry', 'Retry')}
        </button>
      ) : null}
      {isAssistant && actions.length > 0 ? (
        <MessageCards
          actions={actions}
          view={props}
          callbacks={cardCallbacks}
          lastCardRef={lastCard}
        />
      ) : null}
      {props.children}
    </div>
  );
}

export { MessageView as AssistantMessageView };
