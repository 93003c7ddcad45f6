// @vitest-environment happy-dom
// A field's problem: read out once through its live region when it appears, and a form's check
// that says every problem and focuses the first field that has one.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { DateField } from './date-field';
import { DateFormatContext } from './date-field/date-format-context';
import { checkFormFields } from './field-problem';
import { TimeField } from './time-field';

afterEach(cleanup);

function Form() {
  const [date, setDate] = useState('');
  const [time, setTime] = useState('');
  return (
    <DateFormatContext.Provider value="DD/MM/YYYY">
      <form aria-label="Form" noValidate>
        <input aria-label="Title" />
        <input aria-label="Off" required disabled />
        <DateField aria-label="Date" value={date} onChange={setDate} />
        <TimeField aria-label="Time" required value={time} onChange={setTime} />
      </form>
    </DateFormatContext.Provider>
  );
}

const field = (name: string) => screen.getByRole('textbox', { name }) as HTMLInputElement;
const type = (name: string, text: string) =>
  fireEvent.change(field(name), { target: { value: text } });
const form = () => screen.getByRole('form', { name: 'Form' }) as HTMLFormElement;
const regions = () => [...document.querySelectorAll<HTMLElement>('[aria-live="polite"]')];

/** Every text the live regions came to hold, in order, as a screen reader would hear them. */
function listen() {
  const heard: string[] = [];
  const last = new Map<Element, string>();
  let changes = 0;
  const note = (records: MutationRecord[]) => {
    changes += records.length;
    for (const record of records) {
      const node = record.target;
      const region = (node instanceof Element ? node : node.parentElement)?.closest('[aria-live]');
      if (!region) continue;
      const text = region.textContent ?? '';
      if (text === (last.get(region) ?? '')) continue;
      last.set(region, text);
      if (text !== '') heard.push(text);
    }
  };
  const observer = new MutationObserver(note);
  for (const region of regions())
    observer.observe(region, { childList: true, characterData: true, subtree: true });
  return {
    heard: () => {
      note(observer.takeRecords());
      return heard;
    },
    /** How many times the regions were touched at all. */
    changes: () => {
      note(observer.takeRecords());
      return changes;
    },
  };
}

describe('field problems', () => {
  it('are read out once when they appear and again only when they say something else', async () => {
    render(<Form />);
    // The regions are there, empty, before anything goes wrong.
    expect(regions()).toHaveLength(2);
    expect(regions().map((region) => region.textContent)).toEqual(['', '']);
    const ear = listen();

    type('Date', '31/02');
    await act(async () => {});
    // Typing is not leaving: nothing yet.
    expect(ear.heard()).toEqual([]);
    fireEvent.blur(field('Date'));
    await act(async () => {});
    expect(ear.heard()).toEqual(['Enter a date as DD/MM/YYYY.']);
    // More keys that leave the same problem, and renders of the form, say nothing more: the
    // region is not even touched.
    const touched = ear.changes();
    type('Date', '31/02/20');
    type('Date', '31/02/202');
    fireEvent.blur(field('Date'));
    await act(async () => {});
    expect(ear.heard()).toEqual(['Enter a date as DD/MM/YYYY.']);
    expect(ear.changes()).toBe(touched);
    // Mended, then broken and left again: a new appearance, read again.
    type('Date', '28/02/2026');
    await act(async () => {});
    type('Date', '28/02');
    fireEvent.blur(field('Date'));
    await act(async () => {});
    expect(ear.heard()).toEqual(['Enter a date as DD/MM/YYYY.', 'Enter a date as DD/MM/YYYY.']);
  });

  it('are all said by a form check, which focuses the first field in order that has one', async () => {
    render(<Form />);
    field('Title').focus();
    type('Date', '31/02/2026');
    let ready = true;
    act(() => {
      ready = checkFormFields(form());
    });
    expect(ready).toBe(false);
    // The disabled field is skipped; the date comes before the time.
    expect(document.activeElement).toBe(field('Date'));
    expect(regions().map((region) => region.textContent)).toEqual([
      'Enter a date as DD/MM/YYYY.',
      'Enter a time.',
    ]);
    expect(field('Time').getAttribute('aria-invalid')).toBe('true');

    type('Date', '28/02/2026');
    type('Time', '09:15');
    act(() => {
      ready = checkFormFields(form());
    });
    expect(ready).toBe(true);
    expect(checkFormFields(null)).toBe(true);
  });
});
