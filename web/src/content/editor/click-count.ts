// A press in an editor counts as a single, double or triple click as the web view counts it, the
// desktop's way, rather than by the editor's own guess.
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { Extension } from '@tiptap/react';

/** The editor's record of the last press, which it counts the next press against. */
interface LastClick {
  time: number;
  x: number;
  y: number;
  type: string;
  button: number;
}

interface ViewInput {
  lastClick?: LastClick;
}

function inputOf(view: EditorView): ViewInput | null {
  const input = (view as unknown as { input?: ViewInput }).input;
  const last = input?.lastClick;
  return input && last && typeof last.time === 'number' && typeof last.type === 'string'
    ? input
    : null;
}

// The kind of press the editor must have counted last for the next one to be the n-th click.
const BEFORE = ['', '', 'singleClick', 'doubleClick'] as const;

/**
 * Sets the editor's record of the last press so that it counts this one as the web view did
 * (the press's `detail`). The editor otherwise counts a press within half a second and ten
 * pixels of the last as one more click, by the time it handles it: a press aside the word
 * just double-clicked then counts as a triple click and extends the selection instead of
 * dragging it, and a press that waited behind other input counts with the presses handled just
 * before it. The web view counts by the desktop's double-click time and distance, on the times
 * the presses were made. A press made by a script (no count) is left to the editor.
 */
export function countAsTheWebView(view: EditorView, event: MouseEvent): void {
  const input = inputOf(view);
  if (!input?.lastClick || event.detail < 1) return;
  const count = Math.min(event.detail, 3);
  input.lastClick =
    count === 1
      ? { ...input.lastClick, time: 0 }
      : {
          time: Date.now(),
          x: event.clientX,
          y: event.clientY,
          type: BEFORE[count],
          button: event.button,
        };
}

export const ClickCount = Extension.create({
  name: 'clickCount',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('clickCount'),
        props: {
          handleDOMEvents: {
            mousedown: (view, event) => {
              countAsTheWebView(view, event);
              return false;
            },
          },
        },
      }),
    ];
  },
});
