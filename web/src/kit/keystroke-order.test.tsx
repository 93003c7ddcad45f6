// @vitest-environment happy-dom
// Keys that reach the page after a click they were typed before go back to the field they were
// typed in, through the field's owner (a controlled React input), and nothing else moves; keys
// typed after a click that reach the page before it move into the field the click focused; a
// save started by that click waits for the keys typed before it. Every form's saves are checked
// in screens/late-keys.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installEngineEditing } from '../testing/engine-editing';
import {
  AFTER_TYPING,
  KEYS_IN_EVENT,
  acceptLateKeys,
  afterLateKeys,
  keepKeystrokeOrder,
  lateKeysSettled,
} from './keystroke-order';

let stop: () => void = () => {};
beforeEach(() => {
  stop = keepKeystrokeOrder(window);
});
afterEach(() => {
  stop();
  cleanup();
});

function Form({
  onEnter,
  onFocusMove,
}: {
  onEnter?: (event: ReactKeyboardEvent) => void;
  onFocusMove?: () => void;
}) {
  const [title, setTitle] = useState('Morning str');
  const [count, setCount] = useState('7');
  const [rows, setRows] = useState('2');
  return (
    <form onSubmit={(event) => event.preventDefault()}>
      <input
        aria-label="Title"
        value={title}
        maxLength={14}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={onEnter}
      />
      <output aria-label="Saved">{title}</output>
      <input aria-label="Notes" defaultValue="" />
      <input aria-label="High" type="radio" name="priority" />
      <input
        aria-label="Days"
        type="number"
        value={count}
        onChange={(e) => setCount(e.target.value)}
        onFocus={onFocusMove}
        onBlur={onFocusMove}
      />
      <output aria-label="Days saved">{count}</output>
      <select aria-label="Rows" value={rows} onChange={(e) => setRows(e.target.value)}>
        {Array.from({ length: 10 }, (_, index) => (
          <option key={index} value={String(index + 1)}>
            {index + 1}
          </option>
        ))}
      </select>
    </form>
  );
}

// A key event made now (so stamped before whatever is dispatched after it).
const key = (key: string, init: KeyboardEventInit = {}, type = 'keydown') =>
  new KeyboardEvent(type, { key, bubbles: true, cancelable: true, ...init });

// Each key pressed and released, made now.
const strokes = (keys: string[]) => keys.flatMap((name) => [key(name), key(name, {}, 'keyup')]);
const downs = (events: KeyboardEvent[]) => events.filter((event) => event.type === 'keydown');
const deliver = (events: KeyboardEvent[]) => {
  for (const event of events) (document.activeElement ?? document.body).dispatchEvent(event);
};

function clickInto(
  element: HTMLElement,
  press = new PointerEvent('pointerdown', { bubbles: true }),
) {
  element.dispatchEvent(press);
  element.focus();
}

const field = (name: string) => screen.getByLabelText<HTMLInputElement>(name);

function typedBeforeClick(typed: HTMLElement, clicked: HTMLElement, keys: KeyboardEvent[]) {
  typed.focus();
  if (typed instanceof HTMLInputElement && typed.type !== 'number') {
    typed.setSelectionRange(typed.value.length, typed.value.length);
  }
  clickInto(clicked);
  deliver(keys);
  return downs(keys);
}

