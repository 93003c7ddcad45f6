// A middle click in an editor pastes the primary selection (the text last selected anywhere on
// the desktop) where it was clicked, as in every text field of the desktop.
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

// The web view pastes the primary selection on a middle click's release by itself, but hands an
// editor that reads pasted text from the paste event the clipboard's text instead; into a plain
// text field it pastes the right text. So the click's paste is taken in a hidden text field
// beside the editor (inside the same dialog, where a modal one leaves the rest of the page inert)
// and goes on from there to the editor.
function primaryCatcher(view: EditorView): HTMLTextAreaElement | null {
  const place = view.dom.parentElement;
  if (!place) return null;
  const catcher = document.createElement('textarea');
  catcher.tabIndex = -1;
  catcher.setAttribute('aria-hidden', 'true');
  // Focusable (so not hidden), yet neither seen nor in the way of the pointer.
  catcher.style.cssText =
    'position:fixed;left:0;top:0;width:1px;height:1px;padding:0;border:0;opacity:0;' +
    'pointer-events:none;resize:none;overflow:hidden';
  place.append(catcher);
  return catcher;
}

/** A paste event carrying `text` as plain text, as the editors read pasted text. */
function plainPaste(text: string): ClipboardEvent {
  const data = new DataTransfer();
  data.setData('text/plain', text);
  return new ClipboardEvent('paste', { clipboardData: data });
}

/**
 * Takes a middle button's press on the editor: the web view neither moves the caret nor pastes
 * into the editor; on the release the primary selection goes in as plain text at the pressed
 * point, and the editor has the focus with the caret after it. Answers whether it took the press.
 */
export function pastePrimarySelection(view: EditorView, event: MouseEvent): boolean {
  if (event.button !== 1 || !view.editable) return false;
  const field = primaryCatcher(view);
  if (!field) return false;
  event.preventDefault();
  const point = { left: event.clientX, top: event.clientY };
  let pasted = '';
  let done = false;
  const take = () => {
    pasted = field.value;
  };
  const end = () => {
    done = true;
    window.removeEventListener('mouseup', released, true);
    field.removeEventListener('input', take);
    field.removeEventListener('blur', lost);
    field.remove();
  };
  // The focus went elsewhere before the release (another window, a press elsewhere).
  const lost = () => {
    if (!done) end();
  };
  const finish = () => {
    if (done) return;
    end();
    if (view.isDestroyed) return;
    // Where the click was, read now: the text may have changed since the press.
    const at = view.posAtCoords(point);
    view.focus();
    if (at) {
      const { state } = view;
      view.dispatch(state.tr.setSelection(TextSelection.near(state.doc.resolve(at.pos))));
    }
    if (pasted) view.pasteText(pasted, plainPaste(pasted));
  };
  function released(up: MouseEvent) {
    if (up.button !== 1) return;
    window.removeEventListener('mouseup', released, true);
    // The web view pastes once the release's listeners have run.
    setTimeout(finish);
  }
  field.addEventListener('input', take);
  window.addEventListener('mouseup', released, true);
  field.focus({ preventScroll: true });
  field.addEventListener('blur', lost);
  return true;
}
