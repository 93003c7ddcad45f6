// What the result cards of a message do: open an item in place or inspect it, edit, delete,
// confirm or cancel a proposed change, and refresh a search.
import { useMemo } from 'react';
import { useLanguage } from '../../i18n/language';
import type { ResultItem } from '../cards/result-items';
import type { AssistantAction } from '../chat-types';
import { savedFormsOf } from '../conversations/saved-forms';
import { replyData } from './message-helpers';
import {
  findAnswerMembers,
  findBody,
  replaceAction,
  sameAction,
  type Loose,
} from './reply-actions';
import type { MessageRequests } from './use-message-requests';

const INLINE_TYPES = new Set(['task', 'routine', 'note', 'document', 'reminder']);

export interface CardCallbacks {
  inspect: (item: ResultItem) => void;
  edit: (item: ResultItem) => void;
  remove: (item: ResultItem, operationId: string) => Promise<void>;
  confirmUpdate: (action: AssistantAction) => Promise<void>;
  cancelUpdate: (action: AssistantAction) => void;
  refresh: (action: AssistantAction, index: number) => Promise<void>;
}

export function useCardCallbacks({
  latest,
  shown,
  setError,
  change,
  run,
  refreshFinds,
}: MessageRequests): CardCallbacks {
  const { t } = useLanguage();
  return useMemo(() => {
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
  }, [latest, shown, setError, change, refreshFinds, run, t]);
}
