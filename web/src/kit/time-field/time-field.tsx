// A time field that shows and takes the time of day in the account's format: typed text is read
// on every keystroke and tidied on blur, and what keeps it from being a time is said beside it.
// Its value is `HH:MM` in 24-hour form, or ''; text that is no time yet can be kept by the caller.
import { useImperativeHandle, useRef, type Ref } from 'react';
import { formatClockTime, type TimeFormat } from '../../model/due-text';
import { useLanguage, type Translate } from '../../i18n/language';
import { useFieldProblem } from '../field-problem';
import { useHeldText, type ValueText } from '../held-text';
import { useTimeFormat } from './time-format-context';
import { formatTimeText, needsMeridiem, parseTimeText } from './time-text';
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
  /** What to say beside the field when a save finds it empty though required. */
  requiredMessage?: string;
  /** The field's name, by which a form says where typing stopped. */
  name?: string;
  /**
   * Text the field holds that reads as no time ("2:30" without AM or PM, say; its value is then
   * ''), or '' when the value stands for the text: kept by the caller, it comes back as typed
   * when the field shows again (a recovery draft restored). Without it the field keeps such text
   * to itself.
   */
  heldText?: string;
  onHeldTextChange?: (text: string) => void;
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
  requiredMessage,
  name,
  heldText,
  onHeldTextChange,
}: TimeFieldProps) {
  const { t } = useLanguage();
  const accountFormat = useTimeFormat();
  const format = timeFormat ?? accountFormat;
  const { text, change, tidy } = useHeldText(
    { value, format, onChange, heldText, onHeldTextChange },
    TIME_TEXT,
  );
  const input = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => input.current!, []);

  const ambiguous = needsMeridiem(text, format);
  const parsed = readTime(text, format);

  const problem = ambiguous
    ? meridiemProblem(t, text)
    : parsed === null
      ? t('timeField.invalid', 'Enter a time such as {example}.').replace(
          '{example}',
          formatClockTime(14, 30, format),
        )
      : '';
  const missing =
    required && parsed === '' ? (requiredMessage ?? t('timeField.required', 'Enter a time.')) : '';
  // The form's own check sees a time it cannot read as invalid, never as some other time.
  const check = useFieldProblem(input, problem, missing);

  return (
    <>
      <input
        ref={input}
        id={id}
        name={name}
        type="text"
        inputMode={format === '24h' ? 'numeric' : 'text'}
        autoComplete="off"
        className={['time-field', className].filter(Boolean).join(' ')}
        aria-label={ariaLabel}
        {...check.inputProps}
        placeholder={PLACEHOLDERS[format]}
        value={text}
        required={required}
        disabled={disabled}
        data-time-value={value}
        onChange={(event) => change(event.target.value)}
        onBlur={() => {
          tidy(input);
          check.reveal();
        }}
      />
      {check.message}
    </>
  );
}

// A 12-hour account's "2:30" is no time until it says AM or PM.
const readTime = (text: string, format: TimeFormat): string | null =>
  needsMeridiem(text, format) ? null : parseTimeText(text);

const TIME_TEXT: ValueText<TimeFormat> = { read: readTime, write: formatTimeText };

/** "Add AM or PM: 2:30 AM or 2:30 PM." for the hour and minutes typed. */
function meridiemProblem(t: Translate, text: string): string {
  const [hour, minute] = (parseTimeText(text) ?? '00:00').split(':').map(Number);
  const morning = hour % 12;
  return t('timeField.meridiem', 'Add AM or PM: {am} or {pm}.')
    .replace('{am}', formatClockTime(morning, minute, '12h'))
    .replace('{pm}', formatClockTime(morning + 12, minute, '12h'));
}
