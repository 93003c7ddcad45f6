// A form's recovery draft with its offer: a stored draft restored into the form or discarded, a
// stale one shown read-only, and whether a save must wait for the offer to be answered.
import { useState } from 'react';
import { userMessage } from '../../kit/user-message';
import { useFormDraft } from './use-form-draft';
import { isStaleDraft } from './use-recovery-draft';

export interface FormDraftOfferOptions<F> {
  /** No key: the form keeps no draft. */
  key: string | null;
  baseRevision: number | null;
  form: F;
  dirty: boolean;
  /** Puts a draft's values into the form. */
  replace(form: F): void;
  /** The draft's text as the person typed it, for the read-only look at a stale draft. */
  text(form: F): string;
}

export function useFormDraftOffer<F>({
  key,
  baseRevision,
  form,
  dirty,
  replace,
  text,
}: FormDraftOfferOptions<F>) {
  const formDraft = useFormDraft(key, baseRevision, form, dirty);
  const { draft, candidateForm } = formDraft;
  const [offerError, setOfferError] = useState('');

  const restoreCandidate = () => {
    const found = formDraft.restore();
    if (found) replace(found);
  };
  const discardCandidate = async () => {
    setOfferError('');
    try {
      await draft.dismiss();
    } catch (failure) {
      setOfferError(userMessage(failure));
    }
  };

  return {
    ...formDraft,
    stale: draft.candidate !== null && isStaleDraft(draft.candidate, baseRevision),
    candidateText: candidateForm ? text(candidateForm) : '',
    /** A stored draft waits to be answered, or is still being looked for. */
    pending: draft.candidate !== null || !draft.ready,
    offerError,
    restoreCandidate,
    discardCandidate,
  };
}

export type FormDraftOffer<F> = ReturnType<typeof useFormDraftOffer<F>>;
