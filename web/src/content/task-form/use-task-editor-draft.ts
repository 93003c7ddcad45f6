// The task editor's recovery draft: the entity, both value sets and where typing stopped, kept on
// this PC while the user types, offered back (restore or discard) when the same editor opens again,
// with its title and the field typing was in.
import { useCallback, useMemo, type RefObject } from 'react';
import { useLanguage } from '../../i18n/language';
import { formatDateText, useDateFormat } from '../../kit/date-field';
import { formatTimeText, useTimeFormat } from '../../kit/time-field';
import { formGist, type FormGist, type GistFields, type GistFormats } from '../drafts/form-gist';
import { useFormDraftOffer } from '../drafts/use-form-draft-offer';
import type { HeldDateField, TaskEditorDraftState, TaskEditorValues } from './task-editor-types';

const typedText = ({ entity, task, routine }: TaskEditorDraftState) => {
  const shown = entity === 'routine' ? routine : task;
  return [shown?.title, shown?.description].filter(Boolean).join('\n\n');
};

/** The draft's title, and the field typing was in (the description, unless another). */
export function taskDraftGist(
  { entity, task, routine, heldDates = {} }: TaskEditorDraftState,
  field: string | null,
  { t, dateFormat, timeFormat }: GistFormats,
): FormGist {
  const shown = entity === 'routine' ? routine : task;
  // As the field shows it: the text typed that is no date or time yet, else the value.
  const date = (name: HeldDateField, value: string | null | undefined) =>
    heldDates[name] ?? formatDateText(value ?? '', dateFormat);
  const time = (name: HeldDateField, value: string | null | undefined) =>
    heldDates[name] ?? formatTimeText(value ?? '', timeFormat);
  const workOn = t('tasks.workOn', 'Work on');
  const fields: GistFields =
    entity === 'routine'
      ? {
          'start-date': () => [
            t('routines.startDate', 'Start date'),
            date('activeFrom', routine?.activeFrom),
          ],
          'end-date': () => [
            t('routines.endDateShort', 'End date'),
            date('activeUntil', routine?.activeUntil),
          ],
          'routine-time': () => [t('routines.timeShort', 'Time'), time('time', routine?.time)],
          'repeat-every': () => [
            t('routines.repeatEvery', 'Repeat every'),
            String(routine?.customInterval ?? ''),
          ],
        }
      : {
          'due-date': () => [t('ai.dueDate', 'Due Date'), date('dueDate', task?.dueDate)],
          'due-time': () => [
            t('ai.dueTime', 'Due Time (Optional)'),
            time('dueTime', task?.dueTime),
          ],
          'work-date': () => [
            `${workOn} ${t('tasks.date', 'Date')}`,
            date('scheduledDate', task?.scheduledDate),
          ],
          'work-time': () => [
            `${workOn} ${t('tasks.timeOptional', 'Time (optional)')}`,
            time('scheduledTime', task?.scheduledTime),
          ],
        };
  return formGist(shown?.title ?? '', fields, field, [
    t('tasks.description', 'Description'),
    shown?.description ?? '',
  ]);
}

export function useTaskEditorDraft(
  editor: TaskEditorValues,
  draftKey: string | undefined,
  baseRevision: number | null,
  formRef: RefObject<HTMLFormElement | null>,
) {
  const { entity, taskValues, routineValues, heldDates, dirty, replace } = editor;
  const { t } = useLanguage();
  const dateFormat = useDateFormat();
  const timeFormat = useTimeFormat();
  const form = useMemo<TaskEditorDraftState>(
    () => ({ entity, task: taskValues, routine: routineValues, heldDates }),
    [entity, taskValues, routineValues, heldDates],
  );
  const gist = useCallback(
    (state: TaskEditorDraftState, field: string | null) =>
      taskDraftGist(state, field, { t, dateFormat, timeFormat }),
    [t, dateFormat, timeFormat],
  );
  return useFormDraftOffer({
    key: draftKey ?? null,
    baseRevision,
    form,
    dirty,
    formRef,
    replace,
    text: typedText,
    gist,
  });
}

export type TaskEditorDraft = ReturnType<typeof useTaskEditorDraft>;
