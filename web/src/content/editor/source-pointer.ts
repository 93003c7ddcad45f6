// Clicks and drags in the Markdown source field as the engine's text area takes them, in place of
// the editor's own (which treats the field's hidden blocks as paragraphs and line breaks as
// spaces). The press's click count is the engine's: one click puts the caret, two select a word (at
// a line's end, the line break), three the line with its line break; dragging on, or a shift-click
// later, extends the selection from its anchor by the same unit, and a drag held past the field's
// top or bottom scrolls it on. A press on the selection is left to the editor, which may start
// dragging it. Backspace or Delete on words selected so takes a space beside them along, as the
// text area's smart delete does.
import type { Node as ProseNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { sourceLineAt, sourceWordAt, type SourceRange } from './source-lines';

type Unit = 'character' | 'word' | 'line';

// How often a drag held past the field's edge scrolls it: the engine's own pace.
const AUTOSCROLL_INTERVAL = 50;

interface Gesture {
  unit: Unit;
  /** What the press that began it selected, which the selection keeps while it grows. */
  base: SourceRange;
  /** The document and selection it left, to tell whether anything else has changed them since. */
  doc: ProseNode;
  anchor: number;
  head: number;
}

function rangeAt(doc: ProseNode, pos: number, unit: Unit): SourceRange {
  if (unit === 'word') return sourceWordAt(doc, pos);
  if (unit === 'line') {
    const line = sourceLineAt(doc, pos);
    return { from: line.start, to: line.breakEnd };
  }
  return { from: pos, to: pos };
}

/** The selection from `base` out to the unit at `pos`, `base` kept whole. */
function extended(base: SourceRange, target: SourceRange) {
  return target.from >= base.from
    ? { anchor: base.from, head: Math.max(base.to, target.to) }
    : { anchor: base.to, head: Math.min(base.from, target.from) };
}

const SPACE = /[ \t\u00a0]/;
const SPACE_OR_BREAK = /[ \t\u00a0\n]/;

/**
 * What smart delete takes of words from `from` to `to`: a space before them, or else one after
 * them; null when the words begin or end with a space or have none beside them.
 */
export function smartRange(doc: ProseNode, from: number, to: number): SourceRange | null {
  const char = (pos: number) =>
    pos >= 0 && pos < doc.content.size ? doc.textBetween(pos, pos + 1, '\n') : '';
  if (SPACE_OR_BREAK.test(char(from)) || SPACE_OR_BREAK.test(char(to - 1))) return null;
  if (SPACE.test(char(from - 1))) return { from: from - 1, to };
  if (SPACE.test(char(to))) return { from, to: to + 1 };
  return null;
}

/**
 * The place in the text under a point; outside the field, the nearest inside it. A point beside
 * an empty line may land between two of the field's hidden blocks, where nothing can be typed:
 * the place is then the nearest in a line.
 */
function positionAt(view: EditorView, x: number, y: number): number | null {
  const box = view.dom.getBoundingClientRect();
  const left = Math.min(Math.max(x, box.left + 1), box.right - 1);
  const top = Math.min(Math.max(y, box.top + 1), box.bottom - 1);
  const pos = view.posAtCoords({ left, top })?.pos;
  return pos === undefined ? null : Selection.near(view.state.doc.resolve(pos)).head;
}

/**
 * Where a drag that goes on at a point reaches: past the top or the bottom of a field scrolled as
 * far as it goes, the text's start or end, as in a text area (where the pointer is past every
 * line); elsewhere the place under the point.
 */
function dragPositionAt(view: EditorView, x: number, y: number): number | null {
  const field = view.dom;
  const box = field.getBoundingClientRect();
  const { doc } = view.state;
  if (y < box.top && field.scrollTop <= 0) return Selection.atStart(doc).head;
  if (y > box.bottom && field.scrollTop >= field.scrollHeight - field.clientHeight - 1) {
    return Selection.atEnd(doc).head;
  }
  return positionAt(view, x, y);
}

/** Whether the press lands on the selected text, where a drag of the selection may start. */
function onSelection(view: EditorView, event: MouseEvent): boolean {
  if (view.state.selection.empty) return false;
  const range = view.dom.ownerDocument.getSelection();
  if (!range || range.rangeCount === 0) return false;
  for (const rect of range.getRangeAt(0).getClientRects()) {
    if (
      rect.left <= event.clientX &&
      rect.right >= event.clientX &&
      rect.top <= event.clientY &&
      rect.bottom >= event.clientY
    ) {
      return true;
    }
  }
  return false;
}

export function sourcePointer(): Plugin {
  let gesture: Gesture | null = null;

  /**
   * Selects from `anchor` to `head`; a press shows what it selected, while a drag scrolls the
   * field only by holding the pointer past its edge, as in the engine's text area.
   */
  const select = (view: EditorView, anchor: number, head: number, reveal: boolean) => {
    const { state } = view;
    if (state.selection.anchor !== anchor || state.selection.head !== head) {
      const selection = TextSelection.create(state.doc, anchor, head);
      const tr = state.tr.setSelection(selection).setMeta('pointer', true);
      view.dispatch(reveal ? tr.scrollIntoView() : tr);
    }
    if (gesture) {
      const { doc, selection } = view.state;
      gesture = { ...gesture, doc, anchor: selection.anchor, head: selection.head };
    }
  };

  /**
   * Grows the selection with the pointer while the button stays down. Held past the field's top
   * or bottom, the pointer scrolls the field on, as far as it is past the edge at each step as in
   * the engine's own text fields, and the selection with it.
   */
  const follow = (view: EditorView) => {
    const window = view.dom.ownerDocument.defaultView;
    if (!window) return;
    let pointer: { x: number; y: number } | null = null;
    let scrolling: number | null = null;

    const reach = () => {
      if (!gesture || !pointer) return;
      const pos = dragPositionAt(view, pointer.x, pointer.y);
      if (pos === null) return;
      const { anchor, head } = extended(gesture.base, rangeAt(view.state.doc, pos, gesture.unit));
      select(view, anchor, head, false);
    };
    // How far the field scrolls at a step: as far as it takes to show the pixel under the
    // pointer inside its border, in whole pixels.
    const past = () => {
      if (!pointer) return 0;
      const field = view.dom;
      const top = field.getBoundingClientRect().top + field.clientTop;
      const bottom = top + field.clientHeight;
      const by = pointer.y < top ? pointer.y - top : Math.max(pointer.y + 1 - bottom, 0);
      return Math.trunc(by);
    };
    const scroll = () => {
      if (!gesture || view.isDestroyed || gesture.doc !== view.state.doc) return stop();
      const by = past();
      if (by === 0) {
        if (scrolling !== null) window.clearInterval(scrolling);
        scrolling = null;
        return;
      }
      view.dom.scrollTop += by;
      reach();
    };
    const move = (event: MouseEvent) => {
      if (!(event.buttons & 1) || !gesture || view.isDestroyed) return stop();
      if (gesture.doc !== view.state.doc) return stop();
      pointer = { x: event.clientX, y: event.clientY };
      reach();
      if (past() !== 0 && scrolling === null) {
        scrolling = window.setInterval(scroll, AUTOSCROLL_INTERVAL);
      }
      event.preventDefault();
    };
    const stop = () => {
      if (scrolling !== null) window.clearInterval(scrolling);
      scrolling = null;
      window.removeEventListener('mousemove', move, true);
      window.removeEventListener('mouseup', stop, true);
    };
    window.addEventListener('mousemove', move, true);
    window.addEventListener('mouseup', stop, true);
  };

  const press = (view: EditorView, event: MouseEvent): boolean => {
    if (event.button !== 0 || !view.editable) return false;
    const clicks = Math.min(3, Math.max(1, event.detail));
    if (clicks === 1 && !event.shiftKey && onSelection(view, event)) return false;
    const pos = positionAt(view, event.clientX, event.clientY);
    if (pos === null) return false;
    const { state } = view;
    const { doc, selection } = state;
    const previous =
      gesture &&
      gesture.doc === doc &&
      gesture.anchor === selection.anchor &&
      gesture.head === selection.head
        ? gesture
        : null;
    if (clicks === 1 && event.shiftKey) {
      // The selection grows from its anchor, by the unit the pointer made it in.
      const unit = previous?.unit ?? 'character';
      const base = previous?.base ?? { from: selection.anchor, to: selection.anchor };
      gesture = { unit, base, doc, anchor: selection.anchor, head: selection.head };
      const { anchor, head } = extended(base, rangeAt(doc, pos, unit));
      select(view, anchor, head, true);
    } else {
      const unit: Unit = clicks === 3 ? 'line' : clicks === 2 ? 'word' : 'character';
      const base = rangeAt(doc, pos, unit);
      gesture = { unit, base, doc, anchor: selection.anchor, head: selection.head };
      select(view, base.from, base.to, true);
    }
    if (!view.hasFocus()) view.focus();
    follow(view);
    event.preventDefault();
    return true;
  };

  /** Deletes words a double click selected with the space before them, or else after them. */
  const smartDelete = (view: EditorView, event: KeyboardEvent): boolean => {
    if ((event.key !== 'Backspace' && event.key !== 'Delete') || event.altKey) return false;
    const { doc, selection } = view.state;
    if (selection.empty || gesture?.unit !== 'word' || gesture.doc !== doc) return false;
    if (gesture.anchor !== selection.anchor || gesture.head !== selection.head) return false;
    gesture = null;
    const range = smartRange(doc, selection.from, selection.to);
    if (!range) return false;
    // Undo selects what went, as in the text area.
    view.dispatch(view.state.tr.setSelection(TextSelection.create(doc, range.from, range.to)));
    view.dispatch(view.state.tr.deleteSelection().scrollIntoView());
    return true;
  };

  return new Plugin({
    key: new PluginKey('sourcePointer'),
    props: { handleDOMEvents: { mousedown: press }, handleKeyDown: smartDelete },
  });
}
