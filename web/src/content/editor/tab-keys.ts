// Tab in the rich editor: it indents or outdents a list item, or moves between table cells, where
// it can, and otherwise stays in the text, so that what is typed after it never goes to another
// control. Ctrl+Tab and Ctrl+Shift+Tab move on and back, as in the desktop's own text views.
import { Extension } from '@tiptap/react';
import { focusNextField } from '../../kit/focus-order';

export const TabKeys = Extension.create({
  name: 'tabKeys',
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
});
