// A text area and the Markdown source field one above the other, the same text in boxes of the
// same size and type, so that the suite can make the same keys and clicks in both and compare what
// each leaves: its text, and its selection as text offsets.
import '../content/markdown-editor.css';
import type { Editor } from '@tiptap/react';
import { useEffect, useState } from 'react';
import { sourceText } from '../content/editor/source-document';
import { SourceEditor } from '../content/editor/source-editor';
import { sourceOffset, sourcePosition } from '../content/editor/source-offsets';
import { fixtureState, type FixtureProps } from './kit-fixtures';

export type PairSide = 'textarea' | 'field';

interface PairState {
  text: string;
  start: number;
  end: number;
  /** The selection was made from its end towards its start. */
  backward: boolean;
  /** The element with the focus holds the selection. */
  focused: boolean;
}

const textarea = () => document.querySelector<HTMLTextAreaElement>('#harness-textarea')!;
const field = () => document.querySelector<HTMLElement & { editor?: Editor }>('#harness-source')!;
const editorOf = () => field().editor!;

function state(side: PairSide): PairState {
  if (side === 'textarea') {
    const area = textarea();
    return {
      text: area.value,
      start: area.selectionStart,
      end: area.selectionEnd,
      backward: area.selectionDirection === 'backward',
      focused: document.activeElement === area,
    };
  }
  const { doc, selection } = editorOf().state;
  return {
    text: sourceText(doc),
    start: sourceOffset(doc, selection.from),
    end: sourceOffset(doc, selection.to),
    backward: selection.head < selection.anchor,
    focused: document.activeElement === field(),
  };
}

/** Focuses one side with its selection from `anchor` to `head` (text offsets). */
function select(side: PairSide, anchor: number, head = anchor) {
  if (side === 'textarea') {
    const area = textarea();
    area.focus();
    const backward = head < anchor;
    area.setSelectionRange(
      Math.min(anchor, head),
      Math.max(anchor, head),
      backward ? 'backward' : 'forward',
    );
    return;
  }
  const editor = editorOf();
  const { doc } = editor.state;
  editor.commands.focus();
  editor.commands.setTextSelection({
    from: sourcePosition(doc, anchor),
    to: sourcePosition(doc, head),
  });
}

/**
 * The point (in the page) `fraction` of a character's width past the caret place at `column` of
 * `line` in the field (past the line's end when `fraction` is over 1), after scrolling both sides
 * alike to show the line when it is out of sight; and where the same point is in the text area.
 * Every line of the text is one line high, and the first block's lines are not empty at its end
 * (unless the text is empty).
 */
function point(line: number, column: number, fraction: number) {
  const area = textarea();
  const box = field();
  const first = box.firstElementChild!;
  // An empty text has no character to measure: its one place is its start.
  let width = 0;
  if (first.firstChild?.nodeType === Node.TEXT_NODE) {
    const probe = document.createRange();
    probe.setStart(first.firstChild, 0);
    probe.setEnd(first.firstChild, 1);
    width = probe.getBoundingClientRect().width;
  }
  // The engine lays lines out on whole pixels: the pitch is read from a block of them.
  const height = first.getBoundingClientRect().height / first.textContent!.split('\n').length;
  const lineTop = () => first.getBoundingClientRect().top + line * height;
  const fieldBox = box.getBoundingClientRect();
  const top = lineTop() - fieldBox.top;
  if (top < height || top > box.clientHeight - 2 * height) {
    box.scrollTop += top - box.clientHeight / 2;
    area.scrollTop = box.scrollTop;
  }
  const left = first.getBoundingClientRect().left;
  const x = fraction > 1 ? fieldBox.right - 24 : left + (column + fraction) * width;
  // The last line shows only its upper part at the end of the scroll.
  const y = Math.min(lineTop() + height / 2, fieldBox.bottom - 6);
  const areaBox = area.getBoundingClientRect();
  return {
    field: [x, y],
    textarea: [x - fieldBox.left + areaBox.left, y - fieldBox.top + areaBox.top],
    scrolled: [box.scrollTop, area.scrollTop],
  };
}

/** The top and bottom of one side's box, in the page. */
function box(side: PairSide) {
  const { top, bottom } = (side === 'textarea' ? textarea() : field()).getBoundingClientRect();
  return { top, bottom };
}

/**
 * Whether a drag held past one side's top or bottom edge went as far as it goes: the side scrolled
 * to that end, and the selection's moving end at the text's start or end.
 */
function reached(side: PairSide, edge: 'top' | 'bottom') {
  const element = side === 'textarea' ? textarea() : field();
  const { text, start, end, backward } = state(side);
  const head = backward ? start : end;
  return edge === 'top'
    ? element.scrollTop <= 0 && head === 0
    : element.scrollTop >= element.scrollHeight - element.clientHeight - 1 && head === text.length;
}

// The engine gives a text area no keys for its undo and redo; they are the ones a person uses.
function undoKeys(event: React.KeyboardEvent) {
  if (!event.ctrlKey || event.altKey) return;
  const key = event.key.toLowerCase();
  const command = key === 'z' ? (event.shiftKey ? 'redo' : 'undo') : key === 'y' ? 'redo' : null;
  if (!command) return;
  event.preventDefault();
  document.execCommand(command);
}

/** The text area and the source field with `value`, each in the same box, wide enough that no
 * line of the suite's texts wraps. */
export default function SourcePair({ options }: FixtureProps) {
  const [value, setValue] = useState(() => String(options.value ?? ''));
  useEffect(() => {
    fixtureState.pair = { state, select, point, box, reached };
  }, []);
  return (
    <div
      className="harness-source-pair"
      style={{ display: 'grid', gap: 24, padding: 20, width: 900 }}
    >
      <textarea
        id="harness-textarea"
        className="note-source-input"
        defaultValue={value}
        spellCheck={false}
        aria-label="Text area"
        onKeyDown={undoKeys}
      />
      <SourceEditor
        id="harness-source"
        className="note-source-input"
        label="Source"
        value={value}
        maxLength={100_000}
        onChange={setValue}
        onLimit={() => {}}
      />
    </div>
  );
}