describe('late keys', () => {
  it.each([
    ['a radio', 'High'],
    ['another text field', 'Notes'],
  ])('that landed on %s go back into the typed field', (_, clickedName) => {
    render(<Form />);
    const clicked = field(clickedName);
    const late = typedBeforeClick(field('Title'), clicked, strokes(['e', 't', 'c', 'h']));
    expect(screen.getByLabelText('Saved').textContent).toBe('Morning stretch'.slice(0, 14));
    expect(late.every((event) => event.defaultPrevented)).toBe(true);
    expect(field('Notes').value).toBe('');
    expect(document.activeElement).toBe(clicked);
  });

  it('go each to the field it was typed in when two clicks overtook them', () => {
    render(<Form />);
    const [title, notes] = [field('Title'), field('Notes')];
    title.focus();
    title.setSelectionRange(title.value.length, title.value.length);
    const forTitle = strokes(['e', 't']);
    clickInto(notes);
    const forNotes = strokes(['o', 'k']);
    clickInto(field('High'));
    deliver([...forTitle, ...forNotes]);
    expect([title.value, notes.value]).toEqual(['Morning stret', 'ok']);
  });

  it('keep select-all, Backspace and caret moves in order with the letters around them', () => {
    render(<Form />);
    const title = field('Title');
    fireEvent.change(title, { target: { value: 'Buy milk' } });
    typedBeforeClick(title, field('High'), [
      key('a', { ctrlKey: true }),
      ...strokes([...'Buy bred']),
      key('ArrowLeft'),
      key('a'),
      key('End'),
      key('Backspace'),
      key('d'),
    ]);
    expect(title.value).toBe('Buy bread');
    expect(title.selectionStart).toBe('Buy bread'.length);
  });

  it('never act on the clicked control, and go to the field after its own handlers', () => {
    const onEnter = vi.fn((event: ReactKeyboardEvent) => {
      if (event.key === 'Enter') event.preventDefault();
    });
    render(<Form onEnter={onEnter} />);
    const radio = field('High');
    const late = typedBeforeClick(field('Title'), radio, [
      key('s', { ctrlKey: true }),
      key('Enter'),
      key('Escape'),
    ]);
    expect(late.map((event) => event.defaultPrevented)).toEqual([true, true, true]);
    expect(onEnter.mock.calls.map(([event]) => event.key)).toEqual(['s', 'Enter', 'Escape']);
    expect(document.activeElement).toBe(radio);
    expect(field('Title').value).toBe('Morning str');
  });

  it('are dropped after one that cannot be repeated, or when their field changed or went', () => {
    const { unmount } = render(<Form />);
    const title = field('Title');
    typedBeforeClick(title, field('Notes'), [key('e'), key('Tab'), key('t'), key('c')]);
    expect([title.value, field('Notes').value]).toEqual(['Morning stre', '']);

    const press = strokes(['h']);
    title.focus();
    clickInto(field('Notes'));
    fireEvent.change(title, { target: { value: 'Changed' } });
    deliver(press);
    expect(title.value).toBe('Changed');

    const gone = strokes(['z']);
    title.focus();
    clickInto(field('Notes'));
    const notes = field('Notes');
    unmount();
    render(<input aria-label="Other" />);
    field('Other').focus();
    deliver(gone);
    expect(downs(gone)[0].defaultPrevented).toBe(true);
    expect(notes.value).toBe('');
  });

  it('reach a number field through the engine, with no focus move heard', () => {
    const stopEditing = installEngineEditing();
    try {
      const onFocusMove = vi.fn();
      render(<Form onFocusMove={onFocusMove} />);
      const [days, notes] = [field('Days'), field('Notes')];
      days.focus();
      const late = downs([key('a', { ctrlKey: true }), ...strokes(['4', '5'])]);
      clickInto(notes);
      onFocusMove.mockClear();
      deliver(late);
      expect(screen.getByLabelText('Days saved').textContent).toBe('45');
      expect(late.every((event) => event.defaultPrevented)).toBe(true);
      expect(document.activeElement).toBe(notes);
      expect(onFocusMove).not.toHaveBeenCalled();
    } finally {
      stopEditing();
    }
  });

  it('are dropped for a number field when the engine cannot edit it', () => {
    render(<Form />);
    const notes = field('Notes');
    typedBeforeClick(field('Days'), notes, [key('4')]);
    expect([field('Days').value, notes.value]).toEqual(['7', '']);
  });

  it("pick a select's option by its first letters, as its own type-ahead", () => {
    render(<Form />);
    const rows = screen.getByLabelText<HTMLSelectElement>('Rows');
    rows.focus();
    // The select took the first key itself.
    rows.dispatchEvent(key('1'));
    rows.value = '1';
    typedBeforeClick(rows, field('Notes'), [key('0')]);
    expect(rows.value).toBe('10');
  });

  it('let a save wait for them after a click that left a field, and no longer', async () => {
    render(<Form />);
    const title = field('Title');
    const radio = field('High');

    radio.focus();
    clickInto(title);
    const started = performance.now();
    await lateKeysSettled();
    expect(performance.now() - started).toBeLessThan(100);

    title.focus();
    title.setSelectionRange(title.value.length, title.value.length);
    const late = strokes(['e', 't', 'c', 'h']);
    clickInto(radio);
    const settled = lateKeysSettled().then(() => title.value);
    // The engine hands the held keys over once the page is idle.
    setTimeout(() => deliver(late), 0);
    expect(await settled).toBe('Morning stretc');
  });
});

