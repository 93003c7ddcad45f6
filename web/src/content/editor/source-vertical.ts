// Up and Down, PageUp and PageDown in the Markdown source field, with Shift or without, as the
// engine's text area moves the caret: a line or a page up or down from the selection, at the column
// the run of line moves began at, kept across short and empty lines until a page move. The engine's
// own move forgets that column whenever the editor sets the page's selection again, which it does
// on an empty line at the end of one of the field's hidden blocks and after every move the field
// makes itself; so the field makes all four moves, and keeps the column.
import type { Node as ProseNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

/** A run of moves up and down: where it should land across, and the selection it left. */
interface Run {
  /** Pixels from the field's left edge. */
  x: number;
  doc: ProseNode;
  anchor: number;
  head: number;
}

interface CaretBox {
  left: number;
  top: number;
  bottom: number;
}

function characterBox(text: Text, offset: number, edge: 'left' | 'right'): CaretBox | null {
  const range = text.ownerDocument.createRange();
  range.setStart(text, offset);
  range.setEnd(text, offset + 1);
  const rects = range.getClientRects();
  // A character after a line break may also answer the break's place at the end of the line
  // before: its own box is the last.
  const rect = rects[rects.length - 1];
  if (!rect) return null;
  return { left: edge === 'left' ? rect.left : rect.right, top: rect.top, bottom: rect.bottom };
}

/**
 * The caret at document position `pos` (in a block) as the field draws it: its left edge and its
 * line's top and bottom, in the page.
 */
export function caretBox(view: EditorView, pos: number): CaretBox | null {
  const $pos = view.state.doc.resolve(pos);
  if ($pos.depth === 0) return null;
  const blockDom = view.nodeDOM($pos.before(1));
  if (!(blockDom instanceof HTMLElement)) return null;
  const text = $pos.parent.textContent;
  const offset = $pos.parentOffset;
  const textNode = blockDom.firstChild instanceof Text ? blockDom.firstChild : null;
  if (textNode && offset < text.length) {
    // Before a character, or on an empty line its line break: the character's left edge.
    return characterBox(textNode, offset, 'left');
  }
  if (textNode && text.length > 0 && text[text.length - 1] !== '\n') {
    return characterBox(textNode, text.length - 1, 'right');
  }
  // The block's last line is empty: the editor shows it with a line break element.
  const last = blockDom.lastElementChild;
  if (last?.nodeName !== 'BR') return null;
  const rect = last.getBoundingClientRect();
  return { left: rect.left, top: rect.top, bottom: rect.bottom };
}

/** The place a line up (`-1`) or down (`1`) from `head` at `x`, or null when it cannot be told. */
function lineMove(view: EditorView, head: number, x: number, dir: -1 | 1): number | null {
  const field = view.dom;
  let caret = caretBox(view, head);
  if (!caret) return null;
  const { doc } = view.state;
  const lineHeight = caret.bottom - caret.top;
  const lineAt = (box: CaretBox) =>
    dir < 0 ? box.top - lineHeight / 2 : box.bottom + lineHeight / 2;
  // The text has no line there: the move goes to the text's start or end.
  const blocks = [field.firstElementChild, field.lastElementChild];
  const edge = blocks[dir < 0 ? 0 : 1]?.getBoundingClientRect();
  if (!edge) return null;
  if (dir < 0 ? lineAt(caret) < edge.top : lineAt(caret) > edge.bottom) {
    return (dir < 0 ? Selection.atStart(doc) : Selection.atEnd(doc)).head;
  }
  // The line is brought into the field's sight first, where the engine can tell its places.
  const box = field.getBoundingClientRect();
  const top = box.top + field.clientTop;
  const bottom = top + field.clientHeight;
  const y = lineAt(caret);
  if (y < top + lineHeight / 2 || y > bottom - lineHeight / 2) {
    field.scrollTop += y < top + lineHeight / 2 ? y - top - lineHeight : y - bottom + lineHeight;
    caret = caretBox(view, head);
    if (!caret) return null;
  }
  const left = Math.min(Math.max(box.left + x, box.left + 1), box.right - 1);
  const found = view.posAtCoords({ left, top: lineAt(caret) });
  return found ? Selection.near(doc.resolve(found.pos)).head : null;
}

// A page is this much of the field's height, as the engine pages a text area.
const PAGE_FRACTION = 0.8;

/** The caret's middle at `pos`, in the field's text, whatever the field's scrolling. */
function caretMiddle(view: EditorView, pos: number): number | null {
  const caret = caretBox(view, pos);
  return caret ? (caret.top + caret.bottom) / 2 + view.dom.scrollTop : null;
}

/** The place at `x` in the line at `y` (in the field's text), brought into the field's sight. */
function placeAt(view: EditorView, x: number, y: number): number | null {
  const field = view.dom;
  const box = field.getBoundingClientRect();
  const top = box.top + field.clientTop;
  if (y - field.scrollTop < top + 1 || y - field.scrollTop > top + field.clientHeight - 1) {
    field.scrollTop = y - top - field.clientHeight / 2;
  }
  const left = Math.min(Math.max(box.left + x, box.left + 1), box.right - 1);
  const found = view.posAtCoords({ left, top: y - field.scrollTop });
  return found ? Selection.near(view.state.doc.resolve(found.pos)).head : null;
}

/**
 * The place a page up (`-1`) or down (`1`) from `from` at `x`, as the engine walks it line by
 * line: the furthest line whose middle is within a page of the start's; with the first or the
 * last line within a page, the text's start or end. Null when not even one line is.
 */
function pageMove(view: EditorView, from: number, x: number, dir: -1 | 1): number | null {
  const field = view.dom;
  const height = Math.min(
    field.clientHeight,
    field.ownerDocument.defaultView?.innerHeight ?? Infinity,
  );
  const distance = Math.max(Math.floor(height * PAGE_FRACTION), 1);
  const start = caretMiddle(view, from);
  if (start === null) return null;
  const target = start + dir * distance;
  const { doc } = view.state;
  const end = (dir < 0 ? Selection.atStart(doc) : Selection.atEnd(doc)).head;
  const endMiddle = caretMiddle(view, end);
  if (endMiddle === null) return null;
  if (dir * (endMiddle - target) <= 0) return end === from ? null : end;
  // The line at a page's distance, or the one before it when its middle is further; its place
  // at `x` is read at its middle, as near its edge the engine may answer the next line's start.
  let found = placeAt(view, x, target);
  let middle = found === null ? null : caretMiddle(view, found);
  if (found !== null && middle !== null) {
    found =
      dir * (middle - target) > 0
        ? lineMove(view, found, x, dir < 0 ? 1 : -1)
        : placeAt(view, x, middle);
    middle = found === null ? null : caretMiddle(view, found);
  }
  if (found === null || middle === null || dir * (middle - start) <= 0) return null;
  return found;
}

/**
 * Scrolls the field to the caret at `pos` as the engine does after a page move: its line to the
 * field's top, or with Shift only as far as needed to show it.
 */
function revealPage(view: EditorView, pos: number, toTop: boolean): void {
  const field = view.dom;
  const caret = caretBox(view, pos);
  if (!caret) return;
  const top = field.getBoundingClientRect().top + field.clientTop;
  const bottom = top + field.clientHeight;
  if (toTop || caret.top < top) field.scrollTop += caret.top - top;
  else if (caret.bottom > bottom) field.scrollTop += caret.bottom - bottom;
}

export function sourceVertical(): Plugin {
  let run: Run | null = null;

  const move = (view: EditorView, event: KeyboardEvent): boolean => {
    const dir =
      event.key === 'ArrowUp' || event.key === 'PageUp'
        ? -1
        : event.key === 'ArrowDown' || event.key === 'PageDown'
          ? 1
          : 0;
    if (!dir || event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return false;
    if (view.composing) return false;
    const page = event.key.startsWith('Page');
    const { doc, selection } = view.state;
    const going =
      run && run.doc === doc && run.anchor === selection.anchor && run.head === selection.head
        ? run
        : null;
    // A page moves from the selection's end it goes towards, as the engine's does; a line from
    // the moving end.
    const from =
      page && !event.shiftKey ? (dir < 0 ? selection.from : selection.to) : selection.head;
    // A new run keeps the column of the moving end when extending, else of the selection's start
    // (of the end a page goes from).
    let x = going?.x;
    if (x === undefined) {
      const caret = caretBox(view, event.shiftKey || page ? from : selection.from);
      if (!caret) return false;
      x = caret.left - view.dom.getBoundingClientRect().left;
    }
    const scrolled = view.dom.scrollTop;
    const head = page ? pageMove(view, from, x, dir) : lineMove(view, from, x, dir);
    if (head === null) {
      // Nothing within a page: the engine scrolls the field instead, from where it was.
      view.dom.scrollTop = scrolled;
      return false;
    }
    const anchor = event.shiftKey ? selection.anchor : head;
    const tr = view.state.tr.setSelection(TextSelection.create(doc, anchor, head));
    if (page) {
      view.dom.scrollTop = scrolled;
      view.dispatch(tr);
      revealPage(view, head, !event.shiftKey);
    } else {
      view.dispatch(tr.scrollIntoView());
    }
    const after = view.state;
    // A page move uses the column a run of line moves kept, then forgets it, as the engine does.
    run = page
      ? null
      : { x, doc: after.doc, anchor: after.selection.anchor, head: after.selection.head };
    return true;
  };

  return new Plugin({ key: new PluginKey('sourceVertical'), props: { handleKeyDown: move } });
}
