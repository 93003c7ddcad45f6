// @vitest-environment happy-dom
// The date field: reading and writing dates in each account format, what a form sees for text it
// cannot read, and the month grid's keyboard path.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DateFormat } from '../../model/due-text';
import { DateField } from './date-field';
import { DateFormatContext } from './date-format-context';
import { DateZoneContext, todayIn } from './date-zone-context';
import { formatDateText, parseDateText } from './date-text';

afterEach(cleanup);

describe('date text', () => {
  it.each<[DateFormat, string, string | null]>([
    // The account's own order, with any usual separator and without leading zeros.
    ['DD/MM/YYYY', '07/10/2026', '2026-10-07'],
    ['DD/MM/YYYY', '7.10.2026', '2026-10-07'],
    ['DD/MM/YYYY', ' 7-10-2026 ', '2026-10-07'],
    ['MM/DD/YYYY', '10/07/2026', '2026-10-07'],
    ['MM/DD/YYYY', '10 7 2026', '2026-10-07'],
    ['YYYY-MM-DD', '2026-10-07', '2026-10-07'],
    ['YYYY-MM-DD', '2026/10/7', '2026-10-07'],
    // ISO text is read as ISO whatever the account's order.
    ['DD/MM/YYYY', '2026-10-07', '2026-10-07'],
    ['MM/DD/YYYY', '2026-10-07', '2026-10-07'],
    // A year-first account reading a day-and-month text takes the day first.
    ['YYYY-MM-DD', '07/10/2026', '2026-10-07'],
    ['DD/MM/YYYY', '29/02/2028', '2028-02-29'],
    ['DD/MM/YYYY', '', ''],
    ['DD/MM/YYYY', '   ', ''],
    // Never another day: impossible, partial and out-of-order texts are not dates.
    ['DD/MM/YYYY', '31/04/2026', null],
    ['DD/MM/YYYY', '29/02/2027', null],
    ['DD/MM/YYYY', '10/13/2026', null],
    ['MM/DD/YYYY', '13/10/2026', null],
    ['DD/MM/YYYY', '07/10/26', null],
    ['DD/MM/YYYY', '07/10', null],
    ['DD/MM/YYYY', '00/10/2026', null],
    ['DD/MM/YYYY', '01/01/0000', null],
    ['DD/MM/YYYY', 'tomorrow', null],
    ['DD/MM/YYYY', '07/10/2026x', null],
  ])('%s reads %j as %j', (format, text, expected) => {
    expect(parseDateText(text, format)).toBe(expected);
  });

  it.each<[DateFormat, string]>([
    ['DD/MM/YYYY', '07/10/2026'],
    ['MM/DD/YYYY', '10/07/2026'],
    ['YYYY-MM-DD', '2026-10-07'],
  ])('%s shows 2026-10-07 as %s and reads it back', (format, shown) => {
    expect(formatDateText('2026-10-07', format)).toBe(shown);
    expect(parseDateText(shown, format)).toBe('2026-10-07');
    expect(formatDateText('', format)).toBe('');
  });
});

function Field({
  initial = '',
  format,
  onChange,
  min,
  max,
}: {
  initial?: string;
  format?: DateFormat;
  onChange?: (value: string) => void;
  min?: string;
  max?: string;
}) {
  const [value, setValue] = useState(initial);
  const field = (
    <form aria-label="Form">
      <DateField
        aria-label="Due date"
        value={value}
        min={min}
        max={max}
        onChange={(next) => {
          setValue(next);
          onChange?.(next);
        }}
      />
      <output>{value}</output>
    </form>
  );
  return format ? (
    <DateFormatContext.Provider value={format}>{field}</DateFormatContext.Provider>
  ) : (
    field
  );
}

const input = () => screen.getByRole('textbox', { name: 'Due date' }) as HTMLInputElement;
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });
const held = () => document.querySelector('output')!.textContent;
const form = () => screen.getByRole('form', { name: 'Form' }) as HTMLFormElement;
/** The error message tied to the field while it is marked invalid, or null. */
const problemOf = (field: HTMLInputElement) => {
  if (field.getAttribute('aria-invalid') !== 'true') return null;
  const problem = describedBy(field).find((element) => element.classList.contains('field-problem'));
  return problem?.textContent ?? null;
};
/** The elements that describe the field, in order. */
function describedBy(field: HTMLElement): HTMLElement[] {
  const ids = (field.getAttribute('aria-describedby') ?? '').split(/\s+/).filter(Boolean);
  return ids.map((id) => document.getElementById(id)).filter((element) => element !== null);
}

