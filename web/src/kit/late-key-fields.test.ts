// @vitest-environment happy-dom
// A late key applied to a text field's text and selection as the field's own editing would.
import { describe, expect, it } from 'vitest';
import { editText, type TextState } from './late-key-fields';

const key = (name: string, init: KeyboardEventInit = {}) =>
  new KeyboardEvent('keydown', { key: name, ...init });

/** A text with its selection written in it: "|" a caret, "[" and "]" a selection. */
function parse(marked: string): TextState {
  const caret = marked.indexOf('|');
  if (caret >= 0) {
    return { value: marked.replace('|', ''), start: caret, end: caret, backward: false };
  }
  const backward = marked.indexOf(']') < marked.indexOf('[');
  const value = marked.replace('[', '').replace(']', '');
  const [a, b] = [marked.indexOf('['), marked.indexOf(']')];
  const start = Math.min(a, b);
  const end = Math.max(a, b) - 1;
  return { value, start, end, backward };
}

function show(state: TextState | string): string {
  if (typeof state === 'string') return state;
  const { value, start, end, backward } = state;
  if (start === end) return value.slice(0, start) + '|' + value.slice(start);
  const [open, close] = backward ? [']', '['] : ['[', ']'];
  return value.slice(0, start) + open + value.slice(start, end) + close + value.slice(end);
}

describe('editText', () => {
  it.each([
    ['a letter at the caret', 'Buy |milk', key('x'), 'Buy x|milk'],
    ['a letter over the selection', 'Buy [milk]', key('b'), 'Buy b|'],
    ['an emoji whole', 'ok|', key('🍞'), 'ok🍞|'],
    ['Backspace', 'Buy milk|', key('Backspace'), 'Buy mil|'],
    ['Backspace over a surrogate pair', 'a🍞|', key('Backspace'), 'a|'],
    ['Backspace at the start', '|milk', key('Backspace'), '|milk'],
    ['Delete', 'Buy| milk', key('Delete'), 'Buy|milk'],
    [
      'Ctrl+Backspace a word',
      'Buy fresh milk|',
      key('Backspace', { ctrlKey: true }),
      'Buy fresh |',
    ],
    ['Ctrl+A', 'Buy| milk', key('a', { ctrlKey: true }), '[Buy milk]'],
    ['Ctrl+A, then a letter', '[Buy milk]', key('B', { shiftKey: true }), 'B|'],
    ['ArrowLeft', 'Buy milk|', key('ArrowLeft'), 'Buy mil|k'],
    ['ArrowLeft over a selection', 'Buy [milk]', key('ArrowLeft'), 'Buy |milk'],
    ['Shift+ArrowLeft', 'Buy milk|', key('ArrowLeft', { shiftKey: true }), 'Buy mil]k['],
    ['Shift+ArrowRight back', 'Buy mil]k[', key('ArrowRight', { shiftKey: true }), 'Buy milk|'],
    ['Ctrl+ArrowLeft', 'Buy fresh milk|', key('ArrowLeft', { ctrlKey: true }), 'Buy fresh |milk'],
    ['Ctrl+ArrowRight', '|Buy fresh', key('ArrowRight', { ctrlKey: true }), 'Buy| fresh'],
    ['Home', 'Buy milk|', key('Home'), '|Buy milk'],
    ['Shift+End', 'Buy| milk', key('End', { shiftKey: true }), 'Buy[ milk]'],
    ['a modifier', 'Buy|', key('Shift', { shiftKey: true }), 'ignored'],
    ['Escape', 'Buy|', key('Escape'), 'ignored'],
    ['Ctrl+C', 'Buy [milk]', key('c', { ctrlKey: true }), 'ignored'],
    ['another shortcut', 'Buy|', key('s', { ctrlKey: true }), 'ignored'],
    ['Tab', 'Buy|', key('Tab'), 'unreplayable'],
    ['paste', 'Buy|', key('v', { ctrlKey: true }), 'unreplayable'],
    ['cut', 'Buy [milk]', key('x', { ctrlKey: true }), 'unreplayable'],
    ['undo', 'Buy|', key('z', { ctrlKey: true }), 'unreplayable'],
    ['a line move', 'Buy|', key('ArrowUp'), 'unreplayable'],
    ['a key of an input method', 'Buy|', key('Process'), 'unreplayable'],
    ['a dead key', 'Buy|', key('Dead'), 'unreplayable'],
    ['Enter in a one-line field', 'Buy|', key('Enter'), 'submit'],
  ])('takes %s', (_, before, event, after) => {
    expect(show(editText(parse(before), event, false))).toBe(after);
  });

  it.each([
    ['Enter is a new line', 'Buy|', key('Enter'), false, 'Buy\n|'],
    ['Home is the shown line start', 'a\nb|', key('Home'), false, 'unreplayable'],
    ['Ctrl+End is the end', '|a\nb', key('End', { ctrlKey: true }), false, 'a\nb|'],
    ['the length limit stops a letter', 'abc|', key('d'), true, 'abc|'],
  ])('in a text area, %s', (_, before, event, limited, after) => {
    expect(show(editText(parse(before), event, true, limited ? 3 : -1))).toBe(after);
  });
});