describe('keys typed after a click that reach the page before it', () => {
  it('move from where they went nowhere into the field the click focused, before later keys', () => {
    render(
      <div>
        <button type="button">List</button>
        <input aria-label="Due" />
      </div>,
    );
    const due = field('Due');
    screen.getByRole('button', { name: 'List' }).focus();
    const press = new PointerEvent('pointerdown', { bubbles: true });
    const early = strokes(['1']);
    deliver(early);
    clickInto(due, press);
    deliver(strokes(['7']));
    // The later key is the engine's to type; it finds the moved one before it.
    expect(due.value).toBe('1');
    expect(due.selectionStart).toBe(1);
  });

  it('are taken back from the field they landed in, unless it changed since', () => {
    render(<Form />);
    const [title, notes] = [field('Title'), field('Notes')];
    const typeAtEnd = (text: string) => {
      const event = key(text);
      title.dispatchEvent(event);
      fireEvent.change(title, { target: { value: title.value + text } });
      return event;
    };
    title.focus();
    let press = new PointerEvent('pointerdown', { bubbles: true });
    typeAtEnd('o');
    typeAtEnd('k');
    clickInto(notes, press);
    notes.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
    expect([title.value, notes.value]).toEqual(['Morning str', 'ok']);

    title.focus();
    press = new PointerEvent('pointerdown', { bubbles: true });
    typeAtEnd('!');
    fireEvent.change(title, { target: { value: 'Other' } });
    clickInto(notes, press);
    notes.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
    expect([title.value, notes.value]).toEqual(['Other', 'ok']);
  });
});

