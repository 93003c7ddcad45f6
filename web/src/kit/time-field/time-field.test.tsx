// @vitest-environment happy-dom
// The time field: reading typed times in either format, showing them in the account's, and what a
// form sees for text it cannot read.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TimeFormat } from '../../model/due-text';
import { TimeField } from './time-field';
import { TimeFormatContext } from './time-format-context';
import { formatTimeText, parseTimeText } from './time-text';

afterEach(cleanup);

describe('time text', () => {
  it.each<[string, string | null]>([
    // 24-hour text, with or without the colon and leading zero.
    ['14:30', '14:30'],
    ['1430', '14:30'],
    ['9:05', '09:05'],
    ['930', '09:30'],
    ['00:00', '00:00'],
    ['23.59', '23:59'],
    [' 07:15 ', '07:15'],
    // 12-hour text in the usual spellings; 12 AM is midnight and 12 PM noon.
    ['2:30 PM', '14:30'],
    ['2:30pm', '14:30'],
    ['2 pm', '14:00'],
    ['2:30 p.m.', '14:30'],
    ['11:59 PM', '23:59'],
    ['12:00 AM', '00:00'],
    ['12:30 am', '00:30'],
    ['12 PM', '12:00'],
    ['1230PM', '12:30'],
    ['', ''],
    ['   ', ''],
    // Never another time: out-of-range, partial and foreign texts are not times.
    ['24:00', null],
    ['12:60', null],
    ['0:30 AM', null],
    ['13:00 PM', null],
    ['9:5', null],
    ['14', null],
    ['14:3', null],
    ['12345', null],
    ['2:30 PMx', null],
    ['noon', null],
    ['pm', null],
  ])('reads %j as %j', (text, expected) => {
    expect(parseTimeText(text)).toBe(expected);
  });

  it.each<[TimeFormat, string, string]>([
    ['24h', '14:30', '14:30'],
    ['24h', '09:05', '09:05'],
    ['12h', '14:30', '2:30 PM'],
    ['12h', '00:15', '12:15 AM'],
    ['12h', '12:00', '12:00 PM'],
  ])('%s shows %s as %s and reads it back', (format, value, shown) => {
    expect(formatTimeText(value, format)).toBe(shown);
    expect(parseTimeText(shown)).toBe(value);
  });

  it('shows an empty or malformed value as it is', () => {
    expect(formatTimeText('', '12h')).toBe('');
    expect(formatTimeText('25:00', '12h')).toBe('25:00');
  });
});

function Field({
  initial = '',
  format,
  onChange,
}: {
  initial?: string;
  format?: TimeFormat;
  onChange?: (value: string) => void;
}) {
  const [value, setValue] = useState(initial);
  const field = (
    <form aria-label="Form">
      <TimeField
        aria-label="Due time"
        value={value}
        onChange={(next) => {
          setValue(next);
          onChange?.(next);
        }}
      />
      <button type="button" onClick={() => setValue('')}>
        Reset
      </button>
      <output>{value}</output>
    </form>
  );
  return format ? (
    <TimeFormatContext.Provider value={format}>{field}</TimeFormatContext.Provider>
  ) : (
    field
  );
}

const input = () => screen.getByRole('textbox', { name: 'Due time' }) as HTMLInputElement;
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });
const held = () => document.querySelector('output')!.textContent;
const form = () => screen.getByRole('form', { name: 'Form' }) as HTMLFormElement;

describe('TimeField', () => {
  it('shows the time in the account format, keeps typed text and redraws it on blur', () => {
    const onChange = vi.fn();
    render(<Field initial="14:30" format="12h" onChange={onChange} />);
    expect(input().type).toBe('text');
    expect(input().value).toBe('2:30 PM');
    expect(input().placeholder).toBe('h:mm AM');
    // Typed in 24-hour form: read at once, the text left alone until the field is left.
    type('0905');
    expect(held()).toBe('09:05');
    expect(input().value).toBe('0905');
    fireEvent.blur(input());
    expect(input().value).toBe('9:05 AM');
    expect(held()).toBe('09:05');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('shows 24-hour times outside a provider and reads 12-hour text there too', () => {
    render(<Field initial="09:05" />);
    expect(input().value).toBe('09:05');
    expect(input().placeholder).toBe('HH:MM');
    type('2 pm');
    expect(held()).toBe('14:00');
    fireEvent.blur(input());
    expect(input().value).toBe('14:00');
  });

  it('holds no time for text it cannot read, and the form sees the field as invalid', () => {
    render(<Field initial="14:30" format="12h" />);
    type('2:75 PM');
    expect(held()).toBe('');
    expect(input().getAttribute('aria-invalid')).toBe('true');
    expect(input().title).toBe('Enter a time such as 2:30 PM.');
    expect(form().checkValidity()).toBe(false);
    // Left as typed on blur, so the user sees what to mend.
    fireEvent.blur(input());
    expect(input().value).toBe('2:75 PM');
    // A half-typed time is not overwritten by the empty value it stands for.
    type('2:4');
    expect(input().value).toBe('2:4');
    type('2:45 PM');
    expect(held()).toBe('14:45');
    expect(input().getAttribute('aria-invalid')).toBeNull();
    expect(form().checkValidity()).toBe(true);
  });

  it('takes a value set from outside and follows a new account format', () => {
    const view = render(<Field initial="18:00" format="24h" />);
    type('19:15');
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(input().value).toBe('');
    type('19:15');
    view.rerender(<Field initial="18:00" format="12h" />);
    expect(input().value).toBe('7:15 PM');
  });
});
