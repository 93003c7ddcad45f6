// The task editor's saving: the checks and their texts, the submit, and the unsaved-changes guard.
import { useLayoutEffect, useRef, useState, type FormEvent, type RefObject } from 'react';
import { useLanguage, type Translate } from '../../i18n/language';
import { useEditorLeaveGuard } from '../../kit/editor-leave-guard';
import { checkFormFields } from '../../kit/field-problem';
import { usePanelCloseGuard } from '../../kit/panel-host';
import { useSaveShortcut } from '../../kit/save-shortcut';
import { UserMessageError, userMessage } from '../../kit/user-message';
import {
  checkRoutineValues,
  checkTaskValues,
  routineResultValues,
  taskResultValues,
  type FormCheckFailure,
} from './task-form-values';
import type { TaskEditorResult, TaskEditorSubmit, TaskEditorValues } from './task-editor-types';
import type { TaskEditorDraft } from './use-task-editor-draft';

function failureText(t: Translate, failure: FormCheckFailure): string {
  switch (failure) {
    case 'titleRequired':
      return t('validation.titleRequired', 'Title is required.');
    case 'dueDateRequired':
      return t('validation.dueDateRequired', 'Due date is required.');
    case 'reminderDueDateTime':
      return t(
        'validation.reminderDueDateTime',
        'Choose both a due date and time before adding a reminder.',
      );
    case 'endDateAfterStart':
      return t('validation.endDateAfterStart', 'End date must be on or after start date.');
    case 'routineTimeRequired':
      return t('validation.routineTimeRequired', 'Choose a routine time before adding a reminder.');
  }
}

export interface TaskEditorSubmitOptions {
  editor: TaskEditorValues;
  draft: TaskEditorDraft;
  formRef: RefObject<HTMLFormElement | null>;
  /** The title input's id: what it holds is saved even if its change has not arrived yet. */
  titleId: string;
  canvas: boolean;
  requireDueDate: boolean;
  hideReminderPreset: boolean;
  timezone?: string | null;
  onSubmit: (result: TaskEditorResult) => Promise<unknown> | unknown;
  onCancel?: () => void;
  onCollapse?: () => void;
}

export function useTaskEditorSubmit({
  editor,
  draft,
  formRef,
  titleId,
  canvas,
  requireDueDate,
  hideReminderPreset,
  timezone,
  onSubmit,
  onCancel,
  onCollapse,
}: TaskEditorSubmitOptions): TaskEditorSubmit {
  const { t } = useLanguage();
  const { entity, taskValues, routineValues, known, dirty, disabled } = editor;
  const [formError, setFormError] = useState('');
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const save = async (): Promise<boolean> => {
    if (disabled || savingRef.current || draft.pending) return false;
    const form = formRef.current;
    if (!checkFormFields(form)) {
      // The form's own words, never the web view's bubble; the first field with a problem has
      // the focus.
      setFormError(t('editorLeave.checkFields', 'Check the required fields before saving.'));
      return false;
    }
    savingRef.current = true;
    setSaving(true);
    setFormError('');
    // The title as the field holds it: a keystroke the field took but whose change has not
    // reached these values yet still belongs to what is saved.
    const typedTitle = form?.querySelector<HTMLInputElement>(`[id="${titleId}"]`)?.value;
    const title = typedTitle ?? (entity === 'task' ? taskValues : routineValues).title;
    const task = { ...taskValues, title: entity === 'task' ? title : taskValues.title };
    const routine = { ...routineValues, title: entity === 'routine' ? title : routineValues.title };
    try {
      const failure =
        entity === 'task'
          ? checkTaskValues(task, { requireDueDate, hideReminderPreset })
          : checkRoutineValues(routine, { hideReminderPreset });
      if (failure) throw new UserMessageError(failureText(t, failure));
      const result: TaskEditorResult =
        entity === 'task'
          ? { entity: 'task', values: taskResultValues(task, known, timezone) }
          : { entity: 'routine', values: routineResultValues(routine, known) };
      await onSubmit(result);
      // Saved: the draft goes, and a form the caller keeps open starts a new one when changed.
      void draft.draft.discard().catch(() => undefined);
      return true;
    } catch (failure) {
      setFormError(userMessage(failure, t('validation.saveFailed', 'Could not save. Retry.')));
      return false;
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const guard = useEditorLeaveGuard({
    dirty,
    busy: disabled || saving,
    save,
    discard: async () => {
      onCancel?.();
      return true;
    },
  });

  const latestClose = useRef({ canvas, guard, onCancel });
  useLayoutEffect(() => {
    latestClose.current = { canvas, guard, onCancel };
  });
  usePanelCloseGuard(formRef, () => {
    const current = latestClose.current;
    if (current.canvas) return current.guard.requestClose();
    current.onCancel?.();
    return true;
  });

  const close = () => {
    if (onCollapse) {
      if (!disabled && !saving) onCollapse();
    } else if (canvas) void guard.requestClose();
    else onCancel?.();
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save();
  };

  useSaveShortcut(
    formRef,
    () => {
      if (!disabled && !saving) void save();
    },
    canvas,
  );

  return {
    formError,
    setFormError,
    saving,
    draftPending: draft.pending,
    guardDialog: guard.dialog,
    close,
    submit,
  };
}
