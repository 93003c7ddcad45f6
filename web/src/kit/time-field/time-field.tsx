// A time field that shows and takes the time of day in the account's format: typed text is read
// on every keystroke and tidied on blur. Its value is `HH:MM` in 24-hour form, or ''.
import {
  useEffect,
  useImperativeHandle,
  useRef,
  useState,
  type ChangeEvent,
  type Ref,
} from 'react';
import { formatClockTime, type TimeFormat } from '../../model/due-text';
import { useLanguage } from '../../i18n/language';
import { useTimeFormat } from './time-format-context';
import { formatTimeText, parseTimeText } from './time-text';
import './time-field.css';

export interface TimeFieldProps {
  value: string;
  onChange: (value: string) => void;
  id?: string;
  'aria-label'?: string;
  required?: boolean;
  disabled?: boolean;
  className?: string;
  ref?: Ref<HTMLInputElement>;
  /** The format to show; the account's by default. */
  timeFormat?: TimeFormat;
}

const PLACEHOLDERS: Record<TimeFormat, string> = { '24h': 'HH:MM', '12h': 'h:mm AM' };

export function TimeField({
  value,
  onChange,
  id,
  'aria-label': ariaLabel,
  required,
  disabled,
  className,
  ref,
  timeFormat,
}: TimeFieldProps) {
  const { t } = useLanguage();
  const accountFormat = useTimeFormat();
  const format = timeFormat ?? accountFormat;
  const [text, setText] = useState(() => formatTimeText(value, format));
  const input = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => input.current!, []);

  // A value set from outside (a reset, another format) replaces the text, unless the text
  // already means it: a half-typed time is never overwritten by the '' it stands for.
  const [shown, setShown] = useState({ value, format });
  if (shown.value !== value || shown.format !== format) {
    setShown({ value, format });
    if (shown.format !== format || (parseTimeText(text) ?? '') !== value)
      setText(formatTimeText(value, format));
  }
  const parsed = parseTimeText(text);

  const problem =
    parsed === null
      ? t('timeField.invalid', 'Enter a time such as {example}.').replace(
          '{example}',
          formatClockTime(14, 30, format),
        )
      : '';
  // The form's own check sees a time it cannot read as invalid, never as some other time.
  useEffect(() => {
    input.current?.setCustomValidity(problem);
  }, [problem]);

  const change = (event: ChangeEvent<HTMLInputElement>) => {
    const next = event.target.value;
    setText(next);
    const nextValue = parseTimeText(next) ?? '';
    if (nextValue !== value) onChange(nextValue);
  };

  return (
    <input
      ref={input}
      id={id}
      type="text"
      inputMode={format === '24h' ? 'numeric' : 'text'}
      autoComplete="off"
      className={['time-field', className].filter(Boolean).join(' ')}
      aria-label={ariaLabel}
      aria-invalid={problem !== '' || undefined}
      placeholder={PLACEHOLDERS[format]}
      title={problem || undefined}
      value={text}
      required={required}
      disabled={disabled}
      data-time-value={value}
      onChange={change}
      onBlur={() => {
        if (parsed) setText(formatTimeText(parsed, format));
      }}
    />
  );
}
