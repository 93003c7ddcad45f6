// The editor's formatting toolbar with one tab stop, and its link, table and table-action panels.
import type { Editor } from '@tiptap/react';
import { useEditorState } from '@tiptap/react';
import {
  Bold,
  Code,
  ImagePlus,
  Italic,
  Link as LinkIcon,
  List,
  ListOrdered,
  Redo2,
  Table as TableIcon,
  Undo2,
} from 'lucide-react';
import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import { ALLOWED_LINK_ADDRESS } from './editor-content';
import './editor-toolbar.css';

export interface EditorToolbarProps {
  editor: Editor | null;
  editorId?: string;
  active: boolean;
  source: boolean;
  sourceDisabled: boolean;
  iconOnlySource: boolean;
  onToggleSource: () => void;
  imageButton: { disabled: boolean; onPick: () => void } | null;
  onError: (message: string) => void;
}

type Panel = 'link' | 'table' | null;

// Disabled tools cannot take the focus, so the arrows pass over them.
const TOOL_SELECTOR = 'select:enabled, button[data-tool]:enabled';

export function EditorToolbar({
  editor,
  editorId,
  active,
  source,
  sourceDisabled,
  iconOnlySource,
  onToggleSource,
  imageButton,
  onError,
}: EditorToolbarProps) {
  const { t } = useLanguage();
  const [panel, setPanel] = useState<Panel>(null);
  const [focusIndex, setFocusIndex] = useState(0);
  const [linkUrl, setLinkUrl] = useState('');
  const [rows, setRows] = useState(2);
  const [columns, setColumns] = useState(3);
  const toolbar = useRef<HTMLDivElement>(null);
  const state = useEditorState({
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
  const on = active && !!editor && !!state && !source;
  const run = (action: (editor: Editor) => void) => {
    if (on && editor) action(editor);
  };

  // One tab stop for the whole bar; arrows move between tools, reversed in right-to-left text.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const tools = [...(toolbar.current?.querySelectorAll<HTMLElement>(TOOL_SELECTOR) ?? [])];
    const index = tools.indexOf(event.target as HTMLElement);
    if (index < 0 || !tools.length) return;
    const rtl = getComputedStyle(toolbar.current!).direction === 'rtl';
    let next: number | null = null;
    if (event.key === 'ArrowRight') next = index + (rtl ? -1 : 1);
    else if (event.key === 'ArrowLeft') next = index + (rtl ? 1 : -1);
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = tools.length - 1;
    if (next === null) return;
    event.preventDefault();
    next = (next + tools.length) % tools.length;
    tools[next].focus();
  };

  interface Tool {
    key: string;
    label: string;
    icon: ReactNode;
    action: () => void;
    pressed?: boolean;
    disabled?: boolean;
  }
  // Each tool acts on the text typed just before it is pressed, so it waits for it; the image
  // tool opens the file chooser, which only the press itself may do.
  const renderTool = (tool: Tool, index: number) => (
    <button
      key={tool.key}
      type="button"
      data-tool={tool.key}
      {...(tool.key === 'image' ? {} : { [AFTER_TYPING]: '' })}
      className="editor-tool icon-button"
      aria-label={tool.label}
      aria-pressed={tool.pressed}
      disabled={!on || tool.disabled}
      tabIndex={tabStop === index ? 0 : -1}
      onMouseDown={(event) => event.preventDefault()}
      onFocus={() => setFocusIndex(index)}
      onClick={tool.action}
    >
      {tool.icon}
    </button>
  );

  const togglePanel = (which: Exclude<Panel, null>) => {
    if (which === 'link') setLinkUrl(state?.href ?? '');
    setPanel((current) => (current === which ? null : which));
  };

  const applyLink = () => {
    const address = linkUrl.trim();
    if (!ALLOWED_LINK_ADDRESS.test(address)) {
      onError(t('notes.invalidLink', 'Use an http, https or mailto link.'));
      return;
    }
    run((current) => {
      if (current.state.selection.empty && !current.isActive('link')) {
        current
          .chain()
          .focus()
          .insertContent({
            type: 'text',
            text: address,
            marks: [{ type: 'link', attrs: { href: address } }],
          })
          .run();
      } else {
        current.chain().focus().extendMarkRange('link').setLink({ href: address }).run();
      }
    });
    setPanel(null);
  };

  const tools: Tool[] = [
    {
      key: 'bold',
      label: t('notes.bold', 'Bold'),
      icon: <Bold size={16} />,
      action: () => run((e) => e.chain().focus().toggleBold().run()),
      pressed: !!state?.bold,
    },
    {
      key: 'italic',
      label: t('notes.italic', 'Italic'),
      icon: <Italic size={16} />,
      action: () => run((e) => e.chain().focus().toggleItalic().run()),
      pressed: !!state?.italic,
    },
    {
      key: 'bullet',
      label: t('notes.bulletList', 'Bullet list'),
      icon: <List size={16} />,
      action: () => run((e) => e.chain().focus().toggleBulletList().run()),
      pressed: !!state?.bullet,
    },
    {
      key: 'ordered',
      label: t('notes.orderedList', 'Numbered list'),
      icon: <ListOrdered size={16} />,
      action: () => run((e) => e.chain().focus().toggleOrderedList().run()),
      pressed: !!state?.ordered,
    },
    {
      key: 'link',
      label: t('notes.link', 'Insert link'),
      icon: <LinkIcon size={16} />,
      action: () => togglePanel('link'),
      pressed: panel === 'link',
    },
    ...(imageButton
      ? [
          {
            key: 'image',
            label: t('notes.insertImage', 'Insert image'),
            icon: <ImagePlus size={16} />,
            action: imageButton.onPick,
            disabled: imageButton.disabled,
          },
        ]
      : []),
    {
      key: 'table',
      label: t('notes.insertTable', 'Insert table'),
      icon: <TableIcon size={16} />,
      action: () => togglePanel('table'),
      pressed: panel === 'table',
      disabled: !!state?.table,
    },
    {
      key: 'undo',
      label: t('notes.undo', 'Undo'),
      icon: <Undo2 size={16} />,
      action: () => run((e) => e.chain().focus().undo().run()),
      disabled: !state?.undo,
    },
    {
      key: 'redo',
      label: t('notes.redo', 'Redo'),
      icon: <Redo2 size={16} />,
      action: () => run((e) => e.chain().focus().redo().run()),
      disabled: !state?.redo,
    },
  ];

  const level = state?.level ?? 0;
  // The one tab stop stays on the tool last focused while it can take the focus, else the select.
  const tabStop = focusIndex > 0 && on && !tools[focusIndex - 1]?.disabled ? focusIndex : 0;
  const sourceLabel = t('notes.source', 'Markdown source');
  const counts = Array.from({ length: 10 }, (_, index) => index + 1);
  const panelFor = source ? null : panel;

  return (
    <>
      <div
        ref={toolbar}
        role="toolbar"
        className="markdown-toolbar"
        aria-label={t('notes.formatting', 'Text formatting')}
        aria-controls={editorId}
        onKeyDown={onKeyDown}
      >
        <select
          className="editor-style-select"
          aria-label={t('notes.textStyle', 'Text style')}
          value={String(level)}
          disabled={!on}
          tabIndex={tabStop === 0 ? 0 : -1}
          onFocus={() => setFocusIndex(0)}
          onChange={(event) => {
            const chosen = Number(event.target.value);
            run((current) => {
              if (chosen === 0) current.chain().focus().setParagraph().run();
              else
                current
                  .chain()
                  .focus()
                  .setHeading({ level: chosen as 1 | 2 | 3 })
                  .run();
            });
          }}
        >
          <option value="0">{t('notes.paragraph', 'Paragraph')}</option>
          <option value="1">{t('notes.heading1', 'Heading 1')}</option>
          <option value="2">{t('notes.heading2', 'Heading 2')}</option>
          <option value="3">{t('notes.heading3', 'Heading 3')}</option>
          {level > 3 ? <option value={String(level)}>{`H${level}`}</option> : null}
        </select>
        {tools.map((tool, index) => renderTool(tool, index + 1))}
        <button
          type="button"
          className={iconOnlySource ? 'editor-source-toggle icon-button' : 'editor-source-toggle'}
          aria-pressed={source}
          aria-label={iconOnlySource ? sourceLabel : undefined}
          {...{ [AFTER_TYPING]: '' }}
          title={t('notes.sourceHelp', 'Advanced: edit the Markdown source')}
          disabled={sourceDisabled}
          onClick={() => {
            setPanel(null);
            onToggleSource();
          }}
        >
          <Code aria-hidden="true" size={16} />
          {iconOnlySource ? null : sourceLabel}
        </button>
      </div>

      {panelFor === 'link' ? (
        <div className="editor-panel editor-link-panel">
          <label>
            {t('notes.linkUrl', 'Link URL')}
            <input
              type="url"
              value={linkUrl}
              autoFocus
              onChange={(event) => setLinkUrl(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  applyLink();
                } else if (event.key === 'Escape') {
                  event.preventDefault();
                  event.stopPropagation();
                  setPanel(null);
                }
              }}
            />
          </label>
          <button
            type="button"
            className="primary-button"
            {...{ [AFTER_TYPING]: '' }}
            onClick={applyLink}
          >
            {t('common.apply', 'Apply')}
          </button>
          {state?.link ? (
            <button
              type="button"
              className="secondary-button"
              onClick={() => {
                run((current) => current.chain().focus().extendMarkRange('link').unsetLink().run());
                setPanel(null);
              }}
            >
              {t('notes.removeLink', 'Remove link')}
            </button>
          ) : null}
          <button type="button" className="secondary-button" onClick={() => setPanel(null)}>
            {t('common.cancel', 'Cancel')}
          </button>
        </div>
      ) : null}

      {panelFor === 'table' ? (
        <fieldset className="editor-panel editor-table-panel">
          <legend>{t('notes.insertTable', 'Insert table')}</legend>
          <label>
            {t('notes.tableRows', 'Data rows')}
            <select value={rows} onChange={(event) => setRows(Number(event.target.value))}>
              {counts.map((count) => (
                <option key={count} value={count}>
                  {count}
                </option>
              ))}
            </select>
          </label>
          <label>
            {t('notes.tableColumns', 'Columns')}
            <select value={columns} onChange={(event) => setColumns(Number(event.target.value))}>
              {counts.map((count) => (
                <option key={count} value={count}>
                  {count}
                </option>
              ))}
            </select>
          </label>
          <button
            type="button"
            className="primary-button"
            {...{ [AFTER_TYPING]: '' }}
            onClick={() => {
              run((current) =>
                current
                  .chain()
                  .focus()
                  .insertTable({ rows: rows + 1, cols: columns, withHeaderRow: true })
                  .run(),
              );
              setPanel(null);
            }}
          >
            {t('notes.insert', 'Insert')}
          </button>
          <button type="button" className="secondary-button" onClick={() => setPanel(null)}>
            {t('common.cancel', 'Cancel')}
          </button>
        </fieldset>
      ) : null}

      {on && state?.table ? (
        <div
          className="editor-table-actions"
          role="group"
          aria-label={t('notes.tableActions', 'Table actions')}
        >
          <button
            type="button"
            className="secondary-button"
            {...{ [AFTER_TYPING]: '' }}
            onClick={() => run((e) => e.chain().focus().addRowAfter().run())}
          >
            {t('notes.addRow', 'Add row')}
          </button>
          <button
            type="button"
            className="secondary-button"
            {...{ [AFTER_TYPING]: '' }}
            onClick={() => run((e) => e.chain().focus().addColumnAfter().run())}
          >
            {t('notes.addColumn', 'Add column')}
          </button>
          {state.deleteRow ? (
            <button
              type="button"
              className="secondary-button"
              {...{ [AFTER_TYPING]: '' }}
              onClick={() => run((e) => e.chain().focus().deleteRow().run())}
            >
              {t('notes.deleteRow', 'Delete row')}
            </button>
          ) : null}
          {state.deleteColumn ? (
            <button
              type="button"
              className="secondary-button"
              {...{ [AFTER_TYPING]: '' }}
              onClick={() => run((e) => e.chain().focus().deleteColumn().run())}
            >
              {t('notes.deleteColumn', 'Delete column')}
            </button>
          ) : null}
          <button
            type="button"
            className="secondary-button"
            {...{ [AFTER_TYPING]: '' }}
            onClick={() => run((e) => e.chain().focus().deleteTable().run())}
          >
            {t('notes.deleteTable', 'Delete table')}
          </button>
        </div>
      ) : null}
    </>
  );
}
