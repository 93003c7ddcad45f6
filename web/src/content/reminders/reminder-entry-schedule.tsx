// The reminder entry editor's schedule: category, original date, repeat (with a custom interval),
// days of notice before the date and the time of the notification.
import { Folder } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { DateField } from '../../kit/date-field';
import { useEntityManager } from '../../kit/entity-manager-context';
import { SearchableSelect } from '../../kit/searchable-select';
import { TimeField } from '../../kit/time-field';
import type { CategoryEntity } from '../../model';
import { MAX_DATE, MIN_DATE } from './reminder-entry-form';
import {
  REPEAT_LIMITS,
  REPEAT_PRESETS,
  repeatChoice,
  repeatText,
  type RepeatUnit,
} from './reminder-schedule';
import type { ReminderEntryForm } from './use-reminder-entry-form';
import './reminder-entry-editor.css';

export interface ReminderEntryScheduleProps {
  editor: ReminderEntryForm;
  categories: readonly CategoryEntity[];
  liveCategories: readonly CategoryEntity[];
  /** The start of the ids of the form's inputs, unique to the form. */
  ids: string;
}

export function ReminderEntrySchedule({
  editor,
  categories,
  liveCategories,
  ids,
}: ReminderEntryScheduleProps) {
  const { t } = useLanguage();
  const manager = useEntityManager();
  const {
    form,
    set,
    custom,
    customCount,
    customUnit,
    customValid,
    chooseRepeat,
    changeCustom,
    heldTextOf,
  } = editor;

  const uncategorized = t('notes.uncategorized', 'Uncategorized');
  const categoryOptions = [
    { value: '', label: uncategorized },
    ...liveCategories.map((category) => ({ value: category.id, label: category.name })),
  ];
  // A chosen category deleted meanwhile stays named until the save reports it.
  if (form.groupId !== null && !liveCategories.some((item) => item.id === form.groupId)) {
    const gone = categories.find((item) => item.id === form.groupId);
    categoryOptions.push({ value: form.groupId, label: gone?.name ?? uncategorized });
  }
  const repeatOptions = [
    { value: 'once', label: t('reminderEntries.once', 'Once') },
    ...REPEAT_PRESETS.map((months) => ({
      value: String(months),
      label: repeatText(t, { intervalMonths: months }),
    })),
    { value: 'custom', label: t('reminderEntries.custom', 'Custom...') },
  ];
  const unitLabels: Record<RepeatUnit, string> = {
    days: t('reminderEntries.days', 'days'),
    weeks: t('reminderEntries.weeks', 'weeks'),
    months: t('reminderEntries.months', 'months'),
    years: t('reminderEntries.years', 'years'),
  };

  return (
    <section
      className="reminder-entry-schedule"
      aria-label={t('reminderEntries.schedule', 'Schedule')}
    >
      <h3>{t('reminderEntries.schedule', 'Schedule')}</h3>
      <div className="reminder-entry-field">
        <span className="reminder-entry-label">{t('notes.category', 'Category')}</span>
        <SearchableSelect
          label={t('notes.category', 'Category')}
          options={categoryOptions}
          value={form.groupId ?? ''}
          triggerIcon={<Folder size={14} />}
          manageLabel={t('notes.manageCategories', 'Manage Categories')}
          onManage={manager ? () => manager.manage('reminderGroup') : undefined}
          onChange={(value) => set({ groupId: value === '' ? null : value })}
        />
      </div>
      <div className="reminder-entry-field">
        <label htmlFor={`${ids}-anchor`}>{t('reminderEntries.anchorDate', 'Original date')}</label>
        <DateField
          id={`${ids}-anchor`}
          required
          min={MIN_DATE}
          max={MAX_DATE}
          value={form.anchorDate}
          onChange={(anchorDate) => set({ anchorDate })}
          name="original-date"
          {...heldTextOf('anchorDate')}
        />
      </div>
      <div className="reminder-entry-field">
        <span className="reminder-entry-label">{t('reminderEntries.repeat', 'Repeat')}</span>
        <SearchableSelect
          label={t('reminderEntries.repeat', 'Repeat')}
          options={repeatOptions}
          searchable={false}
          value={custom ? 'custom' : repeatChoice(form)}
          onChange={chooseRepeat}
        />
      </div>
      {custom ? (
        <fieldset className="reminder-entry-custom">
          <legend>{t('reminderEntries.every', 'Every')}</legend>
          <input
            type="number"
            name="repeat-interval"
            aria-label={t('reminderEntries.repeatInterval', 'Repeat interval')}
            min={1}
            max={REPEAT_LIMITS[customUnit]}
            step={1}
            required
            value={customCount}
            aria-invalid={!customValid || undefined}
            onChange={(event) => changeCustom(event.target.value, customUnit)}
          />
          <select
            aria-label={t('reminderEntries.repeatUnit', 'Repeat unit')}
            value={customUnit}
            onChange={(event) => changeCustom(customCount, event.target.value as RepeatUnit)}
          >
            {(Object.keys(unitLabels) as RepeatUnit[]).map((unit) => (
              <option key={unit} value={unit}>
                {unitLabels[unit]}
              </option>
            ))}
          </select>
        </fieldset>
      ) : null}
      <div className="reminder-entry-field">
        <label htmlFor={`${ids}-before`}>
          {t('reminderEntries.daysBeforeDue', 'Days before due')}
        </label>
        <input
          id={`${ids}-before`}
          name="days-before"
          type="number"
          required
          min={0}
          max={3650}
          step={1}
          value={form.daysBefore ?? ''}
          onChange={(event) =>
            set({
              daysBefore: event.target.value === '' ? null : Number(event.target.value),
            })
          }
        />
      </div>
      <div className="reminder-entry-field">
        <label htmlFor={`${ids}-time`}>{t('reminderEntries.notifyAt', 'Notify at')}</label>
        <TimeField
          id={`${ids}-time`}
          required
          value={form.time}
          onChange={(time) => set({ time })}
          name="notify-time"
          {...heldTextOf('time')}
        />
      </div>
    </section>
  );
}
