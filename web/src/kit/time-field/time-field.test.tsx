// @vitest-environment happy-dom
// The time field: reading typed times in either format, showing them in the account's, and what a
// form sees for text it cannot read.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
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
/** The error message tied to the field while it is marked invalid, or null. */
const problemOf = (field: HTMLInputElement) => {
  const id = field.getAttribute('aria-describedby');
  if (field.getAttribute('aria-invalid') !== 'true' || !id) return null;
  return document.getElementById(id)?.textContent ?? null;
};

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

  it('holds no time for text it cannot read, and says so beside the field once it is left', () => {
    render(<Field initial="14:30" format="12h" />);
    type('2:75 PM');
    expect(held()).toBe('');
    expect(form().checkValidity()).toBe(false);
    expect(input().validationMessage).toBe('Enter a time such as 2:30 PM.');
    // Left as typed on blur, so the user sees what to mend, and why beside it.
    fireEvent.blur(input());
    expect(input().value).toBe('2:75 PM');
    expect(problemOf(input())).toBe('Enter a time such as 2:30 PM.');
    expect(input().title).toBe('');
    // A half-typed time is not overwritten by the empty value it stands for.
    type('2:4');
    expect(input().value).toBe('2:4');
    type('2:45 PM');
    expect(held()).toBe('14:45');
    expect(problemOf(input())).toBeNull();
    expect(screen.getByRole('textbox', { name: 'Due time' })).toBe(input());
    expect(form().checkValidity()).toBe(true);
    // The next slip shows only once the field is left again.
    type('2:7');
    expect(problemOf(input())).toBeNull();
  });

  it.each<[TimeFormat, string, string, string]>([
    // A 12-hour account's hour from 1 to 12 needs AM or PM; nothing is held until it has one.
    ['12h', '2:30', '', 'Add AM or PM: 2:30 AM or 2:30 PM.'],
    ['12h', '230', '', 'Add AM or PM: 2:30 AM or 2:30 PM.'],
    ['12h', '12:15', '', 'Add AM or PM: 12:15 AM or 12:15 PM.'],
    ['12h', '11.05', '', 'Add AM or PM: 11:05 AM or 11:05 PM.'],
    ['12h', '2:30 pm', '14:30', ''],
    ['12h', '2:30a', '02:30', ''],
    // Written as only a 24-hour time can be: no guess.
    ['12h', '02:30', '02:30', ''],
    ['12h', '14:30', '14:30', ''],
    ['12h', '0:15', '00:15', ''],
    ['12h', '2:75', '', 'Enter a time such as 2:30 PM.'],
    ['24h', '2:30', '02:30', ''],
  ])('%s reads %j as %j, problem %j', (format, text, value, problem) => {
    render(<Field initial="09:00" format={format} />);
    type(text);
    expect(held()).toBe(value);
    expect(input().validationMessage).toBe(problem);
    // A save that checks the form finds the problem and shows it beside the field.
    act(() => void form().checkValidity());
    expect(problemOf(input())).toBe(problem || null);
  });

  it('says a required empty time is missing only when a save finds it', () => {
    render(
      <form aria-label="Form">
        <TimeField
          aria-label="At"
          value=""
          required
          requiredMessage="Time is needed."
          onChange={() => {}}
        />
      </form>,
    );
    const field = screen.getByRole('textbox', { name: 'At' }) as HTMLInputElement;
    fireEvent.blur(field);
    expect(problemOf(field)).toBeNull();
    act(() => expect(form().checkValidity()).toBe(false));
    expect(problemOf(field)).toBe('Time is needed.');
  });

  it('hands text it cannot read to a caller that keeps it, and shows what the caller puts back', () => {
    const kept: string[] = [];
    function Keeper() {
      const [state, setState] = useState({ value: '09:00', text: '' });
      return (
        <TimeFormatContext.Provider value="12h">
          <TimeField
            aria-label="Due time"
            value={state.value}
            onChange={(value) => setState((now) => ({ ...now, value }))}
            heldText={state.text}
            onHeldTextChange={(text) => {
              kept.push(text);
              setState((now) => ({ ...now, text }));
            }}
          />
          <button type="button" onClick={() => setState({ value: '', text: '2:30' })}>
            Back to 2:30
          </button>
          <button type="button" onClick={() => setState({ value: '14:45', text: '2:30' })}>
            A time and old text
          </button>
        </TimeFormatContext.Provider>
      );
    }
    render(<Keeper />);
    type('2:3');
    type('2:30');
    type('2:30 pm');
    expect(kept).toEqual(['2:3', '2:30', '']);
    type('');
    fireEvent.click(screen.getByRole('button', { name: 'Back to 2:30' }));
    expect(input().value).toBe('2:30');
    expect(input().dataset.timeValue).toBe('');
    // A time wins over text kept for no time.
    fireEvent.click(screen.getByRole('button', { name: 'A time and old text' }));
    expect(input().value).toBe('2:45 PM');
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
