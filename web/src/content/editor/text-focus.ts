// A request for the Markdown editor to take the focus, with the caret at the start, at the end,
// where it was, or at a place kept earlier: taken once, by whichever of its two editors shows the
// text when it is ready.
import { Selection, TextSelection } from '@tiptap/pm/state';
import type { Node as ProseNode } from '@tiptap/pm/model';
import type { Editor } from '@tiptap/react';

export interface TextFocus {
  /** A place is one the editor showing the text reported (see `onCaretChange`). */
  caret: 'start' | 'end' | 'kept' | number;
  /** Given up once the person presses a key or a pointer button before the editor takes it: an
   * editor that opens takes the focus so, never from where the person went on meanwhile. */
  gentle?: boolean;
}

const taken = new WeakSet<TextFocus>();
const givenUp = new WeakSet<TextFocus>();

// An editor in a panel that is still opening cannot take the focus yet: it is tried again on
// each frame for about half a second.
const FRAMES = 30;

/** Gives up a gentle request at the person's next key or press; answers the end of the watch. */
export function giveUpOnInput(request: TextFocus, target: Document): () => void {
  const giveUp = (event: Event) => {
    if (event.isTrusted) givenUp.add(request);
  };
  const events = ['keydown', 'pointerdown'] as const;
  for (const name of events) target.addEventListener(name, giveUp, true);
  return () => {
    for (const name of events) target.removeEventListener(name, giveUp, true);
  };
}

function selectionFor(
  doc: ProseNode,
  caret: TextFocus['caret'],
  positionOf: (doc: ProseNode, place: number) => number,
): Selection | null {
  if (caret === 'kept') return null;
  if (caret === 'start') return Selection.atStart(doc);
  if (caret === 'end') return Selection.atEnd(doc);
  const at = Math.min(Math.max(0, positionOf(doc, caret)), doc.content.size);
  return TextSelection.near(doc.resolve(at));
}

/**
 * Focuses `editor` as `request` asks, once for each request, as soon as it can be focused;
 * `positionOf` turns a kept place into a position of its document.
 */
export function takeFocus(
  editor: Editor | null,
  request: TextFocus | null | undefined,
  positionOf: (doc: ProseNode, place: number) => number,
): void {
  if (!editor || editor.isDestroyed || !request || taken.has(request)) return;
  taken.add(request);
  let frames = 0;
  const attempt = () => {
    if (editor.isDestroyed || givenUp.has(request)) return;
    const { dom } = editor.view;
    const shown = typeof dom.checkVisibility === 'function' ? dom.checkVisibility() : true;
    if (!shown) {
      if (frames++ < FRAMES) requestAnimationFrame(attempt);
      return;
    }
    const selection = selectionFor(editor.state.doc, request.caret, positionOf);
    if (selection) editor.view.dispatch(editor.state.tr.setSelection(selection).scrollIntoView());
    // At once, not on the next frame as the editor's own focus command does: a key typed right
    // after the press that asked for it belongs to the text.
    editor.view.focus();
  };
  attempt();
}
