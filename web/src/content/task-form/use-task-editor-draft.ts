// The task editor's recovery draft: the entity, both value sets and where typing stopped, kept on
// this PC while the user types, offered back (restore or discard) when the same editor opens again.
import { useMemo, type RefObject } from 'react';
import { useFormDraftOffer } from '../drafts/use-form-draft-offer';
import type { TaskEditorDraftState, TaskEditorValues } from './task-editor-types';

const typedText = ({ entity, task, routine }: TaskEditorDraftState) => {
  const shown = entity === 'routine' ? routine : task;
  return [shown?.title, shown?.description].filter(Boolean).join('\n\n');
};

export function useTaskEditorDraft(
  editor: TaskEditorValues,
  draftKey: string | undefined,
  baseRevision: number | null,
  formRef: RefObject<HTMLFormElement | null>,
) {
  const { entity, taskValues, routineValues, heldDates, dirty, replace } = editor;
  const form = useMemo<TaskEditorDraftState>(
    () => ({ entity, task: taskValues, routine: routineValues, heldDates }),
    [entity, taskValues, routineValues, heldDates],
  );
  return useFormDraftOffer({
    key: draftKey ?? null,
    baseRevision,
    form,
    dirty,
    formRef,
    replace,
    text: typedText,
  });
}

export type TaskEditorDraft = ReturnType<typeof useTaskEditorDraft>;
