// The unsent text of an assistant composer, kept on this PC as a recovery draft while it is
// typed: a box that is empty when it opens again gets the text back, as a browser refills a field,
// and says so until the text changes. A box that holds text keeps it, and the kept text waits
// beside it until the box is empty again (sent or cleared): no unsent text goes unseen.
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
  const { draft, restore } = useFormDraft(key, null, form, text !== '');
  const [restored, setRestored] = useState<string | null>(null);

  useEffect(() => {
    // The draft stays offered while the box holds text; its saves keep the draft beside it.
    if (!draft.candidate || text !== '') return;
    // An empty box holds nothing a Restore would have to offer back.
    const kept = restore()?.form.text;
    if (typeof kept !== 'string' || kept === '') return;
    setText(kept);
    // Restoring the text is the point of this effect once the draft has been read.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setRestored(kept);
  }, [draft.candidate, restore, setText, text]);

  return { restored: restored !== null && restored === text };
}
