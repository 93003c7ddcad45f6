// The rich-text Markdown editor for descriptions, notes and documents; loaded on demand.
import { EditorContent, useEditor, type Editor } from '@tiptap/react';
import type { Node as ProseNode } from '@tiptap/pm/model';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useEditorFooterStatus } from '../kit/editor-footer';
import { acceptLateKeys } from '../kit/keystroke-order';
import { usePendingEdit } from '../kit/use-pending-edit';
import { userMessage } from '../kit/user-message';
import { useLanguage } from '../i18n/language';
import { useContent, type NoteImageUsage } from './content-context';
import { createEditorExtensions, markdownToEditorHtml } from './editor/editor-content';
import { EditorToolbar } from './editor/editor-toolbar';
import { keepsMeaning } from './editor/markdown-meaning';
import { serializeMarkdown } from './editor/markdown-serializer';
import { NOTE_SOURCE_RESET, type GuardRefusal } from './editor/note-content-guard';
import { keepOutsideImageText } from './editor/pasted-images';
import { SourceEditor } from './editor/source-editor';
import { SourceNotice } from './editor/source-notice';
import { takeFocus, type TextFocus } from './editor/text-focus';
import { sourceOnlyCause, type SourceOnlyCause } from './markdown';
import { richTextLateKeys } from './rich-text-late-keys';
import './markdown-editor.css';

const IMAGE_TYPES = ['image/jpeg', 'image/png', 'image/webp'];
const IMAGE_MAX_BYTES = 10_485_760;
const MEGABYTE = 1_048_576;

export interface MarkdownEditorProps {
  value: string;
  onChange: (text: string) => void;
  onError?: (message: string) => void;
  onUploadChange?: (uploading: boolean) => void;
  disabled?: boolean;
  id?: string;
  label: string;
  maxLength?: number;
  compact?: boolean;
  iconOnlySource?: boolean;
  allowImages?: boolean;
  /** Shows the Markdown source instead of the rich editor; the editor's own choice when absent. */
  source?: boolean;
  onSourceChange?: (source: boolean) => void;
  /** Takes the focus once the text is ready; see `onCaretChange` for a kept place. */
  focusRequest?: TextFocus | null;
  /** Where the caret is whenever it moves: an offset in the text in the Markdown source, a
   * position of the document in the visual editor. */
  onCaretChange?: (caret: number, source: boolean) => void;
}

