// What the formatting toolbar shows of the editor: the text style and marks at the caret, whether
// it is in a link or a table, and what can be undone, redone or deleted there.
import type { Editor } from '@tiptap/react';
import { useEditorState } from '@tiptap/react';

export interface ToolbarState {
  /** The heading level at the caret, 0 for a paragraph. */
  level: number;
  bold: boolean;
  italic: boolean;
  bullet: boolean;
  ordered: boolean;
  link: boolean;
  href: string;
  table: boolean;
  undo: boolean;
  redo: boolean;
  deleteRow: boolean;
  deleteColumn: boolean;
}

/** Runs an action on the editor, only while the toolbar may act on it. */
export type RunOnEditor = (action: (editor: Editor) => void) => void;

export function useToolbarState(editor: Editor | null): ToolbarState | null {
  return useEditorState({
    editor,
    // The store's snapshot keeps the editor it had before the first transaction (none), so the
    // selector reads the current one itself; otherwise the bar would stay inactive until then.
    selector: () => {
      const current = editor;
      return current
        ? {
            level: current.isActive('heading')
              ? Number(current.getAttributes('heading').level ?? 0)
              : 0,
            bold: current.isActive('bold'),
            italic: current.isActive('italic'),
            bullet: current.isActive('bulletList'),
            ordered: current.isActive('orderedList'),
            link: current.isActive('link'),
            href: String(current.getAttributes('link').href ?? ''),
            table: current.isActive('table'),
            undo: current.can().undo(),
            redo: current.can().redo(),
            deleteRow: current.can().deleteRow(),
            deleteColumn: current.can().deleteColumn(),
          }
        : null;
    },
  });
}
