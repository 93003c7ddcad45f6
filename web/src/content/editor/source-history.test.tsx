// @vitest-environment happy-dom
// Undo and redo in the Markdown source field: whatever was typed, deleted, pasted or joined across
// the field's blocks, undoing every step gives the first text back and redoing them the last, and
// each step selects what a text area selects.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { richTextLateKeys } from '../rich-text-late-keys';
import { sourceText } from './source-document';
import { SourceEditor } from './source-editor';
import { sourceOffset, sourcePosition } from './source-offsets';

afterEach(cleanup);

async function mount(value: string) {
  const view = render(
    <SourceEditor
      label="Source"
      className="note-source-input"
      maxLength={100_000}
      value={value}
      onChange={vi.fn()}
      onLimit={vi.fn()}
    />,
  );
  const field = await waitFor(() => {
    const element = view.container.querySelector<HTMLElement & { editor?: Editor }>(
      '.note-source-input',
    );
    expect(element?.editor).toBeTruthy();
    return element!;
  });
  return field.editor!;
}

/** The person's input: keys as the field takes them, caret moves, pastes, undo and redo. */
function person(editor: Editor) {
  const keys = richTextLateKeys(editor);
  const input = {
    key(name: string, ctrlKey = false) {
      act(() => void keys.take(new KeyboardEvent('keydown', { key: name, ctrlKey })));
      return input;
    },
    type(text: string) {
      for (const character of text) input.key(character === '\n' ? 'Enter' : character);
      return input;
    },
    select(anchor: number, head = anchor) {
      act(() => {
        const { doc } = editor.state;
        editor.commands.setTextSelection({
          from: sourcePosition(doc, anchor),
          to: sourcePosition(doc, head),
        });
      });
      return input;
    },
    paste(text: string) {
      const clipboardData = new DataTransfer();
      clipboardData.setData('text/plain', text);
      act(() => {
        editor.view.dom.dispatchEvent(
          new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }),
        );
      });
      return input;
    },
    undo() {
      act(() => void editor.commands.undo());
      return input;
    },
    redo() {
      act(() => void editor.commands.redo());
      return input;
    },
    text: () => sourceText(editor.state.doc),
    selection() {
      const { doc, selection } = editor.state;
      return [sourceOffset(doc, selection.anchor), sourceOffset(doc, selection.head)];
    },
  };
  return input;
}

type Person = ReturnType<typeof person>;

function random(seed: number) {
  let state = seed;
  return (below: number) => {
    state = (Math.imul(state, 1_103_515_245) + 12_345) >>> 0;
    return (state >>> 8) % below;
  };
}

const lines = (count: number) =>
  Array.from({ length: count }, (_, index) => `line ${index} of words`).join('\n');

