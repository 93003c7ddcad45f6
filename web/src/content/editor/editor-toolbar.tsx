// The editor's formatting toolbar with one tab stop, its link and table panels, and the actions on
// the table at the caret.
import type { Editor } from '@tiptap/react';
import { Code } from 'lucide-react';
import { useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import { LinkPanel } from './link-panel';
import { TableActions } from './table-actions';
import { DEFAULT_TABLE_SIZE, TablePanel } from './table-panel';
import { useToolbarKeys } from './toolbar-keys';
import { useToolbarState, type RunOnEditor } from './toolbar-state';
import { ToolButton, useToolList, type ToolbarPanel } from './toolbar-tools';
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
  const [panel, setPanel] = useState<ToolbarPanel>(null);
  // Kept while the editor is open, so that the next table has the size chosen last.
  const [tableSize, setTableSize] = useState(DEFAULT_TABLE_SIZE);
  const { toolbar, onKeyDown, focusIndex, setFocusIndex } = useToolbarKeys();
  const state = useToolbarState(editor);
  const on = active && !!editor && !!state && !source;
  const run: RunOnEditor = (action) => {
    if (on && editor) action(editor);
  };
  const closePanel = () => setPanel(null);
  const togglePanel = (which: Exclude<ToolbarPanel, null>) =>
    setPanel((current) => (current === which ? null : which));
  const tools = useToolList({ state, run, panel, togglePanel, imageButton });

  const level = state?.level ?? 0;
  // The one tab stop stays on the tool last focused while it can take the focus, else the select.
  const tabStop = focusIndex > 0 && on && !tools[focusIndex - 1]?.disabled ? focusIndex : 0;
  const sourceLabel = t('notes.source', 'Markdown source');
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
        {tools.map((tool, index) => (
          <ToolButton
            key={tool.key}
            tool={tool}
            on={on}
            tabStop={tabStop === index + 1}
            onFocus={() => setFocusIndex(index + 1)}
          />
        ))}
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
        <LinkPanel
          href={state?.href ?? ''}
          inLink={!!state?.link}
          run={run}
          onError={onError}
          onClose={closePanel}
        />
      ) : null}

      {panelFor === 'table' ? (
        <TablePanel size={tableSize} onSize={setTableSize} run={run} onClose={closePanel} />
      ) : null}

      {on && state?.table ? <TableActions state={state} run={run} /> : null}
    </>
  );
}
