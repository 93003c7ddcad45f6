// The recovery draft of a form (a task or a reminder editor): its values kept on this PC while the
// user types, offered back when the same form opens again, removed when it is saved or left.
import { useCallback, useMemo } from 'react';
import { formDraftValue, formOfDraft, type FormDraftValue } from './form-draft';
import { useRecoveryDraft, type RecoveryDraft } from './use-recovery-draft';

export interface FormDraft<F> {
  draft: RecoveryDraft<FormDraftValue<F>>;
  /** The values of a pending candidate, for a read-only look when it is stale. */
  candidateForm: F | null;
  /** Drops the candidate and answers its values; the next change continues that draft. */
  restore(): F | null;
  /** Leaving the form without saving: as a note editor does, an untouched pending candidate and
   * a draft in conflict stay on disk; anything else goes. */
  leave(): Promise<void>;
  /** The form was saved: its draft goes. */
  saved(): Promise<void>;
}

export function useFormDraft<F>(
  key: string | null,
  baseRevision: number | null,
  form: F,
  dirty: boolean,
): FormDraft<F> {
  const value = useMemo(() => formDraftValue(form), [form]);
  const draft = useRecoveryDraft(key, baseRevision, value, dirty);
  const { candidate, status, finish, restore: take } = draft;
  const restore = useCallback(() => formOfDraft<F>(take()), [take]);
  const leave = useCallback(async () => {
    if (dirty || (candidate === null && status !== 'conflict')) await finish();
  }, [dirty, candidate, status, finish]);
  return {
    draft,
    candidateForm: candidate ? formOfDraft<F>(candidate.value) : null,
    restore,
    leave,
    saved: finish,
  };
}
