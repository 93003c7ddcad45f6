// The reminder editor's recovery draft: its values and where typing stopped, kept on this PC while
// the user types, offered back (restore or discard) when the same editor opens again.
import type { RefObject } from 'react';
import { useFormDraftOffer } from '../drafts/use-form-draft-offer';
import type { ReminderEntryDraftState, ReminderEntryForm } from './use-reminder-entry-form';

const typedText = ({ form }: ReminderEntryDraftState) =>
  [form?.title, form?.description].filter(Boolean).join('\n\n');

export function useReminderEntryDraft(
  editor: ReminderEntryForm,
  draftKey: string | undefined,
  baseRevision: number | null,
  formRef: RefObject<HTMLFormElement | null>,
) {
  return useFormDraftOffer({
    key: draftKey ?? null,
    baseRevision,
    form: editor.state,
    dirty: editor.dirty,
    formRef,
    replace: editor.replace,
    text: typedText,
  });
}

export type ReminderEntryDraft = ReturnType<typeof useReminderEntryDraft>;
