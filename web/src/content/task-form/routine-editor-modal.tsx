// The dialog that creates or edits a routine with the shared task and routine editor form.
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { EntityPanel, usePanelPresentation } from '../../kit/panel-host';
import type { RoutineEntity, RoutineFrequency } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import {
  TaskEditorForm,
  type TaskEditorInitialValues,
  type TaskEditorResult,
} from './task-editor-form';
import { routineFormValues, routineFromForm, type RoutineInput } from './task-form-values';

export interface RoutineEditorModalProps {
  /** The routine to edit; none creates one. */
  routine?: RoutineEntity | null;
  initialListId?: string | null;
  initialFrequency?: RoutineFrequency | null;
  workspace: Pick<ReadyWorkspace, 'lists' | 'tags' | 'tasks' | 'timezone'>;
  controller?: WorkspaceController;
  /** Values laid over the routine's, such as an assistant's proposal. */
  proposed?: TaskEditorInitialValues;
  additionalProperties?: ReactNode;
  layout?: 'form' | 'canvas';
  /** Shown in place rather than as a dialog; `onClose` then collapses it. */
  inline?: boolean;
  onBusyChange?(busy: boolean): void;
  hideReminderPreset?: boolean;
  onClose(): void;
}

/** The members of a save that differ from the stored routine. */
function routinePatch(routine: RoutineEntity, input: RoutineInput): Partial<RoutineInput> {
  const patch: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(input)) {
    if (JSON.stringify(value) !== JSON.stringify(routine[key as keyof RoutineEntity])) {
      patch[key] = value;
    }
  }
  return patch as Partial<RoutineInput>;
}

export function RoutineEditorModal({
  routine = null,
  initialListId = null,
  initialFrequency = null,
  workspace,
  controller,
  proposed,
  additionalProperties,
  layout,
  inline = false,
  onBusyChange,
  hideReminderPreset = false,
  onClose,
}: RoutineEditorModalProps) {
  const { t } = useLanguage();
  const docked = usePanelPresentation() === 'dock';
  const [saving, setSaving] = useState(false);
  const [uploading, setUploading] = useState(false);
  const savingRef = useRef(false);
  const editing = routine !== null;
  const canvas = layout === 'canvas' || docked;
  const zone = workspace.timezone ?? undefined;

  const initialValues = useMemo<TaskEditorInitialValues>(() => {
    const base = routineFormValues(routine, { timezone: zone });
    if (!routine) {
      base.listId = initialListId;
      base.frequency = initialFrequency ?? 'daily';
    }
    return { ...base, ...proposed };
    // Fixed for one opening: later changes are the user's.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const setBusy = (busy: boolean) => {
    savingRef.current = busy;
    setSaving(busy);
    onBusyChange?.(busy);
  };

  const submit = async (result: TaskEditorResult) => {
    if (savingRef.current || result.entity !== 'routine') return;
    setBusy(true);
    try {
      const input = routineFromForm(result.values, routine ?? undefined);
      if (routine) {
        const patch = routinePatch(routine, input);
        if (Object.keys(patch).length > 0) {
          if (!controller?.patchRoutine) throw new Error('Controller not available');
          await controller.patchRoutine(routine.id, patch);
        }
      } else {
        if (!controller?.createRoutine) throw new Error('Controller not available');
        await controller.createRoutine(input);
      }
    } finally {
      setBusy(false);
    }
    onClose();
  };

  const heading = editing
    ? t('routines.editRoutine', 'Edit routine')
    : t('routines.createRoutine', 'Create routine');
  const form = (
    <TaskEditorForm
      entity="routine"
      entityValue="routine"
      presentation={canvas ? 'canvas' : 'form'}
      mode={editing ? 'edit' : 'create'}
      heading={heading}
      submitLabel={
        canvas
          ? t('common.save', 'Save')
          : editing
            ? t('common.saveChanges', 'Save changes')
            : t('routines.createRoutine', 'Create routine')
      }
      initialValues={initialValues}
      lists={workspace.lists}
      tags={workspace.tags}
      tasks={workspace.tasks}
      timezone={zone}
      additionalProperties={additionalProperties}
      hideReminderPreset={hideReminderPreset}
      busy={saving}
      onCancel={onClose}
      onCollapse={inline ? onClose : undefined}
      onUploadChange={setUploading}
      onSubmit={submit}
    />
  );
  if (inline) return form;
  return (
    <EntityPanel
      isOpen
      className="task-dialog task-editor-dialog routine-editor-dialog"
      aria-label={heading}
      busy={saving || uploading}
      panelSize="wide"
      onRequestClose={() => {
        if (savingRef.current || uploading) return false;
        onClose();
      }}
      onOpenRejected={onClose}
    >
      {form}
    </EntityPanel>
  );
}
