// A press on an editor's selection drags it as in a plain text area, however far the pointer's
// first move goes.
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { Extension } from '@tiptap/react';

/** The editor's record of a press it is following. */
interface Press {
  mightDrag: unknown;
  didMove: boolean;
  event: MouseEvent;
}

function pressOf(view: EditorView): Press | null {
  const press = (view as unknown as { input?: { mouseDown?: Press | null } }).input?.mouseDown;
  return press && press.event instanceof MouseEvent && typeof press.didMove === 'boolean'
    ? press
    : null;
}

// How far the pointer may move from a press before the editor gives up waiting for a drag.
const EDITOR_SLOP = 8;

/**
 * The editor gives up a drag of a press on its selection, and selects from the press instead,
 * when a move takes the pointer past its slop before the drag began. The web view begins the
 * drag on the first move past its own much smaller threshold, but only after the page has had
 * that move: a move that goes past both at once (a quick hand, or moves the desktop merged on a
 * loaded machine) would lose the drag that a text area makes of it. That one move is kept from
 * the editor; should no drag begin on it, the next move goes to the editor, which selects then.
 */
function keepFirstMoveForDrag(view: EditorView): () => void {
  // The editor follows a press on its root, the document or a shadow root in it.
  const root = view.dom.ownerDocument;
  let kept: Press | null = null;
  const moved = (event: Event) => {
    const press = pressOf(view);
    if (!press || !press.mightDrag || press.didMove || press === kept) return;
    const { clientX, clientY } = event as MouseEvent;
    if (
      Math.abs(press.event.clientX - clientX) <= EDITOR_SLOP &&
      Math.abs(press.event.clientY - clientY) <= EDITOR_SLOP
    ) {
      return;
    }
    kept = press;
    // Hidden from the editor's listener; the web view still handles it.
    event.stopPropagation();
  };
  root.addEventListener('mousemove', moved, true);
  return () => root.removeEventListener('mousemove', moved, true);
}

export const DragStart = Extension.create({
  name: 'dragStart',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('dragStart'),
        view: (view) => ({ destroy: keepFirstMoveForDrag(view) }),
      }),
    ];
  },
});
