// @vitest-environment happy-dom
// Which events render an editor's pending edit first: anything that may act on the form, but not
// the keys that only type into the editor.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editPending, editRendered, renderEditsBeforeActions } from './pending-edits';

describe('pending edits', () => {
  const owner = {};
  let stop = () => {};
  let editor: HTMLElement;
  let title: HTMLInputElement;
  beforeEach(() => {
    stop = renderEditsBeforeActions(window);
    editor = document.body.appendChild(document.createElement('div'));
    title = document.body.appendChild(document.createElement('input'));
  });
  afterEach(() => {
    stop();
    editRendered(owner);
    document.body.replaceChildren();
  });

  const key = (target: Element, init: KeyboardEventInit) =>
    target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }));

  it.each<[string, (target: { editor: HTMLElement; title: HTMLInputElement }) => void, boolean]>([
    ['a letter typed into the editor', ({ editor }) => key(editor, { key: 'a' }), false],
    [
      'Enter and Backspace in the editor',
      ({ editor }) => {
        key(editor, { key: 'Enter' });
        key(editor, { key: 'Backspace' });
      },
      false,
    ],
    ['Ctrl+S in the editor', ({ editor }) => key(editor, { key: 's', ctrlKey: true }), true],
    ['Escape in the editor', ({ editor }) => key(editor, { key: 'Escape' }), true],
    ['Enter in another field', ({ title }) => key(title, { key: 'Enter' }), true],
    [
      'a press anywhere',
      ({ title }) => title.dispatchEvent(new Event('pointerdown', { bubbles: true })),
      true,
    ],
    ['a click', ({ title }) => title.dispatchEvent(new Event('click', { bubbles: true })), true],
  ])('%s (renders it first: %s)', (_, act, renders) => {
    const hand = vi.fn();
    editPending(owner, editor, hand);
    act({ editor, title });
    expect(hand).toHaveBeenCalledTimes(renders ? 1 : 0);
    // Once rendered it waits no more.
    title.dispatchEvent(new Event('click', { bubbles: true }));
    expect(hand).toHaveBeenCalledTimes(1);
  });

  it('renders nothing once the form rendered the edit', () => {
    const hand = vi.fn();
    editPending(owner, editor, hand);
    editRendered(owner);
    title.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(hand).not.toHaveBeenCalled();
  });
});
