// How text leaves and enters an editor by the mouse: a drag moves what it holds unless Ctrl was
// held as it started, and a middle click pastes the primary selection.
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Extension } from '@tiptap/react';
import { pastePrimarySelection } from './primary-paste';

export const TextTransfer = Extension.create({
  name: 'textTransfer',
  addProseMirrorPlugins() {
    // The web view gives a drop the modifiers that the keyboard's last key left, held or not;
    // the drag's start has them as they were then, and decides (GTK's convention).
    let copying = false;
    return [
      new Plugin({
        key: new PluginKey('textTransfer'),
        props: {
          dragCopies(event) {
            if (event.type === 'dragstart') copying = event.ctrlKey;
            return copying;
          },
          handleDOMEvents: { mousedown: pastePrimarySelection },
        },
      }),
    ];
  },
});