describe('undo and redo in the source field', () => {
  it.each([1, 2, 3, 4, 5, 6])(
    'give back every text exactly through random edits across blocks (seed %i)',
    async (seed) => {
      const next = random(seed);
      const first = lines(50);
      const editor = await mount(first);
      const input = person(editor);
      const texts: string[] = [];
      for (let round = 0; round < 40; round += 1) {
        const length = input.text().length;
        const at = next(length + 1);
        const choice = next(9);
        if (choice === 0) input.select(at, Math.min(length, at + next(300)));
        else if (choice <= 2) input.select(at);
        if (choice === 3) input.paste(['pasted\n'.repeat(next(30)), 'word', '\n\n'][next(3)]);
        else if (choice === 4) input.key(next(2) ? 'Backspace' : 'Delete', next(2) === 0);
        else if (choice === 5) {
          // Undone and done again: the text is as it was.
          const before = input.text();
          input.undo();
          input.redo();
          expect(input.text()).toBe(before);
        } else input.type(['x', 'ab ', '\n', 'é😀', 'line\nline\n'][next(5)]);
        texts.push(input.text());
      }
      const last = input.text();
      for (let undo = 0; undo < 200 && input.text() !== first; undo += 1) input.undo();
      expect(input.text()).toBe(first);
      for (let redo = 0; redo < 200 && input.text() !== last; redo += 1) input.redo();
      expect(input.text()).toBe(last);
    },
  );

  const text = 'alpha beta gamma\ndelta epsilon\nzeta eta';
  it.each<[string, number[], (input: Person) => unknown, number[], number[]]>([
    // What was done from which caret (or anchor and head), and what undo and redo then select.
    ['typing', [6], (input) => input.type('new '), [6, 6], [10, 10]],
    ['Backspaces', [10], (input) => input.key('Backspace').key('Backspace'), [10, 8], [8, 8]],
    ['Deletes', [6], (input) => input.key('Delete').key('Delete'), [6, 8], [6, 6]],
    ['typing, then Backspace', [6], (input) => input.type('ab').key('Backspace'), [6, 6], [7, 7]],
    // The text area keeps the offsets the deletion had, not those of that text once undone.
    ['typing, then Delete', [6], (input) => input.type('ab').key('Delete'), [8, 9], [8, 8]],
    [
      'Backspace, then typing',
      [10],
      (input) => input.key('Backspace').type('xy'),
      [10, 9],
      [11, 11],
    ],
    [
      'Ctrl+Backspace over a line break',
      [17],
      (input) => input.key('Backspace', true),
      [17, 11],
      [11, 11],
    ],
    [
      'Ctrl+Delete over a line break',
      [16],
      (input) => input.key('Delete', true),
      [16, 22],
      [16, 16],
    ],
    ['typing over a selection', [3, 20], (input) => input.type('q'), [3, 20], [4, 4]],
    [
      'Backspaces from a selection',
      [20, 3],
      (input) => input.key('Backspace').key('Backspace'),
      [20, 2],
      [2, 2],
    ],
  ])(
    'select as a text area does after %s',
    async (_what, [anchor, head = anchor], edit, undone, redone) => {
      const input = person(await mount(text));
      edit(input.select(anchor, head));
      const done = input.text();
      input.undo();
      expect([input.text(), input.selection()]).toEqual([text, undone]);
      input.redo();
      expect([input.text(), input.selection()]).toEqual([done, redone]);
    },
  );

  it('takes a run of typing back whole, however slowly typed, and a moved caret ends it', async () => {
    const input = person(await mount(text));
    vi.useFakeTimers();
    try {
      input.select(6).type('a');
      vi.advanceTimersByTime(5_000);
      input.type('b\nc').key('Backspace').select(0).type('z');
      input.undo();
      expect([input.text(), input.selection()]).toEqual([text.replace('beta', 'ab\nbeta'), [0, 0]]);
      input.undo();
      expect([input.text(), input.selection()]).toEqual([text, [6, 6]]);
      // A paste is a step of its own, and typing after it another.
      input.select(6).type('x').paste('PASTED').type('y').undo();
      expect(input.text()).toBe(text.replace('beta', 'xPASTEDbeta'));
      input.undo();
      expect([input.text(), input.selection()]).toEqual([text.replace('beta', 'xbeta'), [7, 7]]);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([19, 21, 29, 31, 32, 40])(
    'puts the caret where the last of six joins at block edges left it, after six undos and redos (seed %i)',
    async (seed) => {
      const next = random(seed);
      const editor = await mount(lines(60));
      const input = person(editor);
      let last: number[] = [];
      vi.useFakeTimers();
      try {
        for (let join = 0; join < 6; join += 1) {
          const starts: number[] = [];
          editor.state.doc.forEach((_block, at, index) => {
            if (index > 0) starts.push(sourceOffset(editor.state.doc, at + 1));
          });
          const start = starts[next(Math.min(3, starts.length))];
          // Backspace at a block's start, or Delete at the end of the block before.
          if (next(2) === 0) input.select(start).key('Backspace');
          else input.select(start - 1).key('Delete');
          last = input.selection();
          if (next(3) === 0) vi.advanceTimersByTime(1_000);
        }
        const done = input.text();
        if (next(2)) input.select(3);
        for (let step = 0; step < 6; step += 1) input.undo();
        expect(input.text()).toBe(lines(60));
        for (let step = 0; step < 6; step += 1) input.redo();
        expect([input.text(), input.selection()]).toEqual([done, last]);
      } finally {
        vi.useRealTimers();
      }
    },
  );
});
