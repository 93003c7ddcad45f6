// @vitest-environment happy-dom
// Keys that reach the page after a click they were typed before go back to the field they were
// typed in, through the field's owner (a controlled React input), and nothing else moves.
import { cleanup, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { keepKeystrokeOrder, lateKeysSettled } from './keystroke-order';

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
const key = (key: string, init: KeyboardEventInit = {}) =>
  new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });

function clickInto(element: HTMLElement) {
  element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
  element.focus();
}

function typedBeforeClick(title: HTMLInputElement, clicked: HTMLElement, keys: string[]) {
  title.focus();
  title.setSelectionRange(title.value.length, title.value.length);
  const late = keys.map((name) => key(name));
  clickInto(clicked);
  for (const event of late) document.activeElement?.dispatchEvent(event);
  return late;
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
    const late = ['e', 't', 'c', 'h'].map((name) => key(name));
    clickInto(radio);
    const settled = lateKeysSettled().then(() => title.value);
    // The engine hands the held keys over once the page is idle.
    setTimeout(() => {
      for (const event of late) document.activeElement?.dispatchEvent(event);
    }, 0);
    expect(await settled).toBe('Morning stretc');
  });
});
