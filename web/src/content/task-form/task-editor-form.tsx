// The one form that creates and edits a task or a routine, as a dialog's form or a docked canvas,
// with its priority chooser and the description editor that loads on first use.
import {
  Bell,
  CalendarClock,
  CalendarDays,
  CheckSquare,
  ChevronDown,
  Folder,
  Repeat,
  X,
} from 'lucide-react';
import {
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useLanguage } from '../../i18n/language';
import { EditorActionButton, EditorFooter } from '../../kit/editor-footer';
import { DateField } from '../../kit/date-field';
import { useEditorLeaveGuard } from '../../kit/editor-leave-guard';
import { useEntityManager } from '../../kit/entity-manager-context';
import {
  EditorDatePair,
  EntityPickerField,
  PropertiesSection,
  StarToggle,
} from '../../kit/kit-pieces';
import { DialogHeader } from '../../kit/modal-dialog';
import { usePanelCloseGuard } from '../../kit/panel-host';
import { SearchableSelect } from '../../kit/searchable-select';
import { UserMessageError, userMessage } from '../../kit/user-message';
import { countTasksByList, type ListEntity, type TagEntity, type TaskEntity } from '../../model';
import { dropDeletedReferences, type KnownReferences } from '../../kit/references';
import { TagPicker } from '../../kit/tag-picker';
import {
  checkRoutineValues,
  checkTaskValues,
  routineFormValues,
  routineResultValues,
  taskFormValues,
  taskResultValues,
  type FormCheckFailure,
  type ReminderPreset,
  type RoutineFormValues,
  type RoutineResultValues,
  type TaskFormValues,
} from './task-form-values';
import { RoutineSchedule } from './routine-schedule';
import { DescriptionField } from './task-description-field';
import { PriorityField } from './task-priority';
import './task-editor-form.css';

export { PriorityDot, PriorityField, priorityWord } from './task-priority';
export { TASK_PRIORITIES } from '../../model';
export { DescriptionField, type DescriptionFieldProps } from './task-description-field';

export type EditorEntity = 'task' | 'routine';

export type TaskEditorResult =
  { entity: 'task'; values: TaskFormValues } | { entity: 'routine'; values: RoutineResultValues };

export type TaskEditorInitialValues = Partial<TaskFormValues> & Partial<RoutineFormValues>;

type PickerList = Pick<ListEntity, 'id' | 'name' | 'deletedAt' | 'archivedAt'>;
type PickerTag = Pick<TagEntity, 'id' | 'name' | 'deletedAt'>;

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
}

const EMPTY: readonly never[] = [];
// Deliberately in neither dictionary: the English fallback shows in both languages.
const UNTITLED_TASK_KEY = 'tasks.untitledTask';

/** Only the members that `base` has, so one partial can seed both value sets. */
function overlay<T extends object>(base: T, partial: object | undefined): T {
  if (!partial) return base;
  const next = { ...base } as Record<string, unknown>;
  for (const [key, value] of Object.entries(partial)) {
    if (key in base && value !== undefined) next[key] = value;
  }
  return next as T;
}

