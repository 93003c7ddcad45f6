// A form's recovery draft with its offer: a stored draft restored into the form, with the caret
// where typing stopped, or discarded; what the offer shows of it; a stale one shown read-only;
// and whether a save must wait for the offer to be answered.
import { useMemo, useState, type RefObject } from 'react';
import { userMessage } from '../../kit/user-message';
import type { DraftGistProps } from './draft-gist';
import { formOfDraft, placeOfDraft } from './form-draft';
import type { FormGist } from './form-gist';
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
  /**
   * What the offer shows of `form`: its title, and the field named `field` (where typing
   * stopped, null when the draft does not say) with its text, or the main text.
   */
  gist(form: F, field: string | null): FormGist;
}

export function useFormDraftOffer<F>({
  key,
  baseRevision,
  form,
  dirty,
  formRef,
  replace,
  text,
  gist,
}: FormDraftOfferOptions<F>) {
  const place = useFormPlace(formRef);
  const formDraft = useFormDraft(key, baseRevision, form, dirty, place.current);
  const { draft, candidateForm } = formDraft;
  const [offerError, setOfferError] = useState('');

  // The field typing was in, told apart from the same field of the other drafts and the form.
  const candidateGist = useMemo((): DraftGistProps | null => {
    const [shown, ...rest] = draft.offers;
    const shownForm = shown ? formOfDraft<F>(shown.value) : null;
    if (!shown || !shownForm) return null;
    const field = placeOfDraft(shown.value)?.field ?? null;
    const others = [...rest.map(({ value }) => formOfDraft<F>(value)), form]
      .filter((other): other is F => other !== null)
      .map((other) => gist(other, field).text);
    return { ...gist(shownForm, field), others };
  }, [draft.offers, form, gist]);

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
    candidateGist,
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
