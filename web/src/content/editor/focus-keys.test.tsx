// @vitest-environment happy-dom
// Tab in the rich editor indents where it can and otherwise keeps the focus in the text, so that
// the keys typed after it are never lost to the next control; in both editors Ctrl+Tab moves on
// and back, and Escape reaches the dialog unless it ends an input method's composition.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { Editor } from '@tiptap/react';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NativeDialog } from '../../kit/native-dialog';
import { createEditorExtensions, markdownToEditorHtml } from './editor-content';
import { serializeMarkdown } from './markdown-serializer';
import { SourceEditor } from './source-editor';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

let editor: Editor | null = null;
afterEach(() => {
  cleanup();
  editor?.destroy();
  editor = null;
  document.body.replaceChildren();
});

/** A dialog with an editor's host between other fields. */
function dialogHost(): HTMLElement {
  const dialog = document.createElement('dialog');
  dialog.open = true;
  dialog.innerHTML =
    '<input aria-label="Title"><button tabindex="-1">Bold</button><div class="host"></div>' +
    '<button disabled>Upload</button><input type="hidden"><button>Cancel</button>';
  document.body.append(dialog);
  return dialog.querySelector<HTMLElement>('.host')!;
}

/** The Markdown source field in a dialog between other fields, focused. */
async function openSource(text: string): Promise<Editor> {
  const host = dialogHost();
  const view = render(
    <SourceEditor
      label="Content"
      value={text}
      maxLength={1_000}
      onChange={() => {}}
      onLimit={() => {}}
    />,
    { container: host },
  );
  const field = await waitFor(() => {
    const element = view.container.querySelector<HTMLElement & { editor?: Editor }>(
      '[role=textbox]',
    );
    expect(element?.editor).toBeTruthy();
    return element!;
  });
  act(() => field.editor!.view.focus());
  return field.editor!;
}

/** An editor in a dialog between other fields, its caret at the end of the text `at`. */
function open(markdown: string, at: string): Editor {
  const created = new Editor({
    element: dialogHost(),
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

  const editors: [string, () => Promise<Editor> | Editor][] = [
    ['the rich editor', () => open('Some words', 'words')],
    ['the Markdown source', () => openSource('Some words')],
  ];

  it.each(['rich editor', 'Markdown source'])(
    'leaves Escape in the %s to the dialog around it, unless it ends a composition',
    async (kind) => {
      const onRequestClose = vi.fn();
      const view = render(
        <NativeDialog isOpen modal={false} onRequestClose={onRequestClose}>
          {kind === 'rich editor' ? (
            <div className="host" />
          ) : (
            <SourceEditor
              label="Content"
              value="Some words"
              maxLength={1_000}
              onChange={() => {}}
              onLimit={() => {}}
            />
          )}
        </NativeDialog>,
      );
      let target: Editor;
      if (kind === 'rich editor') {
        target = new Editor({
          element: view.container.querySelector<HTMLElement>('.host')!,
          extensions: createEditorExtensions({ maxLength: () => 10_000, report: () => {} }),
          content: markdownToEditorHtml('Some words'),
        });
        editor = target;
      } else {
        target = await waitFor(() => {
          const field = view.container.querySelector<HTMLElement & { editor?: Editor }>(
            '[role=textbox]',
          );
          expect(field?.editor).toBeTruthy();
          return field!.editor!;
        });
      }
      act(() => target.view.focus());
      // The editors read the key's legacy code, as the engine gives it.
      press(target, 'Escape', { isComposing: true, keyCode: 27 });
      press(target, 'Escape', { keyCode: 229 });
      expect(onRequestClose).not.toHaveBeenCalled();
      press(target, 'Escape', { keyCode: 27 });
      expect(onRequestClose).toHaveBeenCalledTimes(1);
      view.unmount();
    },
  );

  it.each(editors)(
    'leaves %s with Ctrl+Tab and Ctrl+Shift+Tab, past what Tab would not reach',
    async (_, make) => {
      const target = await make();
      expect(press(target, 'Tab', { ctrlKey: true })).toBe(false);
      expect(document.activeElement?.textContent).toBe('Cancel');

      act(() => target.view.focus());
      expect(press(target, 'Tab', { ctrlKey: true, shiftKey: true })).toBe(false);
      expect(document.activeElement?.getAttribute('aria-label')).toBe('Title');
    },
  );
});
