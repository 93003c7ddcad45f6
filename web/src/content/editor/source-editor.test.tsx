// @vitest-environment happy-dom
// The Markdown source field holds and gives back the text exactly, line by line, as a text area
// does: typing, new lines, joined lines, pasted text, its limit and a new text from outside, in
// whatever blocks the field keeps its lines.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { richTextLateKeys } from '../rich-text-late-keys';
import { sourceBlocks, sourceLength, sourceText } from './source-document';
import { SourceEditor } from './source-editor';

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
  const { doc } = editor.state;
  const lines = sourceText(doc).split('\n');
  let offset = column;
  for (let index = 0; index < line; index += 1) offset += lines[index].length + 1;
  let position = -1;
  doc.forEach((block, start) => {
    const length = block.textContent.length;
    if (position === -1 && offset <= length) position = start + 1 + offset;
    else offset -= length + 1;
  });
  return position;
}

/** The lines of each of the field's blocks. */
function blockLines(editor: Editor): number[] {
  const lines: number[] = [];
  editor.state.doc.forEach((block) => lines.push(block.textContent.split('\n').length));
  return lines;
}

describe('SourceEditor', () => {
  it.each([
    [''],
    ['one line'],
    ['ends in a line break\n'],
    ['\n'],
    ['\n\n\nthree empty lines first'],
    ['  indented\n\ttabbed\n    code'],
    ['trailing spaces   \nkept'],
    ['emoji 😀 and accents é\u00a0nbsp'],
  ])('holds %j exactly', async (value) => {
    const { editor, field, onChange } = await mount(value);
    expect(sourceText(editor.state.doc)).toBe(value);
    expect(sourceLength(editor.state.doc)).toBe(value.length);
    expect(field.getAttribute('role')).toBe('textbox');
    expect(field.getAttribute('aria-label')).toBe('Source');
    expect(onChange).not.toHaveBeenCalled();
  });

  // A text written on another system: each CRLF pair and lone CR is a line break, as a text area
  // holds it when it takes the text, and keys typed into such a line land where they were typed.
  it('holds CRLF and lone CR as line breaks and types where the caret is', async () => {
    const crlf = 'line 01\r\nline 02 alpha beta gamma\r\nline 03\r\n';
    const { editor, field, onChange, rerender } = await mount(crlf);
    const held = 'line 01\nline 02 alpha beta gamma\nline 03\n';
    expect(sourceText(editor.state.doc)).toBe(held);
    act(() => {
      field.focus();
      editor.commands.setTextSelection(at(editor, 1, 8));
    });
    await typeAsTheEngine(editor, field, 'hi ');
    const typed = held.replace('alpha', 'hi alpha');
    expect(sourceText(editor.state.doc)).toBe(typed);
    expect(onChange).toHaveBeenLastCalledWith(typed);
    expect(editor.state.selection.head).toBe(at(editor, 1, 11));
    // Undone, the text is the one it was given, as it was given: no change was made.
    act(() => void editor.commands.undo());
    expect(onChange).toHaveBeenLastCalledWith(crlf);
    rerender(crlf);
    expect(sourceText(editor.state.doc)).toBe(held);

    // Lone CRs are lines of their own, and count as lines where the field cuts its blocks.
    const lone = Array.from({ length: 10 }, (_, index) => `r${index}`).join('\r');
    rerender(lone);
    expect(sourceText(editor.state.doc)).toBe(lone.replaceAll('\r', '\n'));
    expect(blockLines(editor)).toEqual([8, 2]);
    act(() => void editor.commands.setTextSelection(at(editor, 9, 2)));
    await typeAsTheEngine(editor, field, '!');
    expect(onChange).toHaveBeenLastCalledWith(`${lone.replaceAll('\r', '\n')}!`);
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

    // Backspace at a line's start inside a block is the engine's own deletion of the line break;
    // a key that came late goes through the same as the field's late keys.
    act(() => {
      editor.commands.setTextSelection(at(editor, 4, 0));
      richTextLateKeys(editor).take(new KeyboardEvent('keydown', { key: 'Backspace' }));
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
    expect(blockLines(editor)).toEqual([4]);
    const copy = editor.view.props.clipboardTextSerializer!;
    const { doc } = editor.state;
    expect(copy(doc.slice(at(editor, 0, 3), at(editor, 3, 2)), editor.view)).toBe(
      'ore one\n\n**two**\nth',
    );
  });

  // A new note's field is one empty line; a click below it may land past its block, where
  // nothing can be typed: what is pasted then goes into the line, not onto a new one.
  it('pastes into an empty text clicked below its line without a line break before it', async () => {
    const { editor, onChange } = await mount('');
    const { view } = editor;
    view.posAtCoords = () => ({ pos: view.state.doc.content.size, inside: -1, affinity: 0 });
    const click = { bubbles: true, button: 0, detail: 1, clientX: 20, clientY: 200 };
    act(() => {
      view.dom.dispatchEvent(new MouseEvent('mousedown', click));
      view.dom.dispatchEvent(new MouseEvent('mouseup', click));
    });
    act(() => view.pasteText('ABC'));
    expect(onChange).toHaveBeenLastCalledWith('ABC');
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

  it.each([
    ['', ['']],
    ['a\n\nb', ['a\n\nb']],
    [lines(8), [lines(8)]],
    [lines(9), [lines(8), 'line 8']],
    [
      lines(20) + '\n',
      [
        lines(8),
        lines(16).slice(lines(8).length + 1),
        lines(20).slice(lines(16).length + 1) + '\n',
      ],
    ],
    [
      ['x'.repeat(300), 'y'.repeat(300), 'z'].join('\n'),
      ['x'.repeat(300), 'y'.repeat(300) + '\nz'],
    ],
    ['w'.repeat(2_000) + '\nshort', ['w'.repeat(2_000), 'short']],
  ])('cuts %j into blocks of whole lines', (text, blocks) => {
    expect(sourceBlocks(text)).toEqual(blocks);
    expect(sourceBlocks(text).join('\n')).toBe(text);
  });

  it('keeps a long text in blocks of a few lines through pastes, new lines and joins', async () => {
    const { editor, onChange } = await mount('start end', 100_000);
    const pasted = Array.from({ length: 100 }, (_, index) => `pasted ${index}`).join('\n');
    act(() => {
      editor.commands.setTextSelection(at(editor, 0, 6));
      editor.view.pasteText(pasted);
    });
    const text = `start ${pasted}end`;
    expect(onChange).toHaveBeenLastCalledWith(text);
    expect(sourceLength(editor.state.doc)).toBe(text.length);
    expect(Math.max(...blockLines(editor))).toBeLessThanOrEqual(8);
    // The caret stays right after what was pasted, wherever the blocks were cut.
    expect(editor.state.selection.head).toBe(at(editor, 99, 9));
    act(() => void editor.commands.undo());
    expect(sourceText(editor.state.doc)).toBe('start end');

    // New lines typed one after another: each letter lands where the caret was.
    const typed = await mount('', 100_000);
    act(() => {
      for (let line = 0; line < 30; line += 1) {
        if (line > 0) typed.editor.commands.keyboardShortcut('Enter');
        typed.editor.commands.insertContent(`${line}`);
      }
    });
    const typedLines = Array.from({ length: 30 }, (_, line) => `${line}`);
    expect(typed.onChange).toHaveBeenLastCalledWith(typedLines.join('\n'));
    expect(Math.max(...blockLines(typed.editor))).toBeLessThanOrEqual(16);

    // Backspace at a block's first line and Delete at its last join lines, as in a text area.
    const joined = await mount(lines(20), 100_000);
    expect(blockLines(joined.editor)).toEqual([8, 8, 4]);
    act(() => {
      joined.editor.commands.setTextSelection(at(joined.editor, 8, 0));
      joined.editor.commands.keyboardShortcut('Backspace');
    });
    const afterBackspace = lines(20).replace('line 7\nline 8', 'line 7line 8');
    expect(joined.onChange).toHaveBeenLastCalledWith(afterBackspace);
    expect(joined.editor.state.selection.head).toBe(at(joined.editor, 7, 6));
    act(() => {
      joined.editor.commands.setTextSelection(at(joined.editor, 14, 7));
      joined.editor.commands.keyboardShortcut('Delete');
    });
    expect(joined.onChange).toHaveBeenLastCalledWith(
      afterBackspace.replace('line 15\nline 16', 'line 15line 16'),
    );
  });

  it("deletes words across block edges and reaches the text's ends, as a text area", async () => {
    const { editor, onChange } = await mount(lines(20), 100_000);
    expect(blockLines(editor)).toEqual([8, 8, 4]);
    const keys = richTextLateKeys(editor);
    const press = (key: string) =>
      act(() => void keys.take(new KeyboardEvent('keydown', { key, ctrlKey: true })));
    // Ctrl+Backspace on a block's first line takes the word before the edge and the line break.
    act(() => void editor.commands.setTextSelection(at(editor, 8, 0)));
    press('Backspace');
    const joined = lines(20).replace('line 7\nline 8', 'line line 8');
    expect(onChange).toHaveBeenLastCalledWith(joined);
    // Ctrl+Delete at a block's last line's end takes the line break and the word after it.
    act(() => void editor.commands.setTextSelection(at(editor, 14, 7)));
    press('Delete');
    expect(onChange).toHaveBeenLastCalledWith(joined.replace('line 15\nline 16', 'line 15 16'));
    press('Home');
    expect(editor.state.selection.head).toBe(at(editor, 0, 0));
    press('End');
    expect(editor.state.selection.head).toBe(at(editor, 17, 7));
  });

  it('keeps the caret at the end of a line where a grown block is cut', async () => {
    const { editor, onChange } = await mount(`A\n${lines(7)}`, 100_000);
    expect(blockLines(editor)).toEqual([8]);
    // Sixteen pasted lines end the second block of the three they make; typing goes on there.
    const pasted = Array.from({ length: 16 }, (_, index) => `${index + 1}`).join('\n');
    act(() => {
      editor.commands.setTextSelection(at(editor, 0, 1));
      editor.view.pasteText(pasted);
    });
    expect(blockLines(editor)).toEqual([8, 8, 7]);
    act(() => void editor.commands.insertContent('!'));
    expect(onChange).toHaveBeenLastCalledWith(`A${pasted}!\n${lines(7)}`);
  });
});

/**
 * Types `text` as the engine does into the field: each character into the page's text at the
 * page's caret, read back by the editor from the changed line before the next key.
 */
async function typeAsTheEngine(editor: Editor, field: HTMLElement, text: string) {
  for (const character of text) {
    const selection = field.ownerDocument.getSelection()!;
    const node = selection.focusNode!;
    expect(node.nodeType).toBe(Node.TEXT_NODE);
    const offset = selection.focusOffset;
    const before = editor.state.doc;
    act(() => {
      (node as Text).insertData(offset, character);
      selection.collapse(node, offset + 1);
    });
    await waitFor(() => expect(editor.state.doc).not.toBe(before));
  }
}

function lines(count: number): string {
  return Array.from({ length: count }, (_, index) => `line ${index}`).join('\n');
}
