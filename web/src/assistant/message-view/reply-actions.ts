// The actions of a reply as the message view changes them: one replaced or removed where it
// still stands, and a find's request and its answer.
import type { AssistantAction, AssistantReplyData } from '../chat-types';

export type Loose = Record<string, unknown>;

export function sameAction(a: AssistantAction | undefined, b: AssistantAction): boolean {
  return !!a && a.action === b.action && a.type === b.type && a.id === b.id;
}

/** Replaces the action at `index` when it is still the same action. */
export function replaceAction(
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

export function findAnswerMembers(action: AssistantAction, answer: Loose): AssistantAction {
  const results = Array.isArray(answer.results) ? answer.results : [];
  return {
    ...action,
    ...answer,
    results,
    count: typeof answer.count === 'number' ? answer.count : results.length,
  } as AssistantAction;
}

export function findBody(action: AssistantAction): Loose {
  const body: Loose = {
    action: 'find',
    type: action.type ?? 'task',
    operation: action.operation ?? 'list',
    filters: action.filters ?? {},
  };
  if (action.resultMode === 'delete' && action.formToken) body.formToken = action.formToken;
  return body;
}
