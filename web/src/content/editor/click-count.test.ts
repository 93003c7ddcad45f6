// @vitest-environment happy-dom
// The editor counts a press as the web view did (the press's detail), not by its own time and
// distance from the last press; a press a script made is left to the editor's own count.
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ClickCount } from './click-count';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  vi.useRealTimers();
});

/**
 * What the editor took each press for (single, double or triple), given the web view's count of
 * each, how far right of the first it is, and how long after the one before the editor has it.
 */
function counted(details: number[], xs: number[], afters: number[]): string[] {
  vi.useFakeTimers({ toFake: ['Date'] });
  const element = document.createElement('div');
  document.body.append(element);
  editor = new Editor({
    element,
    extensions: [StarterKit, ClickCount],
    content: '<p>one two three</p>',
  });
  const { view } = editor;
  // The layout a press is placed in is the browser's; the count comes before it.
  view.posAtCoords = () => null;
  return details.map((detail, index) => {
    vi.advanceTimersByTime(afters[index]);
    const init = { bubbles: true, button: 0, detail, clientX: xs[index], clientY: 10 };
    view.dom.dispatchEvent(new MouseEvent('mousedown', init));
    const { type } = (view as unknown as { input: { lastClick: { type: string } } }).input
      .lastClick;
    return type.replace(/Click$/, '');
  });
}

describe('ClickCount', () => {
  // Presses: the web view's counts, the pixels right of the first, the milliseconds after the last.
  it.each([
    ['a double and a triple click', [1, 2, 3], [0, 0, 0], [0, 80, 80], 'single double triple'],
    // Within the editor's ten pixels and half a second, beyond the desktop's double-click distance.
    ['a press aside a double click', [1, 2, 1], [0, 0, 7], [0, 80, 80], 'single double single'],
    // The second press waited behind other input before the editor had it.
    ['a double click handled late', [1, 2], [0, 0], [0, 700], 'single double'],
    ['presses a script made', [0, 0, 0], [0, 0, 0], [0, 80, 80], 'single double triple'],
  ])('%s', (_, details, xs, afters, expected) => {
    expect(counted(details, xs, afters).join(' ')).toBe(expected);
  });

  // The count is written into the editor's own record of the last press, which it does not
  // publish: the record the editor makes itself must have the members written into it, or the
  // editor would count the next press by a record it cannot read.
  it("writes the editor's record of the last press as the editor keeps it", () => {
    const record = () =>
      (editor!.view as unknown as { input: { lastClick: object } }).input.lastClick;
    const kept = { time: expect.any(Number), x: 0, y: 10, button: 0 };
    counted([0], [0], [0]);
    expect(record()).toStrictEqual({ ...kept, type: 'singleClick' });
    editor!.destroy();
    counted([1, 2], [0, 0], [0, 80]);
    expect(record()).toStrictEqual({ ...kept, type: 'doubleClick' });
  });
});