export function TaskEditorForm({
  entity: initialEntity,
  presentation = 'form',
  mode = 'create',
  initialValues,
  lists: listsInput = EMPTY,
  tags: tagsInput = EMPTY,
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
}: TaskEditorFormProps) {
  const { t } = useLanguage();
  const manager = useEntityManager();
  const canvas = presentation === 'canvas';
  const formRef = useRef<HTMLFormElement>(null);
  const ids = useId();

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
  const [formError, setFormError] = useState('');
  const [descriptionError, setDescriptionError] = useState('');
  const [uploading, setUploading] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [clean] = useState(() =>
    JSON.stringify({ entity, task: taskValues, routine: routineValues }),
  );

  const disabled = busy || uploading;
  const dirty = JSON.stringify({ entity, task: taskValues, routine: routineValues }) !== clean;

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

  useEffect(() => {
    if (!autoScroll) return;
    const frame = requestAnimationFrame(() =>
      formRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'center' }),
    );
    return () => cancelAnimationFrame(frame);
    // Only once, after mounting.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const failureText = (failure: FormCheckFailure) => {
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
        return t(
          'validation.routineTimeRequired',
          'Choose a routine time before adding a reminder.',
        );
    }
  };

  const save = async (): Promise<boolean> => {
    if (disabled || savingRef.current) return false;
    const form = formRef.current;
    if (form && !form.checkValidity()) {
      // The form's own words, never the web view's bubble: the first invalid field takes the focus.
      setFormError(t('editorLeave.checkFields', 'Check the required fields before saving.'));
      const invalid = [...form.elements].find(
        (element): element is HTMLInputElement =>
          element instanceof HTMLInputElement && !element.validity.valid,
      );
      invalid?.focus();
      return false;
    }
    savingRef.current = true;
    setSaving(true);
    setFormError('');
    // The title as the field holds it: a keystroke the field took but whose change has not
    // reached these values yet still belongs to what is saved.
    const typedTitle = form?.querySelector<HTMLInputElement>(`[id="${ids}-title"]`)?.value;
    const title = typedTitle ?? (entity === 'task' ? taskValues : routineValues).title;
    const task = { ...taskValues, title: entity === 'task' ? title : taskValues.title };
    const routine = { ...routineValues, title: entity === 'routine' ? title : routineValues.title };
    try {
      const failure =
        entity === 'task'
          ? checkTaskValues(task, { requireDueDate, hideReminderPreset })
          : checkRoutineValues(routine, { hideReminderPreset });
      if (failure) throw new UserMessageError(failureText(failure));
      const result: TaskEditorResult =
        entity === 'task'
          ? { entity: 'task', values: taskResultValues(task, known, timezone) }
          : { entity: 'routine', values: routineResultValues(routine, known) };
      await onSubmit(result);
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

  const keyDown = (event: KeyboardEvent<HTMLFormElement>) => {
    if (!canvas || !(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 's') return;
    event.preventDefault();
    if (!disabled && !saving) void save();
  };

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

  const headingText =
    heading ??
    (mode === 'edit'
      ? entity === 'routine'
        ? t('routines.editRoutine', 'Edit routine')
        : t('tasks.editTask', 'Edit task')
      : entity === 'routine'
        ? t('routines.createRoutine', 'Create routine')
        : t('tasks.createTask', 'Create task'));
  const entityIcon = entity === 'routine' ? <Repeat size={18} /> : <CheckSquare size={18} />;

  // --- Fields ---

  const titleField = (
    <div className="task-editor-field task-editor-title">
      <label className="task-editor-label" htmlFor={`${ids}-title`}>
        {entity === 'routine'
          ? t('ai.routineTitle', 'Routine Title')
          : t('ai.taskTitle', 'Task Title')}
        <span className="task-editor-required" aria-hidden="true">
          {' *'}
        </span>
      </label>
      <input
        id={`${ids}-title`}
        type="text"
        required
        maxLength={500}
        value={values.title}
        disabled={disabled}
        placeholder={
          canvas
            ? entity === 'routine'
              ? t('routines.untitledRoutine', 'Untitled routine')
              : t(UNTITLED_TASK_KEY, 'Untitled task')
            : undefined
        }
        onChange={(event) => setShared({ title: event.target.value })}
      />
    </div>
  );

  const dueDateLabel = t('ai.dueDate', 'Due Date');
  const dueTimeLabel = t('ai.dueTime', 'Due Time (Optional)');
  const requiredMark = (
    <span className="task-editor-required" aria-hidden="true">
      {' *'}
    </span>
  );
  const deadlineField = canvas ? (
    <EntityPickerField
      label={
        <>
          {dueDateLabel}
          {requireDueDate ? requiredMark : null}
        </>
      }
      icon={<CalendarDays size={14} />}
    >
      <EditorDatePair
        disabled={disabled}
        date={{
          label: dueDateLabel,
          value: taskValues.dueDate,
          required: requireDueDate,
          onChange: (dueDate) => setTask({ dueDate }),
        }}
        time={{
          label: dueTimeLabel,
          value: taskValues.dueTime,
          onChange: (dueTime) => setTask({ dueTime }),
        }}
      />
    </EntityPickerField>
  ) : (
    <div className="task-editor-row">
      <div className="task-editor-field">
        <label className="task-editor-label" htmlFor={`${ids}-due-date`}>
          {dueDateLabel}
          {requireDueDate ? requiredMark : null}
        </label>
        <DateField
          id={`${ids}-due-date`}
          required={requireDueDate}
          value={taskValues.dueDate}
          disabled={disabled}
          onChange={(dueDate) => setTask({ dueDate })}
        />
      </div>
      <div className="task-editor-field">
        <label className="task-editor-label" htmlFor={`${ids}-due-time`}>
          {dueTimeLabel}
        </label>
        <input
          id={`${ids}-due-time`}
          type="time"
          value={taskValues.dueTime}
          disabled={disabled}
          onChange={(event) => setTask({ dueTime: event.target.value })}
        />
      </div>
    </div>
  );

  const workOn = t('tasks.workOn', 'Work on');
  const workOnDateLabel = `${workOn} ${t('tasks.date', 'Date')}`;
  const workOnTimeLabel = `${workOn} ${t('tasks.timeOptional', 'Time (optional)')}`;
  const workOnField = canvas ? (
    <EntityPickerField label={workOn} icon={<CalendarClock size={14} />}>
      <EditorDatePair
        disabled={disabled}
        date={{
          label: workOnDateLabel,
          value: taskValues.scheduledDate,
          onChange: (scheduledDate) => setTask({ scheduledDate }),
        }}
        time={{
          label: workOnTimeLabel,
          value: taskValues.scheduledTime,
          onChange: (scheduledTime) => setTask({ scheduledTime }),
        }}
      />
    </EntityPickerField>
  ) : (
    <div className="task-editor-row">
      <div className="task-editor-field">
        <label className="task-editor-label" htmlFor={`${ids}-work-date`}>
          {workOnDateLabel}
        </label>
        <DateField
          id={`${ids}-work-date`}
          value={taskValues.scheduledDate}
          disabled={disabled}
          onChange={(scheduledDate) => setTask({ scheduledDate })}
        />
      </div>
      <div className="task-editor-field">
        <label className="task-editor-label" htmlFor={`${ids}-work-time`}>
          {workOnTimeLabel}
        </label>
        <input
          id={`${ids}-work-time`}
          type="time"
          value={taskValues.scheduledTime}
          disabled={disabled}
          onChange={(event) => setTask({ scheduledTime: event.target.value })}
        />
      </div>
    </div>
  );

  const listOptions = useMemo(() => {
    const counts = countTasksByList(tasks);
    const collator = new Intl.Collator();
    const offered = lists
      .filter(
        (list) =>
          list.deletedAt === null && (list.archivedAt === null || list.id === values.listId),
      )
      .map((list) => ({ list, count: counts.get(list.id) ?? 0 }))
      .sort((a, b) => b.count - a.count || collator.compare(a.list.name, b.list.name));
    return [
      { value: '', label: t('tasks.myTasks', 'My tasks') },
      ...offered.map(({ list, count }) => ({
        value: list.id,
        label: list.name,
        description: String(count),
      })),
    ];
  }, [lists, tasks, values.listId, t]);

  const listLabel = t('tasks.list', 'List');
  const listSelect = (
    <SearchableSelect
      label={listLabel}
      options={listOptions}
      value={values.listId ?? ''}
      triggerIcon={<Folder size={14} />}
      disabled={disabled || lockList}
      className="task-editor-list"
      manageLabel={t('lists.manage', 'Manage Lists')}
      onManage={manager ? () => manager.manage('list') : undefined}
      onChange={(value) => setShared({ listId: value === '' ? null : value })}
    />
  );
  const listField = canvas ? (
    <EntityPickerField label={listLabel} icon={<Folder size={14} />}>
      {listSelect}
    </EntityPickerField>
  ) : (
    <div className="task-editor-field">{listSelect}</div>
  );

  const priorityField = (
    <PriorityField
      value={values.priority}
      onChange={(priority) => setShared({ priority })}
      disabled={disabled}
      name={`${ids}-priority`}
      legend={t('ai.priorityLevel', 'Priority Level')}
      compact={canvas}
    />
  );

  const tagField = (
    <TagPicker
      tags={tags}
      value={values.tagIds}
      disabled={disabled}
      compact={canvas}
      chips={canvas}
      onError={setFormError}
      onToggle={(id) =>
        setShared({
          tagIds: values.tagIds.includes(id)
            ? values.tagIds.filter((tagId) => tagId !== id)
            : [...values.tagIds, id],
        })
      }
      onCreateTag={onCreateTag}
    />
  );

  const descriptionField = (
    <div className="task-editor-field task-editor-description">
      <DescriptionField
        id={`${ids}-description`}
        value={values.description}
        disabled={busy}
        onChange={(description) => setShared({ description })}
        onUploadChange={uploadChange}
        onError={setDescriptionError}
      />
      {descriptionError ? (
        <p role="alert" className="task-editor-error">
          {descriptionError}
        </p>
      ) : null}
    </div>
  );

  const showPreset = !hideReminderPreset && (entity === 'routine' || mode === 'create');
  const presetOptions: { value: ReminderPreset; label: string }[] = [
    { value: 'none', label: t('tasks.noReminder', 'No reminder') },
    {
      value: 'deadline',
      label:
        entity === 'routine'
          ? t('routines.atScheduledTime', 'At the scheduled time')
          : t('tasks.atDeadline', 'At the deadline'),
    },
    { value: 'fifteen-min', label: t('tasks.fifteenMinutesBefore', '15 minutes before deadline') },
    { value: 'one-hour', label: t('tasks.oneHourBefore', '1 hour before deadline') },
    { value: 'four-hour', label: t('tasks.fourHoursBefore', '4 hours before deadline') },
    { value: 'one-day', label: t('tasks.oneDayBefore', '24 hours (1 day) before deadline') },
  ];
  const reminderLabel = t('tasks.reminder', 'Reminder');
  const presetSelect = (
    <SearchableSelect
      label={reminderLabel}
      options={presetOptions}
      value={values.reminder}
      searchable={false}
      triggerIcon={<Bell size={14} />}
      disabled={disabled}
      className="task-editor-reminder"
      onChange={(value) => setShared({ reminder: value as ReminderPreset })}
    />
  );
  const presetField = showPreset ? (
    canvas ? (
      <EntityPickerField label={reminderLabel} icon={<Bell size={14} />}>
        {presetSelect}
      </EntityPickerField>
    ) : (
      <div className="task-editor-field">{presetSelect}</div>
    )
  ) : null;

  const scheduleField =
    entity === 'routine' ? (
      <RoutineSchedule
        values={routineValues}
        canvas={canvas}
        disabled={disabled}
        idPrefix={ids}
        onChange={setRoutine}
      />
    ) : null;

  const starCheckbox = (
    <label className="task-editor-check">
      <input
        type="checkbox"
        checked={routineValues.starred}
        disabled={disabled}
        onChange={(event) => setRoutine({ starred: event.target.checked })}
      />
      {t('routines.starRoutine', 'Star this routine')}
    </label>
  );

  const entityToggle =
    showEntitySelector && mode === 'create' ? (
      <fieldset
        className="task-editor-entity-toggle"
        aria-label={t('ai.quickEntry', 'Quick Entry')}
      >
        {(['task', 'routine'] as const).map((option) => (
          <button
            key={option}
            type="button"
            className={entity === option ? 'is-active' : undefined}
            aria-pressed={entity === option}
            disabled={disabled || saving}
            onClick={() => changeEntity(option)}
          >
            {option === 'task' ? t('nav.tasks', 'Tasks') : t('nav.routines', 'Routines')}
          </button>
        ))}
      </fieldset>
    ) : null;

  const shownError = error || formError;
  const messages = (
    <>
      {warning && warning !== shownError ? <p className="task-editor-warning">{warning}</p> : null}
      {shownError ? (
        <p role="alert" className="task-editor-error">
          {shownError}
        </p>
      ) : null}
    </>
  );

  const footer = (
    <EditorFooter>
      {onCancel ? (
        <EditorActionButton action="cancel" disabled={saving} onClick={close}>
          {t('common.cancel', 'Cancel')}
        </EditorActionButton>
      ) : null}
      <EditorActionButton action="save" type="submit" disabled={disabled || saving}>
        {busy
          ? t('common.saving', 'Saving...')
          : (submitLabel ??
            (mode === 'edit' ? t('common.saveChanges', 'Save changes') : t('common.save', 'Save')))}
      </EditorActionButton>
    </EditorFooter>
  );

  const showMore = t('common.showMore', 'Show more');
  const classes = [
    'task-editor-form',
    canvas ? 'task-editor-canvas' : 'task-editor-dialog-form',
    className,
  ]
    .filter(Boolean)
    .join(' ');

  if (canvas) {
    const optional = (
      <>
        {entity === 'task' ? workOnField : null}
        {priorityField}
        {tagField}
        {additionalProperties}
        {presetField}
      </>
    );
    return (
      <>
        <form
          ref={formRef}
          className={classes}
          noValidate
          onSubmit={submit}
          onKeyDown={keyDown}
          data-entity={entity}
        >
          <DialogHeader
            title={headingText}
            icon={entityIcon}
            busy={disabled || saving}
            onClose={close}
            actions={
              <>
                {entityToggle}
                <StarToggle
                  value={values.starred}
                  disabled={disabled}
                  onChange={(starred) => setShared({ starred })}
                />
              </>
            }
          />
          <div className="task-editor-body">
            {titleField}
            <PropertiesSection label={t('notes.properties', 'Properties')}>
              {listField}
              {entity === 'task' ? deadlineField : scheduleField}
              {collapseOptionalProperties ? (
                <details className="task-editor-more">
                  <summary>
                    <ChevronDown aria-hidden="true" size={14} />
                    {showMore}
                  </summary>
                  {optional}
                </details>
              ) : (
                optional
              )}
              {children}
            </PropertiesSection>
            {descriptionField}
            {messages}
          </div>
          {footer}
        </form>
        {guard.dialog}
      </>
    );
  }

  return (
    <form ref={formRef} className={classes} noValidate onSubmit={submit} data-entity={entity}>
      <div className="task-editor-heading">
        <span className="task-editor-heading-icon" aria-hidden="true">
          {entityIcon}
        </span>
        <h2>{headingText}</h2>
        {entityToggle}
        <button
          type="button"
          className="icon-button task-editor-close"
          aria-label={`${t('common.close', 'Close')} ${headingText}`}
          disabled={saving}
          onClick={close}
        >
          <X aria-hidden="true" size={18} />
        </button>
      </div>
      <div className="task-editor-body">
        {titleField}
        {entity === 'task' ? deadlineField : scheduleField}
        {listField}
        {descriptionField}
        {priorityInOptions ? null : priorityField}
        <details className="task-editor-more">
          <summary>
            <ChevronDown aria-hidden="true" size={14} />
            {showMore}
          </summary>
          {priorityInOptions ? priorityField : null}
          {entity === 'task' ? workOnField : null}
          {tagField}
          {presetField}
          {entity === 'routine' ? starCheckbox : null}
        </details>
        {children}
        {messages}
      </div>
      {footer}
    </form>
  );
}
