// @vitest-environment happy-dom
// The date field: reading and writing dates in each account format, what a form sees for text it
// cannot read, and the month grid's keyboard path.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DateFormat } from '../../model/due-text';
import { DateField } from './date-field';
import { DateFormatContext } from './date-format-context';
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

  it('holds no date for text it cannot read, and the form sees the field as invalid', () => {
    render(<Field initial="2026-10-07" format="DD/MM/YYYY" />);
    type('31/02/2026');
    expect(held()).toBe('');
    expect(input().value).toBe('31/02/2026');
    expect(input().getAttribute('aria-invalid')).toBe('true');
    expect(form().checkValidity()).toBe(false);
    expect(input().validationMessage).toBe('Enter a date as DD/MM/YYYY.');
    // A half-typed date is not overwritten by the empty value it stands for.
    type('28/02/202');
    expect(input().value).toBe('28/02/202');
    type('28/02/2026');
    expect(held()).toBe('2026-02-28');
    expect(form().checkValidity()).toBe(true);
    type('');
    expect(held()).toBe('');
    expect(form().checkValidity()).toBe(true);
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

  it('closes on Escape without a change, focus back on its button', () => {
    render(<Field initial="2026-03-10" />);
    fireEvent.click(toggle());
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(grid()).toBeNull();
    expect(held()).toBe('2026-03-10');
    expect(document.activeElement).toBe(toggle());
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
