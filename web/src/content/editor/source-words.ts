// Ctrl+Backspace and Ctrl+Delete in the Markdown source field: the word before or after the caret
// goes, and the line breaks and spaces on the way with it, across the edge between two blocks as
// across any line break. The engine finds the word as it does in a text area, by moving the page's
// selection a word; a key that comes while the field does not show its caret (a key the page gets
// only after a click took the focus away) reads the words of the text itself.
import type { Command } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { sourceOffset, sourcePosition } from './source-offsets';

type Direction = 'backward' | 'forward';

type ModifiableSelection = Selection & {
  modify?: (alter: string, direction: string, granularity: string) => void;
};

/** Where the engine's own word move from the caret ends, or null when it cannot tell. */
function engineWordEnd(view: EditorView, direction: Direction): number | null {
  if (!view.hasFocus()) return null;
  const selection = view.dom.ownerDocument.getSelection() as ModifiableSelection | null;
  if (!selection?.isCollapsed || !selection.focusNode || typeof selection.modify !== 'function') {
    return null;
  }
  const { focusNode, focusOffset } = selection;
  try {
    // The page's selection must show the field's caret, not one of a moment ago.
    if (view.posAtDOM(focusNode, focusOffset) !== view.state.selection.head) return null;
    selection.modify('extend', direction, 'word');
    const end = selection.focusNode
      ? view.posAtDOM(selection.focusNode, selection.focusOffset)
      : null;
    return end;
  } catch {
    return null;
  } finally {
    selection.collapse(focusNode, focusOffset);
  }
}

const wordLike = /[\p{L}\p{N}\p{M}_]/u;

/**
 * The end of a word move in the text itself: over what is not a word (spaces, line breaks,
 * punctuation), then over one word, as the engine moves on Linux.
 */
export function textWordEnd(text: string, offset: number, direction: Direction): number {
  const segments = [...new Intl.Segmenter(undefined, { granularity: 'word' }).segment(text)];
  const isWord = (segment: Intl.SegmentData) =>
    segment.isWordLike ?? wordLike.test(segment.segment);
  if (direction === 'backward') {
    let index = segments.findLastIndex((segment) => segment.index < offset);
    while (index >= 0 && !isWord(segments[index])) index -= 1;
    return index >= 0 ? segments[index].index : 0;
  }
  let index = segments.findIndex((segment) => segment.index + segment.segment.length > offset);
  if (index === -1) return text.length;
  while (index < segments.length && !isWord(segments[index])) index += 1;
  return index < segments.length
    ? segments[index].index + segments[index].segment.length
    : text.length;
}

// How much text around the caret a word move reads when the engine cannot make it.
const WORD_WINDOW = 4_096;

function textWordMove(view: EditorView, direction: Direction): number {
  const { doc, selection } = view.state;
  const caret = sourceOffset(doc, selection.head);
  const from = Math.max(0, caret - WORD_WINDOW);
  const to = Math.min(caret + WORD_WINDOW, sourceOffset(doc, doc.content.size));
  const text = doc.textBetween(sourcePosition(doc, from), sourcePosition(doc, to), '\n');
  return sourcePosition(doc, from + textWordEnd(text, caret - from, direction));
}

/** Deletes from the caret to the end of a word move; a selection is left to Backspace's own. */
function deleteWord(direction: Direction): Command {
  return (state, dispatch, view) => {
    if (!state.selection.empty || !view) return false;
    const caret = state.selection.head;
    const end = engineWordEnd(view, direction) ?? textWordMove(view, direction);
    if (end !== caret && dispatch) {
      dispatch(state.tr.delete(Math.min(caret, end), Math.max(caret, end)).scrollIntoView());
    }
    return true;
  };
}

export const deleteWordBackward = deleteWord('backward');
export const deleteWordForward = deleteWord('forward');
