// The task editor's types: what it edits and submits, its props, and what its parts share.
import type { FormEvent, ReactNode, RefObject } from 'react';
import type { ListEntity, TagEntity, TaskEntity } from '../../model';
import type { KnownReferences } from '../../kit/references';
import type { RoutineFormValues, RoutineResultValues, TaskFormValues } from './task-form-values';
import type { TaskEditorDraft } from './use-task-editor-draft';

export type EditorEntity = 'task' | 'routine';

export type TaskEditorResult =
  { entity: 'task'; values: TaskFormValues } | { entity: 'routine'; values: RoutineResultValues };

export type TaskEditorInitialValues = Partial<TaskFormValues> & Partial<RoutineFormValues>;

export type PickerList = Pick<ListEntity, 'id' | 'name' | 'deletedAt' | 'archivedAt'>;
export type PickerTag = Pick<TagEntity, 'id' | 'name' | 'deletedAt'>;

export interface TaskEditorFormProps {
  entity: EditorEntity;
  presentation?: 'form' | 'canvas';
  mode?: 'create' | 'edit';
  initialValues?: TaskEditorInitialValues;
  lists?: readonly PickerList[];
  tags?: readonly PickerTag[];
  tasks?: readonly Pick<TaskEntity, 'listId' | 'deletedAt'>[];
  timezone?: string | null;
  showEntitySelector?: boolean;
  entityValue?: EditorEntity;
  onEntityChange?: (entity: EditorEntity) => void;
  onSubmit: (result: TaskEditorResult) => Promise<unknown> | unknown;
  onCancel?: () => void;
  onCollapse?: () => void;
  onUploadChange?: (uploading: boolean) => void;
  busy?: boolean;
  error?: string;
  warning?: string;
  submitLabel?: string;
  heading?: string;
  className?: string;
  /**
   * Shown under the fields (form) or at the end of the properties (canvas). The tasks screen
   * puts an existing task's reminders section here.
   */
  children?: ReactNode;
  additionalProperties?: ReactNode;
  hideReminderPreset?: boolean;
  lockList?: boolean;
  onCreateTag?: (name: string) => Promise<unknown>;
  autoScroll?: boolean;
  requireDueDate?: boolean;
  priorityInOptions?: boolean;
  collapseOptionalProperties?: boolean;
  /** Keeps the unsaved values as a recovery draft under this key, offered when it opens again. */
  draftKey?: string;
  /** The revision of the saved item the values start from: a draft of another is stale. */
  draftBaseRevision?: number | null;
}

/** The props the layouts and fields read, with their defaults filled in. */
export type TaskEditorSettings = Required<
  Pick<
    TaskEditorFormProps,
    | 'mode'
    | 'tasks'
    | 'showEntitySelector'
    | 'busy'
    | 'hideReminderPreset'
    | 'lockList'
    | 'requireDueDate'
    | 'priorityInOptions'
    | 'collapseOptionalProperties'
  >
> &
  Pick<
    TaskEditorFormProps,
    | 'onCancel'
    | 'error'
    | 'warning'
    | 'submitLabel'
    | 'heading'
    | 'className'
    | 'children'
    | 'additionalProperties'
    | 'onCreateTag'
  >;

/** The task's and the routine's date and time fields, whose text may read as no date or time yet
 * (a time without AM or PM on a 12-hour account, say). */
export type HeldDateField =
  'dueDate' | 'dueTime' | 'scheduledDate' | 'scheduledTime' | 'activeFrom' | 'activeUntil' | 'time';

/** What those fields hold that reads as no date or time, by field; a field whose value says it
 * all is left out. */
export type HeldDateTexts = Partial<Record<HeldDateField, string>>;

/** What the editor's recovery draft keeps: the entity, both value sets, and the date and time
 * fields' texts. */
export interface TaskEditorDraftState {
  entity: EditorEntity;
  task: TaskFormValues;
  routine: RoutineFormValues;
  /** Absent in a draft written before the texts were kept. */
  heldDates?: HeldDateTexts;
}

/** Both value sets being edited, the entity they are edited as, and their setters. */
export interface TaskEditorValues {
  entity: EditorEntity;
  taskValues: TaskFormValues;
  routineValues: RoutineFormValues;
  /** The value set of the entity being edited. */
  values: TaskFormValues | RoutineFormValues;
  setTask: (patch: Partial<TaskFormValues>) => void;
  setRoutine: (patch: Partial<RoutineFormValues>) => void;
  /** Sets members both value sets have, on the set being edited. */
  setShared: (patch: Partial<TaskFormValues & RoutineFormValues>) => void;
  /** Text of the date and time fields that is no date or time yet, kept with the draft. */
  heldDates: HeldDateTexts;
  setHeldDate: (field: HeldDateField, text: string) => void;
  changeEntity: (entity: EditorEntity) => void;
  lists: readonly PickerList[];
  tags: readonly PickerTag[];
  known: KnownReferences;
  dirty: boolean;
  /** Puts a recovery draft's values in place of both value sets. */
  replace: (state: TaskEditorDraftState) => void;
  /** Busy, or an image of the description still uploading: the fields take no input. */
  disabled: boolean;
  uploadChange: (uploading: boolean) => void;
}

/** The editor's saving: its error, whether a save runs, and the ways to save or leave. */
export interface TaskEditorSubmit {
  formError: string;
  setFormError: (message: string) => void;
  saving: boolean;
  /** A stored draft waits to be restored or discarded (or is still being looked for): no save. */
  draftPending: boolean;
  /** The unsaved-changes question, shown by the canvas. */
  guardDialog: ReactNode;
  close: () => void;
  submit: (event: FormEvent) => void;
}

/** What every field of the editor reads. */
export interface TaskEditorFieldProps {
  editor: TaskEditorValues;
  canvas: boolean;
  /** The start of the ids of the form's inputs, unique to the form. */
  idPrefix: string;
}

/** What the form and canvas layouts lay out. */
export interface TaskEditorLayoutProps {
  settings: TaskEditorSettings;
  editor: TaskEditorValues;
  saving: TaskEditorSubmit;
  draft: TaskEditorDraft;
  formRef: RefObject<HTMLFormElement | null>;
  idPrefix: string;
}
