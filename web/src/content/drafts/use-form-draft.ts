// The recovery draft of a form (a task or a reminder editor): its values kept on this PC while the
// user types, with where typing stopped, offered back when the same form opens again, removed when
// it is saved or left.
import { useCallback, useMemo } from 'react';
import { formDraftValue, formOfDraft, placeOfDraft, type FormDraftValue } from './form-draft';
import type { FormPlace } from './form-place';
import { useRecoveryDraft, type RecoveryDraft } from './use-recovery-draft';

export interface RestoredForm<F> {
  form: F;
  place: FormPlace | null;
}

export interface FormDraft<F> {
  draft: RecoveryDraft<FormDraftValue<F>>;
  /** The values of a pending candidate, for a read-only look when it is stale. */
  candidateForm: F | null;
  /**
   * Answers the candidate's values, and offers what the form held in its place when it differs
   * from its opening values; the next change continues the draft restored.
   */
  restore(): RestoredForm<F> | null;
  /** Leaving the form without saving: as a note editor does, the drafts still offered and a
   * draft in conflict stay on disk; the form's own values go. */
  leave(): Promise<void>;
  /** The form was saved: its draft goes. */
  saved(): Promise<void>;
}

/** `place` is read as each draft is written: where typing is then. */
export function useFormDraft<F>(
  key: string | null,
  baseRevision: number | null,
  form: F,
  dirty: boolean,
  place?: () => FormPlace | null,
): FormDraft<F> {
  const value = useMemo(() => formDraftValue(form), [form]);
  const extra = useMemo(() => (place ? () => ({ place: place() }) : undefined), [place]);
  const draft = useRecoveryDraft(key, baseRevision, value, dirty, { extra });
  const { candidate, restore: restoreValue, leave, finish } = draft;
  const restore = useCallback(() => {
    const value = restoreValue();
    const restored = formOfDraft<F>(value);
    return restored ? { form: restored, place: placeOfDraft(value) } : null;
  }, [restoreValue]);
  return {
    draft,
    candidateForm: candidate ? formOfDraft<F>(candidate.value) : null,
    restore,
    leave,
    saved: finish,
  };
}
