// A date field that shows and takes the date in the account's format: typed text is read on every
// keystroke and tidied on blur, what keeps it from being a date is said beside it, and a button
// opens a month grid whose today is the account's. Its value is `YYYY-MM-DD` or ''.
//
// The button is left out of the Tab order: a date, Tab and a time must land in the time field
// (a space typed in "9:15 am" would otherwise press the button). Alt+Down in the text opens the
// grid, as the engine's own date pickers do, and the field's description says so.
import { useEffect, useId, useRef, useState, type FocusEvent } from 'react';
import { CalendarDays } from 'lucide-react';
import type { DateFormat } from '../../model/due-text';
import { useLanguage } from '../../i18n/language';
import { CalendarPopover } from './calendar-popover';
import { useDateFormat } from './date-format-context';
import { todayIn, useDateZone } from './date-zone-context';
import { useFieldProblem } from '../field-problem';
import { useHeldText, type ValueText } from '../held-text';
import { AFTER_TYPING } from '../keystroke-order';
import { formatDateText, parseDateText } from './date-text';
import './date-field.css';

export interface DateFieldProps {
  value: string;
  onChange: (value: string) => void;
  id?: string;
  'aria-label'?: string;
  required?: boolean;
  min?: string;
  max?: string;
  disabled?: boolean;
  className?: string;
  /** The format to show; the account's by default. */
  dateFormat?: DateFormat;
  /** What to say beside the field when a save finds it empty though required. */
  requiredMessage?: string;
  /** The field's name, by which a form says where typing stopped. */
  name?: string;
  /**
   * Text the field holds that reads as no date (its value is then ''), or '' when the value
   * stands for the text: kept by the caller, it comes back as typed when the field shows again
   * (a recovery draft restored). Without it the field keeps such text to itself.
   */
  heldText?: string;
  onHeldTextChange?: (text: string) => void;
}

interface Placement {
  alignEnd?: boolean;
  above?: boolean;
}

const DATE_TEXT: ValueText<DateFormat> = { read: parseDateText, write: formatDateText };

const GRID_WIDTH = 268;
const GRID_HEIGHT = 300;

/** Where the grid fits: under the field unless only above it has room, and ending at its end
 * when starting at its start would run past the window. */
function placementOf(field: HTMLElement | null): Placement {
  if (!field) return {};
  const box = field.getBoundingClientRect();
  return {
    alignEnd: box.left + GRID_WIDTH > window.innerWidth && box.right >= GRID_WIDTH,
    above: box.bottom + GRID_HEIGHT > window.innerHeight && box.top >= GRID_HEIGHT,
  };
}

export function DateField({
  value,
  onChange,
  id,
  'aria-label': ariaLabel,
  required,
  min,
  max,
  disabled,
  className,
  dateFormat,
  requiredMessage,
  name,
  heldText,
  onHeldTextChange,
}: DateFieldProps) {
  const { t } = useLanguage();
  const accountFormat = useDateFormat();
  const format = dateFormat ?? accountFormat;
  const zone = useDateZone();
  const { text, change, tidy } = useHeldText(
    { value, format, onChange, heldText, onHeldTextChange },
    DATE_TEXT,
  );
  const [open, setOpen] = useState(false);
  const [placement, setPlacement] = useState<Placement>({});
  const input = useRef<HTMLInputElement>(null);
  const popoverId = useId();
  const hintId = useId();

  const parsed = parseDateText(text, format);

  const problem =
    parsed === null
      ? t('dateField.invalid', 'Enter a date as {format}.').replace('{format}', format)
      : parsed !== '' && min && parsed < min
        ? t('dateField.tooEarly', 'Choose {date} or later.').replace(
            '{date}',
            formatDateText(min, format),
          )
        : parsed !== '' && max && parsed > max
          ? t('dateField.tooLate', 'Choose {date} or earlier.').replace(
              '{date}',
              formatDateText(max, format),
            )
          : '';
  const missing =
    required && parsed === '' ? (requiredMessage ?? t('dateField.required', 'Enter a date.')) : '';
  // The form's own check sees a date it cannot read as invalid, never as some other day.
  const check = useFieldProblem(input, problem, missing);

  const blur = () => {
    tidy(input);
    check.reveal();
  };

  // Back to the text, where the keyboard opened the grid and Tab goes on to the next field.
  const close = () => {
    setOpen(false);
    input.current?.focus();
  };

  const pick = (date: string) => {
    setOpen(false);
    change(formatDateText(date, format), date);
    input.current?.focus();
  };

  const leave = (event: FocusEvent<HTMLDivElement>) => {
    if (open && !event.currentTarget.contains(event.relatedTarget as Node | null)) setOpen(false);
  };

  // A press anywhere else closes the grid and still reaches what it pressed.
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open]);

  const today = todayIn(zone);
  const chooseLabel = t('dateField.choose', 'Choose date');
  const describedBy = [check.inputProps['aria-describedby'], hintId].filter(Boolean).join(' ');
  return (
    <>
      <div
        ref={root}
        className={['date-field', className].filter(Boolean).join(' ')}
        data-empty={value === '' || undefined}
        onBlur={leave}
      >
        <input
          ref={input}
          id={id}
          name={name}
          type="text"
          inputMode="numeric"
          autoComplete="off"
          className="date-field-input"
          aria-label={ariaLabel}
          {...check.inputProps}
          aria-describedby={describedBy}
          placeholder={format}
          value={text}
          required={required}
          disabled={disabled}
          data-date-value={value}
          onChange={(event) => change(event.target.value)}
          onBlur={blur}
          onKeyDown={(event) => {
            if (event.key === 'ArrowDown' && event.altKey) {
              event.preventDefault();
              setPlacement(placementOf(root.current));
              setOpen(true);
            }
          }}
        />
        <span id={hintId} hidden>
          {t('dateField.openHint', 'Alt+Down opens the calendar.')}
        </span>
        <button
          type="button"
          tabIndex={-1}
          className="date-field-toggle"
          aria-label={ariaLabel ? `${chooseLabel}: ${ariaLabel}` : chooseLabel}
          aria-haspopup="dialog"
          aria-expanded={open}
          aria-controls={open ? popoverId : undefined}
          disabled={disabled}
          // The month shown is the one of the date typed just before.
          {...{ [AFTER_TYPING]: '' }}
          onClick={() => {
            if (!open) setPlacement(placementOf(root.current));
            setOpen(!open);
          }}
        >
          <CalendarDays size={15} aria-hidden="true" />
        </button>
        {open ? (
          <div
            id={popoverId}
            className="date-field-anchor"
            data-align-end={placement.alignEnd || undefined}
            data-above={placement.above || undefined}
          >
            <CalendarPopover
              start={parsed || value || (min && today < min ? min : today)}
              selected={value}
              today={today}
              min={min}
              max={max}
              label={ariaLabel ?? chooseLabel}
              onPick={pick}
              onClose={close}
            />
          </div>
        ) : null}
      </div>
      {check.message}
    </>
  );
}
