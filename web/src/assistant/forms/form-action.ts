// What every assistant form shares: its modes, its lifetime, the operation ids of its saves and
// the request that carries one of its actions to the actions endpoint.
import { assistantErrorText } from '../cards/assistant-error-text';
import { AssistantError, type AssistantAction, type AssistantForm } from '../chat-types';
import { assistantFetch } from '../request-client';

export type Loose = Record<string, unknown>;

/** An edit form made from a result stays valid this long. */
export const FORM_LIFETIME_MS = 3_600_000;

export const isRecord = (value: unknown): value is Loose =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The form's record members as they came; anything else reads as empty. */
export const recordOf = (value: unknown): Loose => (isRecord(value) ? value : {});

export function formId(form: AssistantForm): string | null {
  return typeof form.id === 'string' && form.id !== '' ? form.id : null;
}

export function formRevision(form: AssistantForm): number | undefined {
  return typeof form.revision === 'number' ? form.revision : undefined;
}

export function isFindForm(form: AssistantForm): boolean {
  return (
    form.action === 'find' ||
    form.action === 'delete' ||
    (form.action === 'update' && !formId(form))
  );
}

export function isDeleteForm(form: AssistantForm): boolean {
  return form.action === 'delete' || form.resultMode === 'delete';
}

/** A form past its `expiresAt`; saving from it is refused before any request. */
export function isExpiredForm(form: AssistantForm, now: number = Date.now()): boolean {
  if (typeof form.expiresAt !== 'string') return false;
  const expires = Date.parse(form.expiresAt);
  return Number.isFinite(expires) && expires < now;
}

/**
 * Operation ids by payload: saving the same payload again (after a lost answer, say) reuses its
 * id, so the executor answers from its receipt instead of applying the change twice.
 */
export class PayloadOperationIds {
  private readonly ids = new Map<string, string>();

  constructor(private readonly draw: () => string = () => crypto.randomUUID()) {}

  idFor(payload: unknown): string {
    const key = JSON.stringify(payload);
    let id = this.ids.get(key);
    if (id === undefined) {
      id = this.draw();
      this.ids.set(key, id);
    }
    return id;
  }
}

export type BearerSource = () => Promise<string | null | undefined> | string | null | undefined;

/** JSON headers, with the bearer token when the source gives one. */
export async function bearerHeaders(getAuthBearer?: BearerSource): Promise<Record<string, string>> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  let token: unknown = null;
  try {
    token = await getAuthBearer?.();
  } catch {
    token = null;
  }
  if (typeof token === 'string' && token.trim() !== '') {
    headers.Authorization = token.startsWith('Bearer ') ? token : `Bearer ${token}`;
  }
  return headers;
}

const filled = (value: unknown): value is string =>
  typeof value === 'string' && value.trim() !== '';

/**
 * Sends one action of a form. A duplicate of a recent change comes back as the duplicate's find
 * result rather than as a failure; other refusals fail with the user's text for them. The
 * request carries no time-out of its own: a save may wait on the local executor.
 */
export async function sendFormAction(
  body: Loose,
  headers: Record<string, string> = { 'Content-Type': 'application/json' },
  locale = 'en',
): Promise<AssistantAction> {
  let status: number;
  let text: string;
  try {
    const response = await assistantFetch('/api/v1/actions', {
      method: 'POST',
      headers: { ...headers, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      credentials: 'include',
      cache: 'no-store',
    });
    status = response.status;
    text = await response.text();
  } catch {
    throw new AssistantError(assistantErrorText('', locale, 'Action failed.'));
  }
  let answer: Loose = {};
  try {
    answer = recordOf(JSON.parse(text));
  } catch {
    answer = {};
  }
  if (status === 409 && isRecord(answer.duplicateResult)) {
    return { ...answer.duplicateResult, resultMode: 'duplicate' } as AssistantAction;
  }
  if (status < 200 || status > 299 || answer.success === false) {
    const reason = filled(answer.error)
      ? answer.error
      : filled(answer.message)
        ? answer.message
        : '';
    throw new AssistantError(assistantErrorText(reason, locale, 'Action failed.'));
  }
  return answer as AssistantAction;
}
