// The task editor's values: both value sets, the entity they are edited as, and what has changed.
import { useMemo, useState } from 'react';
import { withHeldText } from '../../kit/held-text';
import { useEntityManager } from '../../kit/entity-manager-context';
import { dropDeletedReferences, type KnownReferences } from '../../kit/references';
import {
  routineFormValues,
  taskFormValues,
  type RoutineFormValues,
  type TaskFormValues,
} from './task-form-values';
import type {
  EditorEntity,
  HeldDateField,
  HeldDateTexts,
  PickerList,
  PickerTag,
  TaskEditorDraftState,
  TaskEditorInitialValues,
  TaskEditorValues,
} from './task-editor-types';

/** Only the members that `base` has, so one partial can seed both value sets. */
function overlay<T extends object>(base: T, partial: object | undefined): T {
  if (!partial) return base;
  const next = { ...base } as Record<string, unknown>;
  for (const [key, value] of Object.entries(partial)) {
    if (key in base && value !== undefined) next[key] = value;
  }
  return next as T;
}

export interface TaskEditorValuesOptions {
  entity: EditorEntity;
  /** The entity chosen by the caller, which then owns the choice. */
  entityValue?: EditorEntity;
  onEntityChange?: (entity: EditorEntity) => void;
  initialValues?: TaskEditorInitialValues;
  lists: readonly PickerList[];
  tags: readonly PickerTag[];
  timezone?: string | null;
  busy: boolean;
  onUploadChange?: (uploading: boolean) => void;
}

export function useTaskEditorValues({
  entity: initialEntity,
  entityValue,
  onEntityChange,
  initialValues,
  lists: listsInput,
  tags: tagsInput,
  timezone,
  busy,
  onUploadChange,
}: TaskEditorValuesOptions): TaskEditorValues {
  const manager = useEntityManager();

  // The workspace's lists and tags are the freshest; the caller's tags fill in any it lacks.
  const lists: readonly PickerList[] = manager?.workspace.lists ?? listsInput;
  const tags: readonly PickerTag[] = useMemo(() => {
    if (!manager) return tagsInput;
    const known = new Set(manager.workspace.tags.map((tag) => tag.id));
    return [...manager.workspace.tags, ...tagsInput.filter((tag) => !known.has(tag.id))];
  }, [manager, tagsInput]);
  const known: KnownReferences = useMemo(() => ({ lists, tags, noteGroups: [] }), [lists, tags]);

  const [taskValues, setTaskValues] = useState<TaskFormValues>(() =>
    dropDeletedReferences(overlay(taskFormValues(null, timezone), initialValues), known),
  );
  const [routineValues, setRoutineValues] = useState<RoutineFormValues>(() =>
    dropDeletedReferences(overlay(routineFormValues(null, { timezone }), initialValues), known),
  );
  const [ownEntity, setOwnEntity] = useState<EditorEntity>(initialEntity);
  const entity = entityValue ?? ownEntity;
  const [uploading, setUploading] = useState(false);
  // A date typed without separators, or a time without AM or PM, is no value yet, but is what the
  // person typed.
  const [heldDates, setHeldDates] = useState<HeldDateTexts>({});
  const [clean] = useState(() =>
    JSON.stringify({ entity, task: taskValues, routine: routineValues, heldDates }),
  );

  const disabled = busy || uploading;
  const dirty =
    JSON.stringify({ entity, task: taskValues, routine: routineValues, heldDates }) !== clean;

  // A list or tag deleted while the form is open leaves both value sets at once.
  const [seenKnown, setSeenKnown] = useState(known);
  if (seenKnown !== known) {
    setSeenKnown(known);
    setTaskValues((values) => dropDeletedReferences(values, known));
    setRoutineValues((values) => dropDeletedReferences(values, known));
  }

  // Later changes of single initial fields are merged into what the user is editing.
  const [seenInitial, setSeenInitial] = useState(initialValues);
  if (seenInitial !== initialValues) {
    setSeenInitial(initialValues);
    const changed: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(initialValues ?? {})) {
      const before = (seenInitial as Record<string, unknown> | undefined)?.[key];
      if (JSON.stringify(value) !== JSON.stringify(before)) changed[key] = value;
    }
    if (Object.keys(changed).length > 0) {
      if (entity === 'task') setTaskValues((values) => overlay(values, changed));
      else setRoutineValues((values) => overlay(values, changed));
    }
  }

  // A draft's values, as any values, refer only to what still exists.
  const replace = (state: TaskEditorDraftState) => {
    setTaskValues(dropDeletedReferences({ ...taskValues, ...state.task }, known));
    setRoutineValues(dropDeletedReferences({ ...routineValues, ...state.routine }, known));
    if (entityValue === undefined && (state.entity === 'task' || state.entity === 'routine')) {
      setOwnEntity(state.entity);
    }
    setHeldDates(state.heldDates ?? {});
  };

  const setHeldDate = (field: HeldDateField, text: string) =>
    setHeldDates((held) => withHeldText(held, field, text));

  const changeEntity = (next: EditorEntity) => {
    if (entityValue === undefined) setOwnEntity(next);
    onEntityChange?.(next);
  };

  const uploadChange = (next: boolean) => {
    setUploading(next);
    onUploadChange?.(next);
  };

  const setTask = (patch: Partial<TaskFormValues>) =>
    setTaskValues((values) => ({ ...values, ...patch }));
  const setRoutine = (patch: Partial<RoutineFormValues>) =>
    setRoutineValues((values) => ({ ...values, ...patch }));
  const values = entity === 'task' ? taskValues : routineValues;
  const setShared = (patch: Partial<TaskFormValues & RoutineFormValues>) =>
    entity === 'task' ? setTask(patch) : setRoutine(patch);

  return {
    entity,
    taskValues,
    routineValues,
    values,
    setTask,
    setRoutine,
    setShared,
    heldDates,
    setHeldDate,
    changeEntity,
    lists,
    tags,
    known,
    dirty,
    replace,
    disabled,
    uploadChange,
  };
}
