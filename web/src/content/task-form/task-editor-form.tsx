// The one form that creates and edits a task or a routine, as a dialog's form or a docked canvas,
// with its priority chooser and the description editor that loads on first use.
import { useEffect, useId, useRef } from 'react';
import { TaskEditorCanvas } from './task-editor-canvas';
import { TaskEditorDialogLayout } from './task-editor-dialog-layout';
import type { TaskEditorFormProps, TaskEditorLayoutProps } from './task-editor-types';
import { useTaskEditorDraft } from './use-task-editor-draft';
import { useTaskEditorSubmit } from './use-task-editor-submit';
import { useTaskEditorValues } from './use-task-editor-values';
import './task-editor-form.css';

export { PriorityDot, PriorityField, priorityWord } from './task-priority';
export { TASK_PRIORITIES } from '../../model';
export { DescriptionField, type DescriptionFieldProps } from './task-description-field';
export type {
  EditorEntity,
  TaskEditorFormProps,
  TaskEditorInitialValues,
  TaskEditorResult,
} from './task-editor-types';

const EMPTY: readonly never[] = [];

export function TaskEditorForm({
  entity: initialEntity,
  presentation = 'form',
  mode = 'create',
  initialValues,
  lists = EMPTY,
  tags = EMPTY,
  tasks = EMPTY,
  timezone,
  showEntitySelector = false,
  entityValue,
  onEntityChange,
  onSubmit,
  onCancel,
  onCollapse,
  onUploadChange,
  busy = false,
  error,
  warning,
  submitLabel,
  heading,
  className,
  children,
  additionalProperties,
  hideReminderPreset = false,
  lockList = false,
  onCreateTag,
  autoScroll = false,
  requireDueDate = false,
  priorityInOptions = false,
  collapseOptionalProperties = false,
  draftKey,
  draftBaseRevision = null,
}: TaskEditorFormProps) {
  const canvas = presentation === 'canvas';
  const formRef = useRef<HTMLFormElement>(null);
  const ids = useId();

  const editor = useTaskEditorValues({
    entity: initialEntity,
    entityValue,
    onEntityChange,
    initialValues,
    lists,
    tags,
    timezone,
    busy,
    onUploadChange,
  });

  useEffect(() => {
    if (!autoScroll) return;
    const frame = requestAnimationFrame(() =>
      formRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'center' }),
    );
    return () => cancelAnimationFrame(frame);
    // Only once, after mounting.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const draft = useTaskEditorDraft(editor, draftKey, draftBaseRevision, formRef);
  // Leaving without saving takes the draft along, as a note editor does.
  const leave = onCancel
    ? () => {
        void draft.leave().catch(() => undefined);
        onCancel();
      }
    : undefined;

  const saving = useTaskEditorSubmit({
    editor,
    draft,
    formRef,
    titleId: `${ids}-title`,
    canvas,
    requireDueDate,
    hideReminderPreset,
    timezone,
    onSubmit,
    onCancel: leave,
    onCollapse,
  });

  const layout: TaskEditorLayoutProps = {
    settings: {
      mode,
      tasks,
      showEntitySelector,
      busy,
      hideReminderPreset,
      lockList,
      requireDueDate,
      priorityInOptions,
      collapseOptionalProperties,
      onCancel: leave,
      error,
      warning,
      submitLabel,
      heading,
      className,
      children,
      additionalProperties,
      onCreateTag,
    },
    editor,
    saving,
    draft,
    formRef,
    idPrefix: ids,
  };
  return canvas ? <TaskEditorCanvas {...layout} /> : <TaskEditorDialogLayout {...layout} />;
}
