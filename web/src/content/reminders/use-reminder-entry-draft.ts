// The reminder editor's recovery draft: its values and where typing stopped, kept on this PC while
// the user types, offered back (restore or discard) when the same editor opens again, with its
// title and the field typing was in.
import { useCallback, type RefObject } from 'react';
import { useLanguage } from '../../i18n/language';
import { formatDateText, useDateFormat } from '../../kit/date-field';
import { formatTimeText, useTimeFormat } from '../../kit/time-field';
import { formGist, type FormGist, type GistFields, type GistFormats } from '../drafts/form-gist';
import { useFormDraftOffer } from '../drafts/use-form-draft-offer';
import type { ReminderEntryDraftState, ReminderEntryForm } from './use-reminder-entry-form';

const typedText = ({ form }: ReminderEntryDraftState) =>
  [form?.title, form?.description].filter(Boolean).join('\n\n');

/** The draft's title, and the field typing was in (the description, unless another). */
export function reminderDraftGist(
  { form, customCount, held = {} }: ReminderEntryDraftState,
  field: string | null,
  { t, dateFormat, timeFormat }: GistFormats,
): FormGist {
  // As the field shows it: the text typed that is no date or time yet, else the value.
  const fields: GistFields = {
    'original-date': () => [
      t('reminderEntries.anchorDate', 'Original date'),
      held.anchorDate ?? formatDateText(form?.anchorDate ?? '', dateFormat),
    ],
    'repeat-interval': () => [
      t('reminderEntries.repeatInterval', 'Repeat interval'),
      String(customCount ?? ''),
    ],
    'days-before': () => [
      t('reminderEntries.daysBeforeDue', 'Days before due'),
      String(form?.daysBefore ?? ''),
    ],
    'notify-time': () => [
      t('reminderEntries.notifyAt', 'Notify at'),
      held.time ?? formatTimeText(form?.time ?? '', timeFormat),
    ],
  };
  return formGist(form?.title ?? '', fields, field, [
    t('tasks.description', 'Description'),
    form?.description ?? '',
  ]);
}

export function useReminderEntryDraft(
  editor: ReminderEntryForm,
  draftKey: string | undefined,
  baseRevision: number | null,
  formRef: RefObject<HTMLFormElement | null>,
) {
  const { t } = useLanguage();
  const dateFormat = useDateFormat();
  const timeFormat = useTimeFormat();
  const gist = useCallback(
    (state: ReminderEntryDraftState, field: string | null) =>
      reminderDraftGist(state, field, { t, dateFormat, timeFormat }),
    [t, dateFormat, timeFormat],
  );
  return useFormDraftOffer({
    key: draftKey ?? null,
    baseRevision,
    form: editor.state,
    dirty: editor.dirty,
    formRef,
    replace: editor.replace,
    text: typedText,
    gist,
  });
}

export type ReminderEntryDraft = ReturnType<typeof useReminderEntryDraft>;
