// The month grid the date field's picker button opens: one button a day, arrows move the focused
// day, Page Up and Page Down the month, Enter picks, Escape closes.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { addDays, addMonthsClamped, mondayOf, parseCalendarDate } from '../../model/calendar';
import { useLanguage } from '../../i18n/language';
import './date-field.css';

export interface CalendarPopoverProps {
  /** The day that opens focused: the field's date, else today. */
  start: string;
  selected: string;
  today: string;
  min?: string;
  max?: string;
  label: string;
  onPick: (date: string) => void;
  onClose: () => void;
}

const inRange = (date: string, min?: string, max?: string) =>
  (!min || date >= min) && (!max || date <= max);

/** The 42 days of the six weeks, Monday first, that show the month of `date`. */
function monthDays(date: string): string[] {
  const first = `${date.slice(0, 7)}-01`;
  const start = mondayOf(first);
  return Array.from({ length: 42 }, (_, index) => addDays(start, index));
}

export function CalendarPopover({
  start,
  selected,
  today,
  min,
  max,
  label,
  onPick,
  onClose,
}: CalendarPopoverProps) {
  const { t, locale } = useLanguage();
  const [focused, setFocused] = useState(start);
  const grid = useRef<HTMLDivElement>(null);
  const month = focused.slice(0, 7);
  const days = useMemo(() => monthDays(focused), [month]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    grid.current?.querySelector<HTMLButtonElement>(`[data-date="${focused}"]`)?.focus();
  }, [focused]);

  const civil = parseCalendarDate(focused);
  const monthLabel = civil
    ? new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric', timeZone: 'UTC' }).format(
        Date.UTC(civil.year, civil.month - 1, 1),
      )
    : month;
  const weekdayFormat = new Intl.DateTimeFormat(locale, { weekday: 'short', timeZone: 'UTC' });
  const weekdays = days.slice(0, 7).map((day) => weekdayFormat.format(Date.parse(`${day}T12:00Z`)));
  const dayFormat = new Intl.DateTimeFormat(locale, { dateStyle: 'full', timeZone: 'UTC' });

  const moveMonths = (months: number) => setFocused((day) => addMonthsClamped(day, months));
  const onKeyDown = (event: KeyboardEvent) => {
    const steps: Record<string, () => string> = {
      ArrowLeft: () => addDays(focused, -1),
      ArrowRight: () => addDays(focused, 1),
      ArrowUp: () => addDays(focused, -7),
      ArrowDown: () => addDays(focused, 7),
      PageUp: () => addMonthsClamped(focused, -1),
      PageDown: () => addMonthsClamped(focused, 1),
      Home: () => mondayOf(focused),
      End: () => addDays(mondayOf(focused), 6),
    };
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    const step = steps[event.key];
    if (!step) return;
    event.preventDefault();
    setFocused(step());
  };

  return (
    <div className="date-field-popover" role="dialog" aria-label={label} onKeyDown={onKeyDown}>
      <div className="date-field-popover-header">
        <button
          type="button"
          className="date-field-nav"
          aria-label={t('dateField.previousMonth', 'Previous month')}
          onClick={() => moveMonths(-1)}
        >
          <ChevronLeft size={16} aria-hidden="true" />
        </button>
        <span className="date-field-month" aria-live="polite">
          {monthLabel}
        </span>
        <button
          type="button"
          className="date-field-nav"
          aria-label={t('dateField.nextMonth', 'Next month')}
          onClick={() => moveMonths(1)}
        >
          <ChevronRight size={16} aria-hidden="true" />
        </button>
      </div>
      <div className="date-field-grid" ref={grid} role="group" aria-label={monthLabel}>
        {weekdays.map((name) => (
          <span key={name} className="date-field-weekday" aria-hidden="true">
            {name}
          </span>
        ))}
        {days.map((day) => {
          const outside = day.slice(0, 7) !== month;
          const allowed = inRange(day, min, max);
          return (
            <button
              key={day}
              type="button"
              className="date-field-day"
              data-date={day}
              data-outside={outside || undefined}
              data-today={day === today || undefined}
              aria-pressed={day === selected}
              aria-label={dayFormat.format(Date.parse(`${day}T12:00Z`))}
              tabIndex={day === focused ? 0 : -1}
              aria-disabled={!allowed || undefined}
              onClick={() => {
                if (allowed) onPick(day);
              }}
            >
              {Number(day.slice(8, 10))}
            </button>
          );
        })}
      </div>
    </div>
  );
}
