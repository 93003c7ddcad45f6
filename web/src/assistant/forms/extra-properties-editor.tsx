// The fields of the values an assistant may set that the item's own editor does not show.
import { useId } from 'react';
import { useLanguage } from '../../i18n/language';
import type { ExtraProperties } from './form-values';
import './task-routine-form.css';

export interface ExtraPropertiesEditorProps {
  values: ExtraProperties;
  onChange(values: ExtraProperties): void;
  disabled?: boolean;
}

const NUMBER_LIMITS: Readonly<Record<string, number>> = {
  windowMinutes: 525_600,
  naggingIntervalMinutes: 86_400,
};

export function ExtraPropertiesEditor({
  values,
  onChange,
  disabled = false,
}: ExtraPropertiesEditorProps) {
  const { t } = useLanguage();
  const id = useId();
  const labels: Readonly<Record<string, string>> = {
    status: t('common.status', 'Status'),
    active: t('common.status', 'Status'),
    remindAtDue: t('tasks.reminder', 'Reminder'),
    windowMinutes: t('ai.minutesBeforeDue', 'Minutes before due'),
    paused: t('routines.paused', 'Paused'),
    naggingIntervalMinutes: t('ai.repeatAlertMinutes', 'Repeat alert (minutes)'),
  };
  const set = (name: string, value: unknown) => onChange({ ...values, [name]: value });
  const names = Object.keys(values).filter((name) => name in labels);
  if (names.length === 0) return null;

  return (
    <div className="extra-properties-editor">
      {names.map((name) => {
        const fieldId = `${id}-${name}`;
        const value = values[name];
        let control;
        if (name === 'status') {
          control = (
            <select
              id={fieldId}
              value={value === 'completed' ? 'completed' : 'open'}
              disabled={disabled}
              onChange={(event) => set(name, event.target.value)}
            >
              <option value="open">{t('tasks.open', 'Open')}</option>
              <option value="completed">{t('tasks.completed', 'Completed')}</option>
            </select>
          );
        } else if (typeof value === 'boolean') {
          control = (
            <select
              id={fieldId}
              value={value ? 'true' : 'false'}
              disabled={disabled}
              onChange={(event) => set(name, event.target.value === 'true')}
            >
              <option value="true">{t('common.enabled', 'Enabled')}</option>
              <option value="false">{t('common.disabled', 'Disabled')}</option>
            </select>
          );
        } else {
          control = (
            <input
              id={fieldId}
              type="number"
              min={0}
              max={NUMBER_LIMITS[name] ?? 86_400}
              step={1}
              value={typeof value === 'number' ? value : ''}
              disabled={disabled || (name === 'windowMinutes' && values.remindAtDue === false)}
              onChange={(event) =>
                set(name, event.target.value === '' ? 0 : Number(event.target.value))
              }
            />
          );
        }
        return (
          <div key={name} className="extra-properties-row">
            <label htmlFor={fieldId}>{labels[name]}</label>
            {control}
          </div>
        );
      })}
    </div>
  );
}
