// @vitest-environment happy-dom
// Keys typed into the rich-text editor that reach the page after a click on something else: the
// editor takes select-all and the typing after it in the typed order, and none of them once its
// text was replaced meanwhile (a reset after a save), where they would land at its start.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keepKeystrokeOrder } from '../kit/keystroke-order';
import { MarkdownEditor } from './markdown-editor';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

let stop: () => void = () => {};
beforeEach(() => {
  stop = keepKeystrokeOrder(window);
});
afterEach(() => {
  stop();
  cleanup();
});

const key = (name: string, init: KeyboardEventInit = {}) =>
  new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true, ...init });

async function typedThenClicked(value: string, keys: KeyboardEvent[]) {
  const onChange = vi.fn();
  const view = render(
    <>
      <MarkdownEditor value={value} onChange={onChange} label="Body" />
      <button type="button">Other</button>
    </>,
  );
  const surface = await waitFor(() => {
    const found = document.querySelector<HTMLElement & { editor?: Editor }>('.ProseMirror');
    expect(found?.editor).toBeTruthy();
    return found!;
  });
  act(() => void surface.editor!.commands.selectTextblockEnd());
  surface.focus();
  const other = screen.getByRole('button', { name: 'Other' });
  fireEvent.pointerDown(other);
  other.focus();
  return {
    view,
    onChange,
    deliver: () => act(() => keys.forEach((event) => other.dispatchEvent(event))),
  };
}

describe('late keys in the rich-text editor', () => {
  it('select all and type over it in the typed order', async () => {
    const keys = [key('a', { ctrlKey: true }), ...[...'Buy bred'].map((c) => key(c))];
    keys.push(key('ArrowLeft'), key('a'));
    const { onChange, deliver } = await typedThenClicked('Buy milk and eggs', keys);
    deliver();
    // A caret move the editor leaves to the engine cannot be repeated: the key after it is not
    // put at the place the caret had before it.
    expect(onChange).toHaveBeenLastCalledWith('Buy bred');
    expect(keys.every((event) => event.defaultPrevented)).toBe(true);
  });

  it('are dropped once the text was replaced after the click', async () => {
    const keys = [key('e'), key('s')];
    const { view, onChange, deliver } = await typedThenClicked('Buy milk', keys);
    view.rerender(
      <>
        <MarkdownEditor value="Saved and reset" onChange={onChange} label="Body" />
        <button type="button">Other</button>
      </>,
    );
    deliver();
    expect(onChange).not.toHaveBeenCalled();
    expect(document.querySelector('.ProseMirror')?.textContent).toBe('Saved and reset');
  });
});
