// A request for the Markdown editor to take the focus, with the caret at the start, at the end,
// where it was, or at a place kept earlier: taken once, by whichever of its two editors shows the
// text, as soon as that can be focused; keys typed for the text before then go in after it.
import type { Node as ProseNode } from '@tiptap/pm/model';
import { Selection, TextSelection } from '@tiptap/pm/state';
import type { Editor } from '@tiptap/react';
import { noEffect, plainTyping } from '../../kit/late-key-fields';
import { richTextLateKeys } from '../rich-text-late-keys';

export interface TextFocus {
  /** A place is one the editor showing the text reported (see `onCaretChange`). */
  caret: 'start' | 'end' | 'kept' | number;
  /** Given up when another field has the focus by the time the editor can take it: an editor
   * that opens takes the focus so, never from a field the person went on to. */
  gentle?: boolean;
  /** Keys typed for the text before it could take them, in order. */
  typed?: KeyboardEvent[];
}

const started = new WeakSet<TextFocus>();
const settled = new WeakSet<TextFocus>();

// An editor in a panel that is still opening cannot take the focus yet: it is tried again on
// each frame for about half a second.
const FRAMES = 30;

const FIELDS = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';

/** The request is still to be taken (or given up). */
export function focusPending(request: TextFocus | null): request is TextFocus {
  return request !== null && !settled.has(request);
}

/** A key that types into text: what waits for a text that cannot take the focus yet. */
export function keyForText(event: KeyboardEvent): boolean {
  if (event.isComposing || (noEffect(event) && event.key !== 'Enter')) return false;
  const plainEnter = event.key === 'Enter' && !event.ctrlKey && !event.metaKey && !event.altKey;
  return plainEnter || plainTyping(event);
}

function selectionFor(
  doc: ProseNode,
  caret: TextFocus['caret'],
  positionOf: (doc: ProseNode, place: number) => number,
): Selection | null {
  if (caret === 'kept') return null;
  // In the text: a text that starts or ends with a rule or an image would otherwise have that
  // selected, and the first key typed would replace it.
  if (caret === 'start')
    return Selection.findFrom(doc.resolve(0), 1, true) ?? Selection.atStart(doc);
  if (caret === 'end')
    return Selection.findFrom(doc.resolve(doc.content.size), -1, true) ?? Selection.atEnd(doc);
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
  if (!editor || editor.isDestroyed || !request || started.has(request)) return;
  started.add(request);
  let frames = 0;
  const attempt = () => {
    if (editor.isDestroyed) return;
    const { dom } = editor.view;
    const shown = typeof dom.checkVisibility === 'function' ? dom.checkVisibility() : true;
    if (!shown && frames++ < FRAMES) {
      requestAnimationFrame(attempt);
      return;
    }
    settled.add(request);
    const active = dom.ownerDocument.activeElement;
    const elsewhere = active instanceof HTMLElement && active.matches(FIELDS) && active !== dom;
    if (!shown || (request.gentle && elsewhere)) return;
    const selection = selectionFor(editor.state.doc, request.caret, positionOf);
    if (selection) editor.view.dispatch(editor.state.tr.setSelection(selection).scrollIntoView());
    // At once, not on the next frame as the editor's own focus command does: a key typed right
    // after the press that asked for it belongs to the text.
    editor.view.focus();
    const keys = richTextLateKeys(editor);
    for (const event of request.typed?.splice(0) ?? []) keys.take(event);
  };
  attempt();
}
