// The keys that move the focus in and out of the rich editor. Tab indents or outdents a list item,
// or moves between table cells, where it can, and otherwise stays in the text, so that what is
// typed after it never goes to another control. Ctrl+Tab and Ctrl+Shift+Tab move on and back, as
// in the desktop's own text views, and Escape is left to the dialog around the editor.
import { Plugin } from '@tiptap/pm/state';
import { Extension } from '@tiptap/react';
import { focusNextField } from '../../kit/focus-order';

export const FocusKeys = Extension.create({
  name: 'focusKeys',
  // After the list items' and the tables' own Tab keys.
  priority: 10,
  addKeyboardShortcuts() {
    const leave = (backwards: boolean) => {
      focusNextField(this.editor.view.dom, backwards);
      // Kept either way: the window's own Ctrl+Tab would take the focus out of the page.
      return true;
    };
    return {
      Tab: () => this.editor.isEditable,
      'Shift-Tab': () => this.editor.isEditable,
      'Mod-Tab': () => leave(false),
      'Shift-Mod-Tab': () => leave(true),
    };
  },
  addProseMirrorPlugins() {
    return [
      new Plugin({
        props: {
          handleDOMEvents: {
            // The editor would mark Escape as its own and do nothing with it, and the dialog takes
            // no key already taken: passed on untouched, it closes the dialog as in any field.
            keydown: (_view, event) => event.key === 'Escape' && !event.isComposing,
          },
        },
      }),
    ];
  },
});
