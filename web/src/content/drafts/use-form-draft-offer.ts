// A form's recovery draft with its offer: a stored draft restored into the form, with the caret
// where typing stopped, or discarded; a stale one shown read-only; and whether a save must wait
// for the offer to be answered.
import { useState, type RefObject } from 'react';
import { userMessage } from '../../kit/user-message';
import { useFormDraft } from './use-form-draft';
import { useFormPlace } from './use-form-place';
import { isStaleDraft } from './use-recovery-draft';

export interface FormDraftOfferOptions<F> {
  /** No key: the form keeps no draft. */
  key: string | null;
  baseRevision: number | null;
  form: F;
  dirty: boolean;
  /** The form element, whose named fields say where typing stopped. */
  formRef: RefObject<HTMLFormElement | null>;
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
  formRef,
  replace,
  text,
}: FormDraftOfferOptions<F>) {
  const place = useFormPlace(formRef);
  const formDraft = useFormDraft(key, baseRevision, form, dirty, place.current);
  const { draft, candidateForm } = formDraft;
  const [offerError, setOfferError] = useState('');

  const restoreCandidate = () => {
    const found = formDraft.restore();
    if (!found) return;
    replace(found.form);
    place.goTo(found.place);
  };
  // Only the draft shown goes: the older ones behind it are offered in their turn.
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
    /** What a rich text editor of the form takes, under the name of the element around it. */
    richPlace: place.richPlace,
  };
}

export type FormDraftOffer<F> = ReturnType<typeof useFormDraftOffer<F>>;
