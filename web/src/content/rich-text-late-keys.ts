// Keys typed into the rich-text editor that reach the page only after a click took the focus
// away: the editor takes them through its own key bindings and input rules, as typing would.
import { Selection } from '@tiptap/pm/state';
import type { Editor } from '@tiptap/react';
import type { LateKeyTaker } from '../kit/keystroke-order';

/** How many code units the last character of `text` takes: two for a surrogate pair. */
function lastCharacterLength(text: string): number {
  const code = text.charCodeAt(text.length - 1);
  return text.length > 1 && code >= 0xdc00 && code <= 0xdfff ? 2 : 1;
}

export function richTextLateKeys(editor: Editor): LateKeyTaker {
  return {
    editable: () => !editor.isDestroyed && editor.isEditable,
    // Replaced text or a moved selection (a reset after a save) leaves no place for a late key.
    mark: () => {
      const { doc, selection } = editor.state;
      return () =>
        !editor.isDestroyed && editor.state.doc === doc && editor.state.selection.eq(selection);
    },
    take: (event) => {
      if (editor.isDestroyed) return false;
      const { view } = editor;
      if (view.someProp('handleKeyDown', (handle) => handle(view, event))) return true;
      const { state } = view;
      const { from, to, empty, $from } = state.selection;
      if (event.key === 'Backspace' || event.key === 'Delete') {
        if (!empty) {
          view.dispatch(state.tr.deleteSelection());
          return true;
        }
        const parent = $from.parent;
        const offset = $from.parentOffset;
        if (event.key === 'Backspace' && offset > 0) {
          const before = parent.textBetween(Math.max(0, offset - 2), offset, '', '\ufffc');
          view.dispatch(state.tr.delete(from - lastCharacterLength(before), from));
        } else if (event.key === 'Delete' && offset < parent.content.size) {
          const after = parent.textBetween(
            offset,
            Math.min(parent.content.size, offset + 2),
            '',
            '\ufffc',
          );
          const pair = after.length === 2 && lastCharacterLength(after) === 2;
          view.dispatch(state.tr.delete(from, from + (pair ? 2 : 1)));
        }
        // At a block's edge the bindings above decide; what they leave is not text editing.
        return true;
      }
      if ([...event.key].length !== 1) return false;
      const text = event.key;
      // The caret goes after what was typed, as typing leaves it, also after a select-all.
      const insert = () => {
        const tr = state.tr.insertText(text, from, to);
        return tr.setSelection(Selection.near(tr.doc.resolve(tr.mapping.map(to))));
      };
      if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, text, insert))) {
        view.dispatch(insert());
      }
      return true;
    },
  };
}
