// @vitest-environment happy-dom
// The Markdown source field holds and gives back the text exactly, line by line, as a text area
// does: typing, new lines, joined lines, pasted text, its limit and a new text from outside.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SourceEditor, sourceDocument, sourceLength, sourceText } from './source-editor';

afterEach(cleanup);

async function mount(value: string, maxLength = 1_000) {
  const onChange = vi.fn();
  const onLimit = vi.fn();
  const props = { label: 'Source', className: 'note-source-input', maxLength, onChange, onLimit };
  const view = render(<SourceEditor {...props} value={value} />);
  const field = await waitFor(() => {
    const element = view.container.querySelector<HTMLElement & { editor?: Editor }>(
      '.note-source-input',
    );
    expect(element?.editor).toBeTruthy();
    return element!;
  });
  const rerender = (next: string) => view.rerender(<SourceEditor {...props} value={next} />);
  return { view, field, editor: field.editor!, onChange, onLimit, rerender };
}

/** The document position of `column` in line `line` (both from 0). */
function at(editor: Editor, line: number, column: number): number {
  let position = 0;
  editor.state.doc.forEach((_node, offset, index) => {
    if (index === line) position = offset + 1 + column;
  });
  return position;
}

describe('SourceEditor', () => {
  it.each([
    [''],
    ['one line'],
    ['ends in a line break\n'],
    ['\n'],
    ['\n\n\nthree empty lines first'],
    ['  indented\n\ttabbed\n    code'],
    ['trailing spaces   \nand a carriage\rreturn kept'],
    ['emoji 😀 and accents é\u00a0nbsp'],
  ])('holds %j exactly', async (value) => {
    const { editor, field, onChange } = await mount(value);
    expect(sourceText(editor.state.doc)).toBe(value);
    expect(sourceLength(editor.state.doc)).toBe(value.length);
    expect(field.getAttribute('role')).toBe('textbox');
    expect(field.getAttribute('aria-label')).toBe('Source');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('gives back the text as typed: characters, new lines and joined lines', async () => {
    const { editor, onChange } = await mount('# Title\n\nfirst line\nsecond line');
    act(() => void editor.commands.insertContentAt(at(editor, 2, 5), ' typed'));
    expect(onChange).toHaveBeenLastCalledWith('# Title\n\nfirst typed line\nsecond line');

    act(() => {
      editor.commands.setTextSelection(at(editor, 3, 6));
      editor.commands.keyboardShortcut('Enter');
    });
    expect(onChange).toHaveBeenLastCalledWith('# Title\n\nfirst typed line\nsecond\n line');

    act(() => {
      editor.commands.setTextSelection(at(editor, 4, 0));
      editor.commands.keyboardShortcut('Backspace');
    });
    expect(onChange).toHaveBeenLastCalledWith('# Title\n\nfirst typed line\nsecond line');
    act(() => void editor.commands.undo());
    act(() => void editor.commands.undo());
    expect(onChange).toHaveBeenLastCalledWith('# Title\n\nfirst line\nsecond line');
  });

  it('takes pasted text as plain lines and copies lines a line break apart', async () => {
    const { editor, onChange } = await mount('before after');
    act(() => {
      editor.commands.setTextSelection(at(editor, 0, 7));
      editor.view.pasteText('one\r\n\r\n**two**\nthree ');
    });
    expect(onChange).toHaveBeenLastCalledWith('before one\n\n**two**\nthree after');
    expect(editor.state.doc.childCount).toBe(4);
    const copy = editor.view.props.clipboardTextSerializer!;
    const { doc } = editor.state;
    expect(copy(doc.slice(at(editor, 0, 3), at(editor, 3, 2)), editor.view)).toBe(
      'ore one\n\n**two**\nth',
    );
  });

  it('refuses growth past the limit but lets an over-long text shrink', async () => {
    const { editor, onChange, onLimit } = await mount('12345\n789', 10);
    act(() => void editor.commands.insertContentAt(at(editor, 1, 3), '0'));
    expect(onChange).toHaveBeenLastCalledWith('12345\n7890');
    act(() => void editor.commands.insertContentAt(at(editor, 1, 4), '!'));
    expect(sourceText(editor.state.doc)).toBe('12345\n7890');
    await waitFor(() => expect(onLimit).toHaveBeenCalledTimes(1));

    cleanup();
    const over = await mount('0123456789abc', 10);
    act(() => void over.editor.commands.deleteRange({ from: 1, to: 2 }));
    expect(over.onChange).toHaveBeenLastCalledWith('123456789abc');
    expect(over.onLimit).not.toHaveBeenCalled();
  });

  it('shows a new text from outside without giving it back as a change', async () => {
    const { editor, onChange, rerender } = await mount('first');
    act(() => void editor.commands.insertContentAt(at(editor, 0, 5), '!'));
    rerender('first!');
    expect(sourceText(editor.state.doc)).toBe('first!');
    rerender('restored\ntext');
    expect(sourceText(editor.state.doc)).toBe('restored\ntext');
    expect(onChange).toHaveBeenCalledTimes(1);
    // A text from outside is not undone by the person's undo.
    act(() => void editor.commands.undo());
    expect(sourceText(editor.state.doc)).toBe('restored\ntext');
  });

  it('makes a document of the lines of a text', () => {
    expect(sourceDocument('a\n\nb')).toEqual({
      type: 'doc',
      content: [
        { type: 'sourceLine', content: [{ type: 'text', text: 'a' }] },
        { type: 'sourceLine' },
        { type: 'sourceLine', content: [{ type: 'text', text: 'b' }] },
      ],
    });
  });
});
