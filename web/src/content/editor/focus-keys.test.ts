// @vitest-environment happy-dom
// Tab in the rich editor indents where it can and otherwise keeps the focus in the text, so that
// the keys typed after it are never lost to the next control; Ctrl+Tab moves on and back, and
// Escape reaches the dialog.
import { Editor } from '@tiptap/react';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, markdownToEditorHtml } from './editor-content';
import { serializeMarkdown } from './markdown-serializer';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  document.body.replaceChildren();
});

/** An editor in a dialog between other fields, its caret at the end of the text `at`. */
function open(markdown: string, at: string): Editor {
  const dialog = document.createElement('dialog');
  dialog.open = true;
  dialog.innerHTML =
    '<input aria-label="Title"><button tabindex="-1">Bold</button><div class="host"></div>' +
    '<button disabled>Upload</button><input type="hidden"><button>Cancel</button>';
  document.body.append(dialog);
  const created = new Editor({
    element: dialog.querySelector<HTMLElement>('.host')!,
    extensions: createEditorExtensions({ maxLength: () => 10_000, report: () => {} }),
    content: markdownToEditorHtml(markdown),
  });
  let end = -1;
  created.state.doc.descendants((node, pos) => {
    if (node.isText && node.text?.endsWith(at)) end = pos + node.text.length;
  });
  created.view.dispatch(
    created.state.tr.setSelection(TextSelection.create(created.state.doc, end)),
  );
  created.view.focus();
  editor = created;
  return created;
}

/** Presses a key in the editor; answers whether the engine would still do its own with it. */
function press(target: Editor, key: string, modifiers: KeyboardEventInit = {}): boolean {
  const event = new KeyboardEvent('keydown', {
    key,
    bubbles: true,
    cancelable: true,
    ...modifiers,
  });
  target.view.dom.dispatchEvent(event);
  return !event.defaultPrevented;
}

describe('Tab, Ctrl+Tab and Escape in the rich editor', () => {
  it.each([
    ['the first list item', '- one\n- two', 'one', {}, '- one\n- two'],
    ['a later list item', '- one\n- two', 'two', {}, '- one\n  - two'],
    ['a nested list item, backwards', '- one\n  - two', 'two', { shiftKey: true }, '- one\n- two'],
    ['a heading', '# Plans', 'Plans', {}, '# Plans'],
    ['a paragraph', 'Some words', 'words', {}, 'Some words'],
    ['a paragraph, backwards', 'Some words', 'words', { shiftKey: true }, 'Some words'],
    ['a quote', '> quoted', 'quoted', {}, '> quoted'],
    ['a code block', '```\nmake\n```', 'make', {}, '```\nmake\n```'],
  ])('in %s keeps the focus in the text', (_, markdown, at, modifiers, after) => {
    const target = open(markdown, at);
    expect(press(target, 'Tab', modifiers)).toBe(false);
    expect(serializeMarkdown(target.state.doc)).toBe(after);
    expect(target.view.hasFocus()).toBe(true);
  });

  it('moves to the next table cell', () => {
    const target = open('| a | b |\n| --- | --- |\n| c | d |', 'a');
    expect(press(target, 'Tab')).toBe(false);
    expect(target.state.selection.$from.parent.textContent).toBe('b');
  });

  it('leaves Escape to the dialog, as every other field does', () => {
    const target = open('Some words', 'words');
    // The editor reads the key's legacy code, as the engine gives it.
    expect(press(target, 'Escape', { keyCode: 27 })).toBe(true);
  });

  it('leaves the text with Ctrl+Tab and Ctrl+Shift+Tab, past what Tab would not reach', () => {
    const target = open('Some words', 'words');
    expect(press(target, 'Tab', { ctrlKey: true })).toBe(false);
    expect(document.activeElement?.textContent).toBe('Cancel');

    target.view.focus();
    expect(press(target, 'Tab', { ctrlKey: true, shiftKey: true })).toBe(false);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Title');
  });
});