export function MarkdownEditor({
  value,
  onChange,
  onError,
  onUploadChange,
  disabled = false,
  id,
  label,
  maxLength = 10_000,
  compact = false,
  iconOnlySource = false,
  allowImages = true,
  source: sourceShown,
  onSourceChange,
  focusRequest,
  onCaretChange,
}: MarkdownEditorProps) {
  const { t, locale } = useLanguage();
  const { images: port } = useContent();
  const images = allowImages ? port : undefined;
  const footer = useEditorFooterStatus();
  const [ownSource, setOwnSource] = useState(false);
  const source = sourceShown ?? ownSource;
  const toggleSource = () => {
    setOwnSource(!source);
    onSourceChange?.(!source);
  };
  const [uploading, setUploading] = useState(false);
  const [usage, setUsage] = useState<NoteImageUsage | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  // Why the text holds what only the source may change: read once for each text that comes from
  // outside, never from what the person types here. Typing never takes the editor away from them:
  // whatever it makes is written back so that it reads the same.
  const [sourceCause, setSourceCause] = useState(() => sourceOnlyCause(value));
  const needsSource = sourceCause !== null;
  // A text the rich editor would write back meaning something else, as loaded: only the source
  // may change it, so that an edit elsewhere in it never rewrites what the person wrote.
  const [unkept, setUnkept] = useState<string | null>(null);
  const cannotKeep = unkept !== null && unkept === value;
  const editable = !disabled && !uploading && !needsSource && !cannotKeep;

  const loadedCause = useRef(sourceCause);
  const surface = useRef<HTMLDivElement>(null);
  const latest = useRef({ onChange, onError, onUploadChange, onCaretChange, maxLength, t });
  useLayoutEffect(() => {
    latest.current = { onChange, onError, onUploadChange, onCaretChange, maxLength, t };
  });

  // The text the rich editor's content stands for, and the document it was loaded as.
  const editorValue = useRef(value);
  const baselineValue = useRef(value);
  const baseline = useRef<ProseNode | null>(null);
  // Rendered later; a press or a save taken before that has it rendered first.
  const handOver = usePendingEdit(value, surface, onChange);

  const report = useCallback((refusal: GuardRefusal) => {
    const { maxLength: limit, t: text, onError: fail } = latest.current;
    const message =
      refusal === 'structure'
        ? text(
            'notes.unsupportedPaste',
            'This table has merged cells or unsupported content. Paste a simple table or use Markdown source.',
          )
        : limit === 100_000
          ? text('documents.contentLimit', 'Content is limited to 100,000 characters.')
          : text('notes.contentLimit', 'Content is limited to 10,000 characters.');
    fail?.(message);
  }, []);

  // A text loaded from outside: what it holds, and whether the rich editor may change it.
  const loaded = useCallback((current: Editor, text: string, cause: SourceOnlyCause | null) => {
    const { doc } = current.state;
    baseline.current = doc;
    const kept = keepsMeaning(text, serializeMarkdown(doc));
    setUnkept(kept ? null : text);
    setSourceCause(cause);
  }, []);

  const currentLimit = useCallback(() => latest.current.maxLength, []);
  const extensions = useMemo(
    // The guard calls these while a transaction runs, never during render.
    // eslint-disable-next-line react-hooks/refs
    () => createEditorExtensions({ maxLength: currentLimit, report }),
    [currentLimit, report],
  );

  // The editor compares its options on every render and takes changed ones again: each is made
  // once, so that a keystroke's render neither renders the text anew nor resets the view's props.
  const [content] = useState(() => markdownToEditorHtml(value));
  const editorProps = useMemo(
    () => ({
      attributes: {
        ...(id ? { id } : {}),
        role: 'textbox',
        'aria-label': label,
        'aria-multiline': 'true',
        class: 'markdown-content note-visual-content',
      },
      transformPastedHTML: keepOutsideImageText,
    }),
    [id, label],
  );

  const editor = useEditor({
    extensions,
    content,
    editable,
    immediatelyRender: false,
    editorProps,
    onCreate: ({ editor: created }) => {
      loaded(created, baselineValue.current, loadedCause.current);
    },
    onUpdate: ({ editor: changed, transaction }) => {
      if (transaction.getMeta(NOTE_SOURCE_RESET)) return;
      const { doc } = changed.state;
      // An untouched document gives back the text exactly as it came, whatever its spelling.
      const untouched = baseline.current !== null && doc.eq(baseline.current);
      const text = untouched ? baselineValue.current : serializeMarkdown(doc);
      editorValue.current = text;
      handOver(text);
    },
    onSelectionUpdate: ({ editor: moved }) => {
      latest.current.onCaretChange?.(moved.state.selection.head, false);
    },
  });

  // Closing: the editor goes before its content element. An element that outlives its editor
  // first draws the whole text again without the node views (to keep the editor for reuse), which
  // for a long text costs more than everything else the close does.
  useLayoutEffect(() => {
    if (!editor) return;
    return () => {
      if (!editor.isDestroyed) editor.destroy();
    };
  }, [editor]);

  // A value from outside (not one this editor produced) replaces the content without an echo.
  useEffect(() => {
    if (!editor || editor.isDestroyed || source || value === editorValue.current) return;
    editor
      .chain()
      .command(({ tr }) => {
        tr.setMeta(NOTE_SOURCE_RESET, true).setMeta('addToHistory', false);
        return true;
      })
      .setContent(markdownToEditorHtml(value), { emitUpdate: false })
      .run();
    baselineValue.current = value;
    editorValue.current = value;
    loaded(editor, value, sourceOnlyCause(value));
  }, [editor, value, source, loaded]);

  // After a text from outside is in, so that a kept place is one of that text.
  useEffect(() => {
    if (!source) takeFocus(editor, focusRequest, (_doc, position) => position);
  }, [editor, value, source, focusRequest]);

  useEffect(() => {
    if (editor && !editor.isDestroyed) editor.setEditable(editable, false);
  }, [editor, editable]);

  // Keys typed into the text just before a click moved the focus still belong to it.
  useEffect(() => {
    if (!editor || !surface.current) return;
    return acceptLateKeys(surface.current, richTextLateKeys(editor));
  }, [editor]);

  useEffect(() => {
    if (!images) return;
    let live = true;
    images.usage().then(
      (answer) => {
        if (live) setUsage(answer);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [images]);

  const uploadingRef = useRef(false);
  useEffect(() => {
    if (!uploading) return;
    const warn = (event: BeforeUnloadEvent) => event.preventDefault();
    window.addEventListener('beforeunload', warn);
    return () => window.removeEventListener('beforeunload', warn);
  }, [uploading]);
  useEffect(
    () => () => {
      if (uploadingRef.current) latest.current.onUploadChange?.(false);
    },
    [],
  );

  const active = !!editor && editable && !source;

  const upload = async (file: File, current: Editor | null) => {
    const input = fileInput.current;
    if (!IMAGE_TYPES.includes(file.type) || file.size > IMAGE_MAX_BYTES) {
      latest.current.onError?.(t('notes.imageLimit', 'Choose JPEG, PNG or WebP, up to 10 MB.'));
      if (input) input.value = '';
      return;
    }
    if (!images) return;
    uploadingRef.current = true;
    setUploading(true);
    latest.current.onUploadChange?.(true);
    try {
      const { src } = await images.upload(file);
      if (current && !current.isDestroyed) {
        current
          .chain()
          .focus()
          .insertContent({ type: 'image', attrs: { src, alt: file.name } })
          .run();
      }
      images.usage().then(setUsage, () => undefined);
    } catch (error) {
      latest.current.onError?.(userMessage(error, 'Could not upload the image. Please try again.'));
    } finally {
      uploadingRef.current = false;
      setUploading(false);
      latest.current.onUploadChange?.(false);
      if (input) input.value = '';
    }
  };

  const numbers = useMemo(() => new Intl.NumberFormat(locale), [locale]);
  const counter = (
    <span className="note-content-counter">{`${numbers.format(value.length)}/${numbers.format(maxLength)}`}</span>
  );
  const caption = source ? 'Markdown' : t('notes.visualEditing', 'Visual editor');

  const usageLine =
    images && (!compact || uploading || usage?.configured) ? (
      <p className="note-image-usage">
        {uploading
          ? t('notes.uploading', 'Uploading image...')
          : usage?.configured
            ? `${(usage.usedBytes / MEGABYTE).toFixed(1)} / ${(usage.quotaBytes / MEGABYTE).toFixed(0)} MB`
            : t('notes.imageNotConfigured', 'Image storage is not configured.')}
      </p>
    ) : null;

  return (
    <div
      ref={surface}
      className={
        compact
          ? 'note-content-surface markdown-editor markdown-editor-compact'
          : 'note-content-surface markdown-editor'
      }
      data-mode={source ? 'source' : 'visual'}
      onKeyDown={(event) => {
        // Enter belongs to the text here, never to a surrounding form.
        if (event.key === 'Enter') event.stopPropagation();
      }}
    >
      <EditorToolbar
        editor={editor}
        editorId={id}
        active={active}
        source={source}
        sourceDisabled={disabled || uploading}
        iconOnlySource={iconOnlySource}
        onToggleSource={toggleSource}
        imageButton={
          images
            ? {
                disabled: !usage?.configured || uploading,
                onPick: () => fileInput.current?.click(),
              }
            : null
        }
        onError={(message) => latest.current.onError?.(message)}
      />
      {images ? (
        <input
          ref={fileInput}
          type="file"
          hidden
          accept={IMAGE_TYPES.join(',')}
          onChange={(event) => {
            const file = event.target.files?.[0];
            if (file && active && !uploading) void upload(file, editor);
          }}
        />
      ) : null}
      {(needsSource || cannotKeep) && !source ? (
        <SourceNotice cause={sourceCause ?? 'unkept'} />
      ) : null}
      {source ? (
        <SourceEditor
          id={id}
          className="note-source-input"
          label={label}
          value={value}
          maxLength={maxLength}
          disabled={disabled}
          onChange={(text) => latest.current.onChange(text)}
          onLimit={() => report('limit')}
          focusRequest={focusRequest}
          onCaretChange={(offset) => latest.current.onCaretChange?.(offset, true)}
        />
      ) : editor ? (
        <EditorContent editor={editor} />
      ) : (
        <p className="note-editor-loading">{t('common.loading', 'Loading...')}</p>
      )}
      {footer ? (
        footer.target ? (
          createPortal(counter, footer.target)
        ) : null
      ) : (
        <p className="note-content-caption">
          <span className={compact ? 'talvor-visually-hidden' : undefined}>{caption}</span>{' '}
          {counter}
        </p>
      )}
      {usageLine}
    </div>
  );
}
