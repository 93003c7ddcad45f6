// The unsent text of an assistant composer, kept on this PC as a recovery draft while it is
// typed: a box that is empty when it opens again gets the text back, as a browser refills a field,
// and says so until the text changes.
import { useEffect, useMemo, useState } from 'react';
import { useFormDraft } from '../content/drafts/use-form-draft';

interface ComposerForm {
  text: string;
}

export function useComposerDraft(
  key: string,
  text: string,
  setText: (text: string) => void,
): { restored: boolean } {
  const form = useMemo<ComposerForm>(() => ({ text }), [text]);
  // Sent or cleared, the box is empty again and its draft goes.
  const { draft, take } = useFormDraft(key, null, form, text !== '');
  const [restored, setRestored] = useState<string | null>(null);

  useEffect(() => {
    if (!draft.candidate) return;
    // Taken either way: a box the person has typed into since keeps what it holds, which the
    // next save writes over the old text.
    const kept = take()?.text;
    if (typeof kept !== 'string' || kept === '' || text !== '') return;
    setText(kept);
    // Restoring the text is the point of this effect once the draft has been read.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setRestored(kept);
  }, [draft.candidate, take, setText, text]);

  return { restored: restored !== null && restored === text };
}
