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

/** Gives up a gentle request at the person's next key or press; answers the end of the watch. */
export function giveUpOnInput(request: TextFocus, target: Document): () => void {
  const giveUp = (event: Event) => {
    if (event.isTrusted) taken.add(request);
  };
  const events = ['keydown', 'pointerdown'] as const;
  for (const name of events) target.addEventListener(name, giveUp, true);
  return () => {
    for (const name of events) target.removeEventListener(name, giveUp, true);
  };
}

/**
 * Focuses `editor` as `request` asks, once for each request; `positionOf` turns a kept place
 * into a position of its document. Answers whether it did.
 */
export function takeFocus(
  editor: Editor | null,
  request: TextFocus | null | undefined,
  positionOf: (doc: ProseNode, place: number) => number,
): boolean {
  if (!editor || editor.isDestroyed || !request || taken.has(request)) return false;
  taken.add(request);
  const { doc } = editor.state;
  const { caret } = request;
  const selection =
    caret === 'kept'
      ? null
      : caret === 'start'
        ? Selection.atStart(doc)
        : caret === 'end'
          ? Selection.atEnd(doc)
          : TextSelection.near(
              doc.resolve(Math.min(Math.max(0, positionOf(doc, caret)), doc.content.size)),
            );
  if (selection) editor.view.dispatch(editor.state.tr.setSelection(selection).scrollIntoView());
  // At once, not on the next frame as the editor's own focus command does: a key typed right
  // after the press that asked for it belongs to the text.
  editor.view.focus();
  return true;
}
