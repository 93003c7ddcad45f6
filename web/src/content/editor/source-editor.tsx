// The Markdown source: a plain text field whose every change is the text as typed. The page's own
// text area lays out its whole text again on every keystroke, which a long document feels on
// each key; this field holds one block per line, so a keystroke lays out the line it changed.
import { Fragment, Slice, type Node as ProseNode, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { UndoRedo } from '@tiptap/extensions';
import { EditorContent, Extension, Node, useEditor, type JSONContent } from '@tiptap/react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { acceptLateKeys } from '../../kit/keystroke-order';
import { richTextLateKeys } from '../rich-text-late-keys';

/** A text as the field's document: one line block per line, empty lines included. */
export function sourceDocument(text: string): JSONContent {
  return {
    type: 'doc',
    content: text.split('\n').map((line) => ({
      type: 'sourceLine',
      ...(line ? { content: [{ type: 'text', text: line }] } : {}),
    })),
  };
}

/** The text the field's document holds: its lines, a line break apart. */
export function sourceText(doc: ProseNode): string {
  const lines: string[] = [];
  doc.forEach((line) => lines.push(line.textContent));
  return lines.join('\n');
}

/** The text's length in code units, from the document's size: each line takes its text and two. */
export function sourceLength(doc: ProseNode): number {
  return doc.content.size - doc.childCount - 1;
}

function linesSlice(schema: Schema, text: string): Slice {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const nodes = lines.map((line) =>
    schema.nodes.sourceLine.create(null, line ? schema.text(line) : null),
  );
  // Open at both ends: the first line joins the text before the caret, the last the text after.
  return new Slice(Fragment.from(nodes), 1, 1);
}

/** The text of a part of the field: its lines, a line break apart. */
function plainTextOf(slice: Slice): string {
  return slice.content.textBetween(0, slice.content.size, '\n');
}

function insertPlainText(view: EditorView, text: string): void {
  view.dispatch(
    view.state.tr.replaceSelection(linesSlice(view.state.schema, text)).scrollIntoView(),
  );
}

const SOURCE_RESET = 'sourceReset';

const SourceDoc = Node.create({ name: 'doc', topNode: true, content: 'sourceLine+' });

const SourceText = Node.create({ name: 'text', group: 'inline' });

const SourceLine = Node.create({
  name: 'sourceLine',
  content: 'text*',
  marks: '',
  code: true,
  // Ahead of the editor's own keys: Enter starts a new line here, never a line break in one.
  priority: 1000,
  parseHTML: () => [{ tag: 'div', preserveWhitespace: 'full' }],
  renderHTML: () => ['div', 0],
  addKeyboardShortcuts() {
    const newLine = () => this.editor.commands.splitBlock();
    return { Enter: newLine, 'Shift-Enter': newLine, 'Mod-Enter': newLine };
  },
});

interface SourceLimitOptions {
  maxLength: () => number;
  onLimit: () => void;
}

/** No change may make the text longer than its limit; a text over it may still be shortened. */
const SourceLimit = Extension.create<SourceLimitOptions>({
  name: 'sourceLimit',
  addOptions() {
    return { maxLength: () => Infinity, onLimit: () => {} };
  },
  addProseMirrorPlugins() {
    const { maxLength, onLimit } = this.options;
    return [
      new Plugin({
        key: new PluginKey('sourceLimit'),
        filterTransaction(transaction, state) {
          if (!transaction.docChanged || transaction.getMeta(SOURCE_RESET)) return true;
          const length = sourceLength(transaction.doc);
          if (length <= maxLength() || length <= sourceLength(state.doc)) return true;
          queueMicrotask(onLimit);
          return false;
        },
      }),
    ];
  },
});

function sourceExtensions(maxLength: () => number, onLimit: () => void) {
  return [
    SourceDoc,
    SourceText,
    SourceLine,
    UndoRedo,
    SourceLimit.configure({ maxLength, onLimit }),
  ];
}

export interface SourceEditorProps {
  id?: string;
  className?: string;
  label: string;
  value: string;
  maxLength: number;
  disabled?: boolean;
  onChange: (text: string) => void;
  onLimit: () => void;
}

export function SourceEditor({
  id,
  className,
  label,
  value,
  maxLength,
  disabled = false,
  onChange,
  onLimit,
}: SourceEditorProps) {
  const latest = useRef({ onChange, onLimit, maxLength });
  useLayoutEffect(() => {
    latest.current = { onChange, onLimit, maxLength };
  });
  // The text the field holds: the last it was given or made.
  const shown = useRef(value);

  const currentLimit = useCallback(() => latest.current.maxLength, []);
  const limitReached = useCallback(() => latest.current.onLimit(), []);
  const extensions = useMemo(
    // The limit is read while a transaction runs, never during render.
    // eslint-disable-next-line react-hooks/refs
    () => sourceExtensions(currentLimit, limitReached),
    [currentLimit, limitReached],
  );
  const [content] = useState(() => sourceDocument(value));
  const editorProps = useMemo(
    () => ({
      attributes: {
        ...(id ? { id } : {}),
        role: 'textbox',
        'aria-label': label,
        'aria-multiline': 'true',
        spellcheck: 'false',
        class: className ?? '',
      },
      clipboardTextSerializer: (slice: Slice) =>
        slice.content.textBetween(0, slice.content.size, '\n'),
      // What is pasted or dropped goes in as its plain text, a line block per line, as a text
      // area takes it; the editor's own reading of it serves when there is no plain text.
      handlePaste: (view: EditorView, event: ClipboardEvent, slice: Slice) => {
        insertPlainText(view, event.clipboardData?.getData('text/plain') || plainTextOf(slice));
        return true;
      },
      handleDrop: (view: EditorView, event: DragEvent, slice: Slice, moved: boolean) => {
        const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
        if (moved || !at) return false;
        event.preventDefault();
        const text = event.dataTransfer?.getData('text/plain') || plainTextOf(slice);
        view.dispatch(
          view.state.tr.replaceRange(at.pos, at.pos, linesSlice(view.state.schema, text)),
        );
        return true;
      },
    }),
    [id, label, className],
  );

  const editor = useEditor({
    extensions,
    content,
    editable: !disabled,
    immediatelyRender: false,
    editorProps,
    onUpdate: ({ editor: changed, transaction }) => {
      if (transaction.getMeta(SOURCE_RESET)) return;
      shown.current = sourceText(changed.state.doc);
      latest.current.onChange(shown.current);
    },
  });

  // A value that is not the one the field holds (a new text from outside) replaces it.
  useEffect(() => {
    if (!editor || editor.isDestroyed || value === shown.current) return;
    shown.current = value;
    editor
      .chain()
      .command(({ tr }) => {
        tr.setMeta(SOURCE_RESET, true).setMeta('addToHistory', false);
        return true;
      })
      .setContent(sourceDocument(value), { emitUpdate: false })
      .run();
  }, [editor, value]);

  useEffect(() => {
    if (editor && !editor.isDestroyed) editor.setEditable(!disabled, false);
  }, [editor, disabled]);

  // Keys typed into the field just before a click moved the focus still belong to it.
  const surface = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!editor || !surface.current) return;
    return acceptLateKeys(surface.current, richTextLateKeys(editor));
  }, [editor]);

  return (
    <div ref={surface} className="note-source-field">
      {editor ? <EditorContent editor={editor} /> : null}
    </div>
  );
}