describe('DateField', () => {
  it('shows and takes the date in the account format', () => {
    const onChange = vi.fn();
    render(<Field initial="2026-10-07" format="MM/DD/YYYY" onChange={onChange} />);
    expect(input().value).toBe('10/07/2026');
    expect(input().placeholder).toBe('MM/DD/YYYY');
    type('12/24/2026');
    expect(held()).toBe('2026-12-24');
    // Tidied when the field is left, with the value unchanged.
    type('1-2-2027');
    fireEvent.blur(input());
    expect(input().value).toBe('01/02/2027');
    expect(held()).toBe('2027-01-02');
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it('uses the default format outside a provider', () => {
    render(<Field initial="2026-10-07" />);
    expect(input().value).toBe('07/10/2026');
  });

  it('holds no date for text it cannot read, and says so beside the field once it is left', () => {
    render(<Field initial="2026-10-07" format="DD/MM/YYYY" />);
    type('31/02/2026');
    expect(held()).toBe('');
    expect(input().value).toBe('31/02/2026');
    expect(form().checkValidity()).toBe(false);
    expect(input().validationMessage).toBe('Enter a date as DD/MM/YYYY.');
    fireEvent.blur(input());
    expect(problemOf(input())).toBe('Enter a date as DD/MM/YYYY.');
    expect(input().title).toBe('');
    // A half-typed date is not overwritten by the empty value it stands for.
    type('28/02/202');
    expect(input().value).toBe('28/02/202');
    type('28/02/2026');
    expect(held()).toBe('2026-02-28');
    expect(form().checkValidity()).toBe(true);
    // Mended: the message is gone and the name is the label's.
    expect(problemOf(input())).toBeNull();
    expect(describedBy(input()).map((element) => element.textContent)).toEqual([
      'Alt+Down opens the calendar.',
    ]);
    expect(screen.getByRole('textbox', { name: 'Due date' })).toBe(input());
    type('');
    expect(held()).toBe('');
    expect(form().checkValidity()).toBe(true);
  });

  it('hands text it cannot read to a caller that keeps it, and shows what the caller puts back', () => {
    const kept: string[] = [];
    function Keeper() {
      const [state, setState] = useState({ value: '2026-10-07', text: '' });
      return (
        <>
          <DateField
            aria-label="Due date"
            value={state.value}
            onChange={(value) => setState((now) => ({ ...now, value }))}
            heldText={state.text}
            onHeldTextChange={(text) => {
              kept.push(text);
              setState((now) => ({ ...now, text }));
            }}
          />
          <button type="button" onClick={() => setState({ value: '', text: '0103' })}>
            Back to 0103
          </button>
          <button type="button" onClick={() => setState({ value: '2026-12-24', text: '' })}>
            Back to a date
          </button>
          <button type="button" onClick={() => setState({ value: '2026-01-03', text: '0103' })}>
            A date and old text
          </button>
        </>
      );
    }
    render(<Keeper />);
    type('2412');
    type('24122026');
    type('24/12/2026');
    expect(kept).toEqual(['2412', '24122026', '']);
    fireEvent.click(screen.getByRole('button', { name: 'Back to 0103' }));
    expect(input().value).toBe('0103');
    fireEvent.click(screen.getByRole('button', { name: 'Back to a date' }));
    expect(input().value).toBe('24/12/2026');
    // A date wins over text kept for no date.
    fireEvent.click(screen.getByRole('button', { name: 'A date and old text' }));
    expect(input().value).toBe('03/01/2026');
    expect(kept).toHaveLength(3);
  });

  it('names itself by its label, not by its problem, before and after a save finds one', () => {
    render(
      <form aria-label="Form">
        <label htmlFor="due">Due Date</label>
        <DateField
          id="due"
          value=""
          required
          requiredMessage="Due date is required."
          onChange={() => {}}
        />
      </form>,
    );
    const field = screen.getByRole('textbox', { name: 'Due Date' }) as HTMLInputElement;
    // Leaving an empty field says nothing; a save that finds it empty does.
    fireEvent.blur(field);
    expect(problemOf(field)).toBeNull();
    act(() => expect(form().checkValidity()).toBe(false));
    expect(problemOf(field)).toBe('Due date is required.');
    expect(screen.getByRole('textbox', { name: 'Due Date' })).toBe(field);
  });

  it.each<[string, string]>([
    // 23:30 on 10 March in UTC is already 11 March in Auckland and still 10 March in Los Angeles.
    ['Pacific/Auckland', '2026-03-11'],
    ['America/Los_Angeles', '2026-03-10'],
    ['UTC', '2026-03-10'],
  ])('marks today in the account zone %s as %s', (zone, today) => {
    vi.setSystemTime(new Date('2026-03-10T23:30:00Z'));
    try {
      render(
        <DateZoneContext.Provider value={zone}>
          <Field />
        </DateZoneContext.Provider>,
      );
      fireEvent.click(screen.getByRole('button', { name: 'Choose date: Due date' }));
      expect(document.querySelector<HTMLElement>('[data-today]')?.dataset.date).toBe(today);
      expect(document.activeElement?.getAttribute('data-date')).toBe(today);
    } finally {
      vi.useRealTimers();
    }
  });

  it("takes the PC's today without a zone or with one it does not know", () => {
    const now = Date.parse('2026-03-10T23:30:00Z');
    const local = new Date(now);
    const pc = `${local.getFullYear()}-${String(local.getMonth() + 1).padStart(2, '0')}-${String(local.getDate()).padStart(2, '0')}`;
    expect(todayIn(null, now)).toBe(pc);
    expect(todayIn('Mars/Olympus', now)).toBe(pc);
    expect(todayIn('Pacific/Auckland', now)).toBe('2026-03-11');
  });

  it('refuses a date outside min and max with the bound in the account format', () => {
    render(<Field format="DD/MM/YYYY" min="2026-01-01" max="2026-12-31" />);
    type('31/12/2025');
    expect(form().checkValidity()).toBe(false);
    expect(input().validationMessage).toBe('Choose 01/01/2026 or later.');
    type('01/01/2027');
    expect(input().validationMessage).toBe('Choose 31/12/2026 or earlier.');
  });

  it('follows a new account format', () => {
    const view = render(<Field initial="2026-10-07" format="DD/MM/YYYY" />);
    view.rerender(<Field initial="2026-10-07" format="YYYY-MM-DD" />);
    expect(input().value).toBe('2026-10-07');
  });
});

describe('DateField picker', () => {
  const toggle = () => screen.getByRole('button', { name: 'Choose date: Due date' });
  const grid = () => screen.queryByRole('dialog', { name: 'Due date' });
  const focusedDay = () => (document.activeElement as HTMLElement).dataset.date;

  it('walks the days by keyboard, picks with Enter and gives the focus back to the text', () => {
    render(<Field initial="2026-01-30" format="DD/MM/YYYY" />);
    fireEvent.click(toggle());
    expect(toggle().getAttribute('aria-expanded')).toBe('true');
    expect(focusedDay()).toBe('2026-01-30');
    const key = (name: string) => fireEvent.keyDown(document.activeElement!, { key: name });
    key('ArrowRight');
    key('ArrowRight');
    expect(focusedDay()).toBe('2026-02-01');
    expect(screen.getByText('February 2026')).toBeTruthy();
    key('ArrowDown');
    key('ArrowUp');
    key('ArrowLeft');
    expect(focusedDay()).toBe('2026-01-31');
    // A month on from the 31st lands on the last day of February.
    key('PageDown');
    expect(focusedDay()).toBe('2026-02-28');
    key('Home');
    expect(focusedDay()).toBe('2026-02-23');
    fireEvent.click(document.activeElement!);
    expect(grid()).toBeNull();
    expect(held()).toBe('2026-02-23');
    expect(input().value).toBe('23/02/2026');
    expect(document.activeElement).toBe(input());
  });

  it('closes on Escape without a change, focus back in the text', () => {
    render(<Field initial="2026-03-10" />);
    fireEvent.click(toggle());
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(grid()).toBeNull();
    expect(held()).toBe('2026-03-10');
    expect(document.activeElement).toBe(input());
  });

  it('leaves its button out of the Tab order and opens from the text with Alt+Down', () => {
    render(
      <form aria-label="Form">
        <DateField aria-label="Due date" value="2026-03-10" onChange={() => {}} />
        <input aria-label="Due time" />
      </form>,
    );
    // Tab from the date goes to the time: the only tab stops after the date are the form's own.
    const stops = [...form().querySelectorAll<HTMLElement>('input, button')].filter(
      (element) => element.tabIndex >= 0,
    );
    expect(stops.map((element) => element.getAttribute('aria-label'))).toEqual([
      'Due date',
      'Due time',
    ]);
    expect(toggle().tabIndex).toBe(-1);
    // The field says how to reach the grid without the button.
    expect(describedBy(input()).map((element) => element.textContent)).toEqual([
      'Alt+Down opens the calendar.',
    ]);
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    expect(grid()).toBeNull();
    fireEvent.keyDown(input(), { key: 'ArrowDown', altKey: true });
    expect(grid()).not.toBeNull();
    expect(focusedDay()).toBe('2026-03-10');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(document.activeElement).toBe(input());
    // A click on the button still opens it.
    fireEvent.click(toggle());
    expect(grid()).not.toBeNull();
  });

  it('opens on the typed date and keeps days outside min and max from being picked', () => {
    render(<Field format="DD/MM/YYYY" min="2026-05-10" />);
    type('12/05/2026');
    fireEvent.click(toggle());
    expect(focusedDay()).toBe('2026-05-12');
    const early = document.querySelector<HTMLButtonElement>('[data-date="2026-05-09"]')!;
    expect(early.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(early);
    expect(held()).toBe('2026-05-12');
    expect(grid()).not.toBeNull();
  });

  it('closes when something else is pressed', () => {
    render(<Field />);
    fireEvent.click(toggle());
    fireEvent.pointerDown(document.body);
    expect(grid()).toBeNull();
  });
});
