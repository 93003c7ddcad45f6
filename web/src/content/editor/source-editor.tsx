// The Markdown source: a plain text field whose every change is the text as typed. The page's own
// text area lays out its whole text again on every keystroke, which a long document feels on
// each key; this field holds the text in blocks of a few lines (see source-document.ts).
import type { Node as ProseNode, Slice } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { EditorContent, Extension, useEditor } from '@tiptap/react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { acceptLateKeys } from '../../kit/keystroke-order';
import { usePendingEdit } from '../../kit/use-pending-edit';
import { richTextLateKeys } from '../rich-text-late-keys';
import { ClickCount } from './click-count';
import { DragStart } from './drag-start';
import {
  SOURCE_RESET,
  SourceDoc,
  SourceLines,
  SourceText,
  sourceBlockSizes,
  sourceDocument,
  sourceLength,
  sourceText,
  sourceTextAfter,
} from './source-document';
import { SourceHistory } from './source-history';
import { sourceOffset, sourcePosition } from './source-offsets';
import { SourceTextArea } from './source-text-area';
import { takeFocus, type TextFocus } from './text-focus';
import { TextTransfer } from './text-transfer';

/**
 * A text as the field holds it, with a text area's line breaks: a CRLF pair or a lone CR (a text
 * written on another system) is a line feed, which is all the field lays out as a new line and
 * all the engine gives back when it reads a line the person typed in.
 */
function plainText(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}

/** A text given to the field, as given and as held, and whether the two differ (told once). */
function givenText(text: string) {
  const held = plainText(text);
  return { text, held, differs: held !== text };
}

/** The text of a part of the field: its lines, a line break apart. */
function plainTextOf(slice: Slice): string {
  return slice.content.textBetween(0, slice.content.size, '\n');
}

/** Puts `text` in at `from` (the selection when not given) as typed, the caret after it. */
function insertPlainText(view: EditorView, text: string, from?: number): void {
  if (!text) return;
  const { tr } = view.state;
  if (from === undefined) tr.insertText(plainText(text));
  else {
    // A point between blocks is the nearest point in a line.
    const at = TextSelection.near(tr.doc.resolve(from)).from;
    tr.insertText(plainText(text), at, at);
  }
  // A paste or a drop is a step of its own for undo, never part of the typing around it.
  view.dispatch(tr.setMeta('uiEvent', from === undefined ? 'paste' : 'drop').scrollIntoView());
}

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
      sourceBlockSizes(),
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
    SourceLines,
    SourceHistory,
    SourceTextArea,
    ClickCount,
    DragStart,
    TextTransfer,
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
  /** Takes the focus once ready; a kept place is an offset in the text. */
  focusRequest?: TextFocus | null;
  /** Where the caret is, as an offset in the text, whenever it moves. */
  onCaretChange?: (offset: number) => void;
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
  focusRequest,
  onCaretChange,
}: SourceEditorProps) {
  const latest = useRef({ onLimit, maxLength, onCaretChange });
  useLayoutEffect(() => {
    latest.current = { onLimit, maxLength, onCaretChange };
  });
  const surface = useRef<HTMLDivElement>(null);
  // The text last given from outside, and the same with the field's line breaks. While the field
  // holds that, it gives back the text as it was given: a text written with CRLF line breaks,
  // left as it came or changed and changed back, is no change.
  const [first] = useState(() => givenText(value));
  const given = useRef(first);
  // The text the field holds, and the document it was read from.
  const shown = useRef(first.held);
  const shownDoc = useRef<ProseNode | null>(null);
  // The text the field gave last or was given: a value equal to it is the one shown.
  const last = useRef(value);
  // Rendered later; a press or a save taken before that has it rendered first.
  const handOver = usePendingEdit(value, surface, onChange);

  const currentLimit = useCallback(() => latest.current.maxLength, []);
  const limitReached = useCallback(() => latest.current.onLimit(), []);
  const extensions = useMemo(
    // The limit is read while a transaction runs, never during render.
    // eslint-disable-next-line react-hooks/refs
    () => sourceExtensions(currentLimit, limitReached),
    [currentLimit, limitReached],
  );
  const [content] = useState(() => sourceDocument(first.held));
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
      // What is pasted or dropped goes in as its plain text, as a text area takes it; the
      // editor's own reading of it serves when there is no plain text.
      handlePaste: (view: EditorView, event: ClipboardEvent, slice: Slice) => {
        insertPlainText(view, event.clipboardData?.getData('text/plain') || plainTextOf(slice));
        return true;
      },
      handleDrop: (view: EditorView, event: DragEvent, slice: Slice, moved: boolean) => {
        const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
        if (moved || !at) return false;
        event.preventDefault();
        insertPlainText(
          view,
          event.dataTransfer?.getData('text/plain') || plainTextOf(slice),
          at.pos,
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
      const { doc } = changed.state;
      // Made from the document whose text the field gave last: only the changed blocks are read.
      shown.current =
        shownDoc.current === transaction.before
          ? sourceTextAfter(transaction.before, shown.current, doc)
          : sourceText(doc);
      shownDoc.current = doc;
      const { text: asGiven, held: givenHeld, differs } = given.current;
      const text = differs && shown.current === givenHeld ? asGiven : shown.current;
      last.current = text;
      handOver(text);
    },
    onSelectionUpdate: ({ editor: moved }) => {
      const { doc, selection } = moved.state;
      latest.current.onCaretChange?.(sourceOffset(doc, selection.head));
    },
  });

  // A value that is not the one the field holds (a new text from outside) replaces it.
  useEffect(() => {
    if (!editor || editor.isDestroyed || value === last.current) return;
    given.current = givenText(value);
    last.current = value;
    shown.current = given.current.held;
    editor
      .chain()
      .command(({ tr }) => {
        tr.setMeta(SOURCE_RESET, true).setMeta('addToHistory', false);
        return true;
      })
      .setContent(sourceDocument(shown.current), { emitUpdate: false })
      .run();
    shownDoc.current = editor.state.doc;
  }, [editor, value]);

  // After the text from outside is in, so that a kept place is one of that text.
  useEffect(() => {
    takeFocus(editor, focusRequest, sourcePosition);
  }, [editor, value, focusRequest]);

  useEffect(() => {
    if (editor && !editor.isDestroyed) editor.setEditable(!disabled, false);
  }, [editor, disabled]);

  // Keys typed into the field just before a click moved the focus still belong to it.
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
