// @vitest-environment happy-dom
// Keys that reach the page after a click they were typed before go back to the field they were
// typed in, through the field's owner (a controlled React input), and nothing else moves; a save
// started by that click waits for them. Every form's saves are checked in screens/late-keys.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AFTER_TYPING,
  acceptLateKeys,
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

function Form() {
  const [title, setTitle] = useState('Morning str');
  return (
    <form>
      <input
        aria-label="Title"
        value={title}
        maxLength={14}
        onChange={(e) => setTitle(e.target.value)}
      />
      <output aria-label="Saved">{title}</output>
      <input aria-label="Notes" defaultValue="" />
      <input aria-label="High" type="radio" name="priority" />
    </form>
  );
}

// A key event made now (so stamped before whatever is dispatched after it).
const key = (key: string, init: KeyboardEventInit = {}, type = 'keydown') =>
  new KeyboardEvent(type, { key, bubbles: true, cancelable: true, ...init });

// Each key pressed and released, made now.
const strokes = (keys: string[]) => keys.flatMap((name) => [key(name), key(name, {}, 'keyup')]);
const downs = (events: KeyboardEvent[]) => events.filter((event) => event.type === 'keydown');

function clickInto(element: HTMLElement) {
  element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
  element.focus();
}

function typedBeforeClick(title: HTMLInputElement, clicked: HTMLElement, keys: string[]) {
  title.focus();
  title.setSelectionRange(title.value.length, title.value.length);
  const late = strokes(keys);
  clickInto(clicked);
  for (const event of late) document.activeElement?.dispatchEvent(event);
  return downs(late);
}

describe('keepKeystrokeOrder', () => {
  it.each([
    ['a radio', 'High'],
    ['another text field', 'Notes'],
  ])('puts late keys that landed on %s back into the typed field', (_, clickedName) => {
    render(<Form />);
    const title = screen.getByLabelText<HTMLInputElement>('Title');
    const clicked = screen.getByLabelText<HTMLInputElement>(clickedName);
    const late = typedBeforeClick(title, clicked, ['e', 't', 'c', 'h']);
    expect(screen.getByLabelText('Saved').textContent).toBe('Morning stretch'.slice(0, 14));
    expect(late.every((event) => event.defaultPrevented)).toBe(true);
    expect(screen.getByLabelText<HTMLInputElement>('Notes').value).toBe('');
    expect(document.activeElement).toBe(clicked);
  });

  it('gives each late key to the field it was typed in when two clicks overtook them', () => {
    render(<Form />);
    const title = screen.getByLabelText<HTMLInputElement>('Title');
    const notes = screen.getByLabelText<HTMLInputElement>('Notes');
    title.focus();
    title.setSelectionRange(title.value.length, title.value.length);
    const forTitle = strokes(['e', 't']);
    clickInto(notes);
    const forNotes = strokes(['o', 'k']);
    clickInto(screen.getByLabelText('High'));
    for (const event of [...forTitle, ...forNotes]) document.activeElement?.dispatchEvent(event);
    expect([title.value, notes.value]).toEqual(['Morning stret', 'ok']);
  });

  it('replays Backspace and keeps the caret where the typing was', () => {
    render(<Form />);
    const title = screen.getByLabelText<HTMLInputElement>('Title');
    typedBeforeClick(title, screen.getByLabelText('High'), ['Backspace', 'R']);
    expect(title.value).toBe('Morning stR');
    expect(title.selectionStart).toBe('Morning stR'.length);
  });

  it('leaves keys typed after the click, shortcuts and keys without a prior text field alone', () => {
    render(<Form />);
    const title = screen.getByLabelText<HTMLInputElement>('Title');
    const radio = screen.getByLabelText('High');
    title.focus();
    clickInto(radio);
    const after = key('x');
    radio.dispatchEvent(after);
    expect(after.defaultPrevented).toBe(false);

    title.focus();
    const shortcut = key('s', { ctrlKey: true });
    clickInto(radio);
    radio.dispatchEvent(shortcut);
    expect(shortcut.defaultPrevented).toBe(false);

    radio.focus();
    const fromRadio = key('y');
    clickInto(screen.getByLabelText('Notes'));
    document.activeElement?.dispatchEvent(fromRadio);
    expect(fromRadio.defaultPrevented).toBe(false);
    expect(title.value).toBe('Morning str');
  });

  it('lets a save wait for late keys after a click that left a text field, and no longer', async () => {
    render(<Form />);
    const title = screen.getByLabelText<HTMLInputElement>('Title');
    const radio = screen.getByLabelText('High');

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
    setTimeout(() => {
      for (const event of late) document.activeElement?.dispatchEvent(event);
    }, 0);
    expect(await settled).toBe('Morning stretc');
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
        <button type="submit">Save</button>
        <button type="button" {...{ [AFTER_TYPING]: '' }} onClick={() => onSave(`closed ${text}`)}>
          Close
        </button>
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
    setTimeout(() => {
      for (const event of keys) document.activeElement?.dispatchEvent(event);
    }, 0);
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

  it('lets a submit when no recent press left a text field, and an unmarked click, through at once', () => {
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
        return event.key.length === 1;
      },
    });
    screen.getByLabelText('Rich').focus();
    const keys = downs(strokes(['o', 'k', 'Escape']));
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.pointerDown(save);
    save.focus();
    for (const event of keys) save.dispatchEvent(event);
    stopTaking();
    expect(taken).toEqual(['o', 'k', 'Escape']);
    expect(keys.map((event) => event.defaultPrevented)).toEqual([true, true, false]);
  });
});
