// The search a reply's find form asks for, run without a click once per form record, shared by
// every view of the page; a failure is kept and shown with Retry instead of tried again.
import { useEffect, useReducer, type RefObject } from 'react';
import { useLanguage } from '../../i18n/language';
import { assistantErrorText } from '../cards/assistant-error-text';
import type { AssistantAction, AssistantForm, AssistantReplyData } from '../chat-types';
import { runAssistantAction } from '../request-client';
import { afterFormResult, findRequest, matchesFindForm, runsByItself } from './message-helpers';
import type { Loose } from './reply-actions';

// Shared by every view of the page, keyed by the form record itself, so that a redrawn message
// (or the same message in a second view) does not search twice or repeat a failing search.
const runningFinds = new WeakMap<AssistantForm, Promise<Loose>>();
const failedFinds = new WeakMap<AssistantForm, string>();

export interface AutoFind {
  /** The form whose search runs by itself, or null. */
  autoForm: AssistantForm | null;
  /** Why its search failed, or null. */
  autoError: string | null;
  /** Forgets the failure and searches again. */
  retryFind: () => void;
}

export function useAutoFind(
  form: AssistantForm | null,
  actions: AssistantAction[] | undefined,
  change: (update: (data: AssistantReplyData) => AssistantReplyData) => void,
  shown: RefObject<boolean>,
): AutoFind {
  const { locale } = useLanguage();
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const autoForm = runsByItself(form) ? form : null;

  useEffect(() => {
    if (!autoForm) return;
    const matching = (actions ?? []).some((action) => matchesFindForm(action, autoForm));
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
  }, [autoForm, change, actions, locale, shown]);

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

  return { autoForm, autoError, retryFind };
}
