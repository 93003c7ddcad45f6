// The reply's form and buttons: a button opens a form, follows a link or sends its text; a form
// cancelled shows the next pending one, and one saved is kept and moves the reply on.
import { useCallback, useState } from 'react';
import type { AssistantAction, AssistantForm, ReplyButton } from '../chat-types';
import { savedFormsOf } from '../conversations/saved-forms';
import { afterFormResult, buttonForm, replyForm } from './message-helpers';
import type { MessageViewProps } from './message-view-types';
import type { MessageRequests } from './use-message-requests';

export interface ReplyFormControls {
  /** Raised each time a button opens a form again. */
  reopen: number;
  pressButton: (button: ReplyButton) => void;
  /** Sends a failed message again in place of the failed one. */
  retrySend: () => void;
  cancelForm: () => void;
  finishForm: (result: AssistantAction) => Promise<void>;
}

export function useReplyForm(
  { message, setMessages, controller }: MessageViewProps,
  form: AssistantForm | null,
  firstAction: AssistantAction | undefined,
  { latest, change, refreshFinds }: MessageRequests,
): ReplyFormControls {
  const [reopen, setReopen] = useState(0);

  const pressButton = (button: ReplyButton) => {
    const { onNavigate, onSend } = latest.current;
    if (button.kind === 'link' && button.href) {
      onNavigate?.(button.href);
      return;
    }
    if (button.kind === 'filter' || button.kind === 'quick_entry' || button.kind === 'create') {
      setReopen((count) => count + 1);
      const next = buttonForm(button, form, firstAction);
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

  const cancelForm = useCallback(
    () =>
      change((current) => {
        const [next, ...rest] = current.pendingForms ?? [];
        return { ...current, form: next ?? null, pendingForms: rest };
      }),
    [change],
  );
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
    [latest, change, controller, refreshFinds],
  );

  return { reopen, pressButton, retrySend, cancelForm, finishForm };
}
