// The keys that move the focus in and out of the editors. Tab in the rich editor indents or
// outdents a list item, or moves between table cells, where it can, and otherwise stays in the
// text, so that what is typed after it never goes to another control. In both editors Ctrl+Tab and
// Ctrl+Shift+Tab move on and back, as from every control of the page and in the desktop's own
// text views, and Escape is left to the dialog around the editor.
import { Plugin } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { Extension } from '@tiptap/react';
import { focusNextField } from '../../kit/focus-order';

/** Ctrl+Tab and Ctrl+Shift+Tab out of the editor, for its keyboard shortcuts. */
export function leavingKeys(view: () => EditorView) {
  const leave = (backwards: boolean) => () => {
    focusNextField(view().dom, backwards, true);
    // Kept either way: the window's own Ctrl+Tab would take the focus out of the page.
    return true;
  };
  return { 'Mod-Tab': leave(false), 'Shift-Mod-Tab': leave(true) };
}

/**
 * The editor would mark Escape as its own and do nothing with it, and the dialog takes no key
 * already taken: passed on untouched, it closes the dialog as in any field. An Escape that ends
 * an input method's composition is the composition's, and the editor's as before.
 */
export function escapeToDialog(): Plugin {
  return new Plugin({
    props: {
      handleDOMEvents: {
        keydown: (view, event) =>
          event.key === 'Escape' && !event.isComposing && event.keyCode !== 229 && !view.composing,
      },
    },
  });
}

export const FocusKeys = Extension.create({
  name: 'focusKeys',
  // After the list items' and the tables' own Tab keys.
  priority: 10,
  addKeyboardShortcuts() {
    return {
      Tab: () => this.editor.isEditable,
      'Shift-Tab': () => this.editor.isEditable,
      ...leavingKeys(() => this.editor.view),
    };
  },
  addProseMirrorPlugins() {
    return [escapeToDialog()];
  },
});
