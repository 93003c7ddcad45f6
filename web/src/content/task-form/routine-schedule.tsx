// The routine editor's schedule: how often it repeats, on which days, from when, and at what time.
import { Repeat } from 'lucide-react';
import type { ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { DateField } from '../../kit/date-field';
import { SearchableSelect } from '../../kit/searchable-select';
import { TimeField } from '../../kit/time-field';
import type { RoutineFrequency } from '../../model';
import type { HeldDateField } from './task-editor-types';
import {
  repeatInterval,
  toggleScheduleValue,
  type CustomUnit,
  type RoutineFormValues,
} from './task-form-values';
import './task-editor-form.css';

const WEEKDAY_ORDER = [1, 2, 3, 4, 5, 6, 0];
const MONTH_DAYS = Array.from({ length: 31 }, (_, index) => index + 1);

export interface RoutineScheduleProps {
  values: RoutineFormValues;
  canvas: boolean;
  disabled: boolean;
  idPrefix: string;
  onChange: (patch: Partial<RoutineFormValues>) => void;
  /** What a date or time field takes to keep its text that is no date or time yet. */
  held: (field: HeldDateField) => { heldText: string; onHeldTextChange: (text: string) => void };
}

export function RoutineSchedule({
  values,
  canvas,
  disabled,
  idPrefix,
  onChange,
  held,
}: RoutineScheduleProps) {
  const { t } = useLanguage();
  const frequencies: { value: RoutineFrequency; label: string }[] = [
    { value: 'daily', label: t('routines.daily', 'Daily') },
    { value: 'weekly', label: t('routines.weekly', 'Weekly') },
    { value: 'monthly', label: t('routines.monthly', 'Monthly') },
    { value: 'custom', label: t('routines.custom', 'Custom') },
  ];
  const units: { value: CustomUnit; label: string }[] = [
    { value: 'daily', label: t('routines.days', 'days') },
    { value: 'weekly', label: t('routines.weeks', 'weeks') },
    { value: 'monthly', label: t('routines.months', 'months') },
  ];
  const weekdayNames: Record<number, string> = {
    0: t('routines.sun', 'Su'),
    1: t('routines.mon', 'Mo'),
    2: t('routines.tue', 'Tu'),
    3: t('routines.wed', 'We'),
    4: t('routines.thu', 'Th'),
    5: t('routines.fri', 'Fr'),
    6: t('routines.sat', 'Sa'),
  };
  const custom = values.frequency === 'custom';
  const weekly = values.frequency === 'weekly' || (custom && values.customUnit === 'weekly');
  const monthly = values.frequency === 'monthly' || (custom && values.customUnit === 'monthly');
  const startLabel = t('routines.startDate', 'Start date');
  const endLabel = canvas
    ? t('routines.endDateShort', 'End date')
    : t('routines.endDateOptional', 'End date (optional)');
  const timeLabel = canvas
    ? t('routines.timeShort', 'Time')
    : t('routines.targetTime', 'Time of day (optional)');

  const pills = (
    legend: string,
    options: readonly number[],
    chosen: readonly number[],
    name: (value: number) => string,
    set: (next: number[]) => void,
  ) => (
    <fieldset className="routine-schedule-pills" disabled={disabled}>
      <legend className="task-editor-label">{legend}</legend>
      {options.map((option) => {
        const on = chosen.includes(option);
        return (
          <button
            key={option}
            type="button"
            className={on ? 'routine-pill is-active' : 'routine-pill'}
            aria-pressed={on}
            onClick={() => set(toggleScheduleValue(chosen, option))}
          >
            {name(option)}
          </button>
        );
      })}
    </fieldset>
  );

  const field = (id: string, label: string, control: ReactNode) => (
    <div className="task-editor-field">
      <label className="task-editor-label" htmlFor={id}>
        {label}
      </label>
      {control}
    </div>
  );

  return (
    <div className="routine-schedule">
      <div className="task-editor-row">
        <div className="task-editor-field">
          <SearchableSelect
            label={t('routines.frequency', 'Frequency')}
            options={frequencies}
            value={values.frequency}
            searchable={false}
            triggerIcon={<Repeat size={14} />}
            disabled={disabled}
            onChange={(value) =>
              onChange({ frequency: value as RoutineFrequency, customInterval: 1 })
            }
          />
        </div>
        {custom ? (
          <>
            {field(
              `${idPrefix}-interval`,
              t('routines.repeatEvery', 'Repeat every'),
              <input
                id={`${idPrefix}-interval`}
                name="repeat-every"
                type="number"
                min={1}
                max={1000}
                step={1}
                value={values.customInterval}
                disabled={disabled}
                onChange={(event) =>
                  onChange({ customInterval: repeatInterval(event.target.value) })
                }
              />,
            )}
            <div className="task-editor-field">
              <SearchableSelect
                label={t('routines.unit', 'Unit')}
                options={units}
                value={values.customUnit}
                searchable={false}
                disabled={disabled}
                onChange={(value) => onChange({ customUnit: value as CustomUnit })}
              />
            </div>
          </>
        ) : null}
      </div>
      {weekly
        ? pills(
            t('routines.repeatOnDays', 'Repeat on days'),
            WEEKDAY_ORDER,
            values.weekdays,
            (day) => weekdayNames[day],
            (weekdays) => onChange({ weekdays }),
          )
        : null}
      {monthly
        ? pills(
            t('routines.daysOfMonth', 'Days of month'),
            MONTH_DAYS,
            values.monthDays,
            String,
            (monthDays) => onChange({ monthDays }),
          )
        : null}
      <div className="task-editor-row">
        {field(
          `${idPrefix}-start`,
          startLabel,
          <DateField
            id={`${idPrefix}-start`}
            required
            value={values.activeFrom}
            disabled={disabled}
            onChange={(activeFrom) => onChange({ activeFrom })}
            name="start-date"
            {...held('activeFrom')}
          />,
        )}
        {field(
          `${idPrefix}-end`,
          endLabel,
          <DateField
            id={`${idPrefix}-end`}
            value={values.activeUntil ?? ''}
            disabled={disabled}
            onChange={(activeUntil) => onChange({ activeUntil: activeUntil || null })}
            name="end-date"
            {...held('activeUntil')}
          />,
        )}
        {field(
          `${idPrefix}-time`,
          timeLabel,
          <TimeField
            id={`${idPrefix}-time`}
            value={values.time}
            disabled={disabled}
            onChange={(time) => onChange({ time })}
            name="routine-time"
            {...held('time')}
          />,
        )}
      </div>
    </div>
  );
}
