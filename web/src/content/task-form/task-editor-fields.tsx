// The task editor's title, deadline and work-on fields, as the form or the canvas shows them.
import { CalendarClock, CalendarDays } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { DateField } from '../../kit/date-field';
import { TimeField } from '../../kit/time-field';
import { EditorDatePair, EntityPickerField } from '../../kit/kit-pieces';
import type { HeldDateField, TaskEditorFieldProps, TaskEditorValues } from './task-editor-types';
import './task-editor-form.css';

// Deliberately in neither dictionary: the English fallback shows in both languages.
const UNTITLED_TASK_KEY = 'tasks.untitledTask';

/** What a date or time field takes to keep its text that is no date or time yet with the draft. */
export function heldTextOf({ heldDates, setHeldDate }: TaskEditorValues, field: HeldDateField) {
  return {
    heldText: heldDates[field] ?? '',
    onHeldTextChange: (text: string) => setHeldDate(field, text),
  };
}

function RequiredMark() {
  return (
    <span className="task-editor-required" aria-hidden="true">
      {' *'}
    </span>
  );
}

export function TitleField({ editor, canvas, idPrefix }: TaskEditorFieldProps) {
  const { t } = useLanguage();
  const { entity, values, disabled, setShared } = editor;
  return (
    <div className="task-editor-field task-editor-title">
      <label className="task-editor-label" htmlFor={`${idPrefix}-title`}>
        {entity === 'routine'
          ? t('ai.routineTitle', 'Routine Title')
          : t('ai.taskTitle', 'Task Title')}
        <RequiredMark />
      </label>
      <input
        id={`${idPrefix}-title`}
        name="task-title"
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
}

export interface DeadlineFieldProps extends TaskEditorFieldProps {
  requireDueDate: boolean;
}

export function DeadlineField({ editor, canvas, idPrefix, requireDueDate }: DeadlineFieldProps) {
  const { t } = useLanguage();
  const { taskValues, disabled, setTask } = editor;
  const dueDateLabel = t('ai.dueDate', 'Due Date');
  const dueTimeLabel = t('ai.dueTime', 'Due Time (Optional)');
  const requiredMark = requireDueDate ? <RequiredMark /> : null;
  const dueDateRequired = t('validation.dueDateRequired', 'Due date is required.');
  if (canvas) {
    return (
      <EntityPickerField
        label={
          <>
            {dueDateLabel}
            {requiredMark}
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
            requiredMessage: dueDateRequired,
            onChange: (dueDate) => setTask({ dueDate }),
            name: 'due-date',
            ...heldTextOf(editor, 'dueDate'),
          }}
          time={{
            label: dueTimeLabel,
            value: taskValues.dueTime,
            onChange: (dueTime) => setTask({ dueTime }),
            name: 'due-time',
            ...heldTextOf(editor, 'dueTime'),
          }}
        />
      </EntityPickerField>
    );
  }
  return (
    <div className="task-editor-row">
      <div className="task-editor-field">
        <label className="task-editor-label" htmlFor={`${idPrefix}-due-date`}>
          {dueDateLabel}
          {requiredMark}
        </label>
        <DateField
          id={`${idPrefix}-due-date`}
          required={requireDueDate}
          requiredMessage={dueDateRequired}
          value={taskValues.dueDate}
          disabled={disabled}
          onChange={(dueDate) => setTask({ dueDate })}
          name="due-date"
          {...heldTextOf(editor, 'dueDate')}
        />
      </div>
      <div className="task-editor-field">
        <label className="task-editor-label" htmlFor={`${idPrefix}-due-time`}>
          {dueTimeLabel}
        </label>
        <TimeField
          id={`${idPrefix}-due-time`}
          value={taskValues.dueTime}
          disabled={disabled}
          onChange={(dueTime) => setTask({ dueTime })}
          name="due-time"
          {...heldTextOf(editor, 'dueTime')}
        />
      </div>
    </div>
  );
}

export function WorkOnField({ editor, canvas, idPrefix }: TaskEditorFieldProps) {
  const { t } = useLanguage();
  const { taskValues, disabled, setTask } = editor;
  const workOn = t('tasks.workOn', 'Work on');
  const workOnDateLabel = `${workOn} ${t('tasks.date', 'Date')}`;
  const workOnTimeLabel = `${workOn} ${t('tasks.timeOptional', 'Time (optional)')}`;
  if (canvas) {
    return (
      <EntityPickerField label={workOn} icon={<CalendarClock size={14} />}>
        <EditorDatePair
          disabled={disabled}
          date={{
            label: workOnDateLabel,
            value: taskValues.scheduledDate,
            onChange: (scheduledDate) => setTask({ scheduledDate }),
            name: 'work-date',
            ...heldTextOf(editor, 'scheduledDate'),
          }}
          time={{
            label: workOnTimeLabel,
            value: taskValues.scheduledTime,
            onChange: (scheduledTime) => setTask({ scheduledTime }),
            name: 'work-time',
            ...heldTextOf(editor, 'scheduledTime'),
          }}
        />
      </EntityPickerField>
    );
  }
  return (
    <div className="task-editor-row">
      <div className="task-editor-field">
        <label className="task-editor-label" htmlFor={`${idPrefix}-work-date`}>
          {workOnDateLabel}
        </label>
        <DateField
          id={`${idPrefix}-work-date`}
          value={taskValues.scheduledDate}
          disabled={disabled}
          onChange={(scheduledDate) => setTask({ scheduledDate })}
          name="work-date"
          {...heldTextOf(editor, 'scheduledDate')}
        />
      </div>
      <div className="task-editor-field">
        <label className="task-editor-label" htmlFor={`${idPrefix}-work-time`}>
          {workOnTimeLabel}
        </label>
        <TimeField
          id={`${idPrefix}-work-time`}
          value={taskValues.scheduledTime}
          disabled={disabled}
          onChange={(scheduledTime) => setTask({ scheduledTime })}
          name="work-time"
          {...heldTextOf(editor, 'scheduledTime')}
        />
      </div>
    </div>
  );
}
