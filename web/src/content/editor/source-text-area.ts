// The Markdown source field's keys and clicks that would otherwise meet the hidden blocks its
// lines are kept in, or the editor's own ways: word deletion across a block's edge, the text's
// start and end, moves up and down, every click and drag, and the keys that leave the field as
// they leave the rich editor (Ctrl+Tab, and Escape to the dialog around it).
import { Selection, TextSelection } from '@tiptap/pm/state';
import { Extension } from '@tiptap/react';
import { escapeToDialog, leavingKeys } from './focus-keys';
import { sourcePointer } from './source-pointer';
import { sourceVertical } from './source-vertical';
import { deleteWordBackward, deleteWordForward } from './source-words';

export const SourceTextArea = Extension.create({
  name: 'sourceTextArea',
  // Ahead of the editor's own Ctrl+Backspace and Ctrl+Delete, which join the blocks instead.
  priority: 1050,
  addKeyboardShortcuts() {
    const run = (command: typeof deleteWordBackward) => () =>
      command(this.editor.state, this.editor.view.dispatch, this.editor.view);
    // Ctrl+Home and Ctrl+End, which the engine does not always carry out in the field.
    const edge = (end: boolean, extend: boolean) => () => {
      const { state, view } = this.editor;
      const { doc, selection } = state;
      const head = (end ? Selection.atEnd(doc) : Selection.atStart(doc)).head;
      const anchor = extend ? selection.anchor : head;
      const target = TextSelection.between(doc.resolve(anchor), doc.resolve(head));
      view.dispatch(state.tr.setSelection(target).scrollIntoView());
      return true;
    };
    return {
      'Mod-Backspace': run(deleteWordBackward),
      'Mod-Delete': run(deleteWordForward),
      'Mod-Home': edge(false, false),
      'Mod-End': edge(true, false),
      'Shift-Mod-Home': edge(false, true),
      'Shift-Mod-End': edge(true, true),
      ...leavingKeys(() => this.editor.view),
    };
  },
  addProseMirrorPlugins() {
    return [sourcePointer(), sourceVertical(), escapeToDialog()];
  },
});
