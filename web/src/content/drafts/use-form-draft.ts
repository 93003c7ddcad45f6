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
  /** Drops the candidate and answers its values, keeping nothing typed meanwhile. */
  take(): F | null;
  /** Leaving the form without saving: as a note editor does, the drafts still offered and a
   * draft in conflict stay on disk; the form's own values go. */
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
  const { candidate, restore: restoreValue, take: takeValue, leave, finish } = draft;
  const restore = useCallback(() => formOfDraft<F>(restoreValue()), [restoreValue]);
  const take = useCallback(() => formOfDraft<F>(takeValue()), [takeValue]);
  return {
    draft,
    candidateForm: candidate ? formOfDraft<F>(candidate.value) : null,
    restore,
    take,
    leave,
    saved: finish,
  };
}