describe('holding what a click starts', () => {
  function SaveForm({ onSave }: { onSave: (text: string) => void }) {
    const [text, setText] = useState('Buy ');
    return (
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onSave(text);
        }}
      >
        <textarea aria-label="Body" value={text} onChange={(e) => setText(e.target.value)} />
        <div data-testid="footer">
          <button type="submit">Save</button>
          <button
            type="button"
            {...{ [AFTER_TYPING]: '' }}
            onClick={() => onSave(`closed ${text}`)}
          >
            Close
          </button>
        </div>
        <button type="button" onClick={() => onSave(`other ${text}`)}>
          Other
        </button>
      </form>
    );
  }

  /** Types into the body, then presses and clicks `name` and delivers `late` only after it. */
  function typeThenClick(name: string, late: string[], clicks = 1) {
    const body = screen.getByLabelText<HTMLTextAreaElement>('Body');
    body.focus();
    body.setSelectionRange(body.value.length, body.value.length);
    const keys = strokes(late);
    const button = screen.getByRole('button', { name });
    fireEvent.pointerDown(button);
    button.focus();
    for (let count = 0; count < clicks; count += 1) fireEvent.click(button);
    setTimeout(() => deliver(keys), 0);
  }

  it.each([
    ['a submit (once for a double click)', 'Save', 2, 'Buy milk\n'],
    ['a click on a marked control', 'Close', 1, 'closed Buy milk\n'],
  ])('holds %s until the late keys are in', async (_, name, clicks, saved) => {
    const onSave = vi.fn();
    render(<SaveForm onSave={onSave} />);
    typeThenClick(name, ['m', 'i', 'l', 'k', 'Enter'], clicks);
    expect(onSave).not.toHaveBeenCalled();
    await waitFor(() => expect(onSave).toHaveBeenCalledWith(saved));
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('lets a submit when no recent press left a field, and an unmarked click, through at once', () => {
    const onSave = vi.fn();
    render(<SaveForm onSave={onSave} />);
    const save = screen.getByRole('button', { name: 'Save' });
    save.focus();
    fireEvent.pointerDown(save);
    fireEvent.click(save);
    expect(onSave).toHaveBeenLastCalledWith('Buy ');
    typeThenClick('Other', []);
    expect(onSave).toHaveBeenLastCalledWith('other Buy ');
  });

  it('lets what a press starts go at once when the desktop vouched that the keys are in', async () => {
    const onSave = vi.fn();
    render(<SaveForm onSave={onSave} />);
    const body = screen.getByLabelText<HTMLTextAreaElement>('Body');
    const press = (name: string, vouch: 'just before' | 'earlier' | 'never') => {
      body.focus();
      const button = screen.getByRole('button', { name });
      if (vouch === 'just before') window.dispatchEvent(new Event(KEYS_IN_EVENT));
      fireEvent.pointerDown(button);
      button.focus();
      fireEvent.click(button);
    };
    press('Save', 'just before');
    expect(onSave).toHaveBeenLastCalledWith('Buy ');
    press('Close', 'just before');
    expect(onSave).toHaveBeenLastCalledWith('closed Buy ');
    const tidy = vi.fn();
    afterLateKeys(tidy);
    fireEvent.pointerUp(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(tidy).toHaveBeenCalled());

    // A word that did not come with the press counts for nothing: the press may have overtaken
    // keys, as one the desktop did not hand over in order.
    onSave.mockClear();
    window.dispatchEvent(new Event(KEYS_IN_EVENT));
    await new Promise((resolve) => setTimeout(resolve, 80));
    press('Save', 'earlier');
    expect(onSave).not.toHaveBeenCalled();
    await waitFor(() => expect(onSave).toHaveBeenCalledWith('Buy '));
    onSave.mockClear();
    press('Close', 'never');
    expect(onSave).not.toHaveBeenCalled();
    await waitFor(() => expect(onSave).toHaveBeenCalledWith('closed Buy '));
  });

  it('lets a held click go as soon as a key typed after the press comes, before that key', () => {
    const onSave = vi.fn();
    render(<SaveForm onSave={onSave} />);
    const body = screen.getByLabelText<HTMLTextAreaElement>('Body');
    body.focus();
    body.setSelectionRange(4, 4);
    const late = strokes(['o', 'k']);
    const close = screen.getByRole('button', { name: 'Close' });
    fireEvent.pointerDown(close);
    close.focus();
    fireEvent.click(close);
    deliver(late);
    expect(onSave).not.toHaveBeenCalled();
    deliver([key('x')]);
    expect(onSave).toHaveBeenCalledWith('closed Buy ok');
  });

  it('counts a marked control pressed and let go in place as clicked when the page moved it', async () => {
    const onSave = vi.fn();
    render(<SaveForm onSave={onSave} />);
    const close = screen.getByRole('button', { name: 'Close' });
    const footer = screen.getByTestId('footer');
    const at = { bubbles: true, clientX: 40, clientY: 300 };
    close.dispatchEvent(new PointerEvent('pointerdown', at));
    // Something shown above it moved it down before the release.
    footer.dispatchEvent(new PointerEvent('pointerup', at));
    fireEvent.click(footer);
    await waitFor(() => expect(onSave).toHaveBeenCalledWith('closed Buy '));

    onSave.mockClear();
    close.dispatchEvent(new PointerEvent('pointerdown', at));
    footer.dispatchEvent(new PointerEvent('pointerup', { ...at, clientY: 360 }));
    fireEvent.click(footer);
    await act(async () => {});
    expect(onSave).not.toHaveBeenCalled();
  });

  it("runs a field's tidying once the late keys are in and the pointer is up", async () => {
    render(<SaveForm onSave={() => {}} />);
    const body = screen.getByLabelText<HTMLTextAreaElement>('Body');
    body.focus();
    const tidy = vi.fn();
    afterLateKeys(tidy);
    expect(tidy).toHaveBeenCalledTimes(1);

    const late = strokes(['m']);
    const other = screen.getByRole('button', { name: 'Other' });
    fireEvent.pointerDown(other);
    other.focus();
    afterLateKeys(tidy);
    deliver(late);
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(tidy).toHaveBeenCalledTimes(1);
    fireEvent.pointerUp(other);
    await waitFor(() => expect(tidy).toHaveBeenCalledTimes(2));
  });

  it('hands late keys to a content-editable editor through its own editing, not the clicked control', () => {
    render(
      <div>
        <div data-testid="surface">
          <div aria-label="Rich" contentEditable suppressContentEditableWarning />
        </div>
        <button type="button">Save</button>
      </div>,
    );
    const taken: string[] = [];
    const stopTaking = acceptLateKeys(screen.getByTestId('surface'), {
      editable: () => true,
      take: (event) => {
        taken.push(event.key);
        return event.key.length === 1 || event.key === 'Escape';
      },
    });
    screen.getByLabelText('Rich').focus();
    const keys = downs(strokes(['o', 'k', 'Escape', 'ArrowUp', 'x']));
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.pointerDown(save);
    save.focus();
    for (const event of keys) save.dispatchEvent(event);
    stopTaking();
    // A line move it cannot take leaves no place for the keys after it.
    expect(taken).toEqual(['o', 'k', 'Escape', 'ArrowUp']);
    expect(keys.every((event) => event.defaultPrevented)).toBe(true);
  });
});
