// @vitest-environment happy-dom
// Ctrl+Tab and Ctrl+Shift+Tab from any control move the focus as Tab and Shift+Tab do, round the
// dialog that holds it, so that the focus comes back the way it went and never leaves the page.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { moveFocusWithControlTab } from './focus-order';

let stop = () => {};
beforeEach(() => {
  document.body.innerHTML =
    '<button>Menu</button>' +
    '<dialog open><input aria-label="Title"><button tabindex="-1">Bold</button>' +
    // The engine counts an editable element as a stop of its own, the simulated page does not.
    '<div contenteditable="true" tabindex="0" aria-label="Content"><a href="#x">link</a></div>' +
    '<button disabled>Upload</button><input type="hidden"><button>Cancel</button>' +
    '<button>Save</button></dialog>';
  stop = moveFocusWithControlTab(window);
});
afterEach(() => {
  stop();
  document.body.replaceChildren();
});

const named = (name: string) =>
  [...document.querySelectorAll<HTMLElement>('input, button, [contenteditable]')].find(
    (element) => (element.getAttribute('aria-label') ?? element.textContent) === name,
  )!;
const focused = () =>
  document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent;

/** Presses a key where the focus is; answers whether the window would still act on it. */
function press(init: KeyboardEventInit & { keyCode?: number }): boolean {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  if (init.keyCode !== undefined) Object.defineProperty(event, 'keyCode', { value: init.keyCode });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return !event.defaultPrevented;
}

describe('Ctrl+Tab and Ctrl+Shift+Tab', () => {
  it.each([
    ['Cancel', {}, 'Save'],
    ['Save', {}, 'Title'],
    ['Title', { shiftKey: true }, 'Save'],
    ['Cancel', { shiftKey: true }, 'Content'],
    ['Content', {}, 'Cancel'],
    // Shift+Tab may reach the page without its key's name, by its code alone.
    ['Cancel', { shiftKey: true, key: 'Unidentified', keyCode: 9 }, 'Content'],
  ])('from %s with %j reach %s, inside the dialog', (from, modifiers, to) => {
    named(from).focus();
    expect(press({ key: 'Tab', ctrlKey: true, ...modifiers })).toBe(false);
    expect(focused()).toBe(to);
  });

  it('from nothing focused reach the first field of the page', () => {
    (document.activeElement as HTMLElement | null)?.blur();
    expect(press({ key: 'Tab', ctrlKey: true })).toBe(false);
    expect(focused()).toBe('Menu');
  });

  it('leave keys that something nearer took, and other chords, alone', () => {
    const cancel = named('Cancel');
    cancel.focus();
    cancel.addEventListener('keydown', (event) => event.preventDefault(), { once: true });
    press({ key: 'Tab', ctrlKey: true });
    expect(focused()).toBe('Cancel');
    expect(press({ key: 'Tab', ctrlKey: true, altKey: true })).toBe(true);
    expect(press({ key: 'Tab' })).toBe(true);
    expect(focused()).toBe('Cancel');
  });
});
