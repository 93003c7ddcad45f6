// The task editor's choosers: the list, priority, tags, reminder preset and the routine's star.
import { Bell, Folder } from 'lucide-react';
import { useMemo } from 'react';
import { useLanguage } from '../../i18n/language';
import { useEntityManager } from '../../kit/entity-manager-context';
import { EntityPickerField } from '../../kit/kit-pieces';
import { SearchableSelect } from '../../kit/searchable-select';
import { TagPicker } from '../../kit/tag-picker';
import { countTasksByList } from '../../model';
import type { ReminderPreset } from './task-form-values';
import type { TaskEditorFieldProps, TaskEditorSettings } from './task-editor-types';
import { PriorityField } from './task-priority';

export interface ListFieldProps extends TaskEditorFieldProps {
  tasks: TaskEditorSettings['tasks'];
  lockList: boolean;
}

export function ListField({ editor, canvas, tasks, lockList }: ListFieldProps) {
  const { t } = useLanguage();
  const manager = useEntityManager();
  const { lists, values, disabled, setShared } = editor;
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
      // An empty list shows no number, rather than a bare 0 under its name.
      ...offered.map(({ list, count }) => ({
        value: list.id,
        label: list.name,
        ...(count > 0 ? { description: String(count) } : {}),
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
  return canvas ? (
    <EntityPickerField label={listLabel} icon={<Folder size={14} />}>
      {listSelect}
    </EntityPickerField>
  ) : (
    <div className="task-editor-field">{listSelect}</div>
  );
}

export function EditorPriorityField({ editor, canvas, idPrefix }: TaskEditorFieldProps) {
  const { t } = useLanguage();
  const { values, disabled, setShared } = editor;
  return (
    <PriorityField
      value={values.priority}
      onChange={(priority) => setShared({ priority })}
      disabled={disabled}
      name={`${idPrefix}-priority`}
      legend={t('ai.priorityLevel', 'Priority Level')}
      compact={canvas}
    />
  );
}

export interface TagFieldProps extends TaskEditorFieldProps {
  onError: (message: string) => void;
  onCreateTag?: (name: string) => Promise<unknown>;
}

export function TagField({ editor, canvas, onError, onCreateTag }: TagFieldProps) {
  const { tags, values, disabled, setShared } = editor;
  return (
    <TagPicker
      tags={tags}
      value={values.tagIds}
      disabled={disabled}
      compact={canvas}
      chips={canvas}
      onError={onError}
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
}

export interface ReminderPresetFieldProps extends TaskEditorFieldProps {
  mode: TaskEditorSettings['mode'];
  hideReminderPreset: boolean;
}

/** The reminder a new task or any routine starts with; a task's own reminders are edited apart. */
export function ReminderPresetField({
  editor,
  canvas,
  mode,
  hideReminderPreset,
}: ReminderPresetFieldProps) {
  const { t } = useLanguage();
  const { entity, values, disabled, setShared } = editor;
  const showPreset = !hideReminderPreset && (entity === 'routine' || mode === 'create');
  if (!showPreset) return null;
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
  return canvas ? (
    <EntityPickerField label={reminderLabel} icon={<Bell size={14} />}>
      {presetSelect}
    </EntityPickerField>
  ) : (
    <div className="task-editor-field">{presetSelect}</div>
  );
}

export function RoutineStarCheckbox({ editor }: Pick<TaskEditorFieldProps, 'editor'>) {
  const { t } = useLanguage();
  const { routineValues, disabled, setRoutine } = editor;
  return (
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
}
