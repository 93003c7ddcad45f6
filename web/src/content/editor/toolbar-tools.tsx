// The toolbar's tool buttons: marks, lists, the link and table panels, an image, undo and redo.
import type { Editor } from '@tiptap/react';
import {
  Bold,
  ImagePlus,
  Italic,
  Link as LinkIcon,
  List,
  ListOrdered,
  Redo2,
  Table as TableIcon,
  Undo2,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import type { RunOnEditor, ToolbarState } from './toolbar-state';

export type ToolbarPanel = 'link' | 'table' | null;

export interface Tool {
  key: string;
  label: string;
  icon: ReactNode;
  action: () => void;
  pressed?: boolean;
  disabled?: boolean;
}

export interface ToolListOptions {
  state: ToolbarState | null;
  run: RunOnEditor;
  panel: ToolbarPanel;
  togglePanel: (which: Exclude<ToolbarPanel, null>) => void;
  imageButton: { disabled: boolean; onPick: () => void } | null;
}

const chain = (editor: Editor) => editor.chain().focus();

export function useToolList({
  state,
  run,
  panel,
  togglePanel,
  imageButton,
}: ToolListOptions): Tool[] {
  const { t } = useLanguage();
  return [
    {
      key: 'bold',
      label: t('notes.bold', 'Bold'),
      icon: <Bold size={16} />,
      action: () => run((e) => chain(e).toggleBold().run()),
      pressed: !!state?.bold,
    },
    {
      key: 'italic',
      label: t('notes.italic', 'Italic'),
      icon: <Italic size={16} />,
      action: () => run((e) => chain(e).toggleItalic().run()),
      pressed: !!state?.italic,
    },
    {
      key: 'bullet',
      label: t('notes.bulletList', 'Bullet list'),
      icon: <List size={16} />,
      action: () => run((e) => chain(e).toggleBulletList().run()),
      pressed: !!state?.bullet,
    },
    {
      key: 'ordered',
      label: t('notes.orderedList', 'Numbered list'),
      icon: <ListOrdered size={16} />,
      action: () => run((e) => chain(e).toggleOrderedList().run()),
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
      action: () => run((e) => chain(e).undo().run()),
      disabled: !state?.undo,
    },
    {
      key: 'redo',
      label: t('notes.redo', 'Redo'),
      icon: <Redo2 size={16} />,
      action: () => run((e) => chain(e).redo().run()),
      disabled: !state?.redo,
    },
  ];
}

export interface ToolButtonProps {
  tool: Tool;
  on: boolean;
  tabStop: boolean;
  onFocus: () => void;
}

// Each tool acts on the text typed just before it is pressed, so it waits for it; the image tool
// opens the file chooser, which only the press itself may do.
export function ToolButton({ tool, on, tabStop, onFocus }: ToolButtonProps) {
  return (
    <button
      type="button"
      data-tool={tool.key}
      {...(tool.key === 'image' ? {} : { [AFTER_TYPING]: '' })}
      className="editor-tool icon-button"
      aria-label={tool.label}
      aria-pressed={tool.pressed}
      disabled={!on || tool.disabled}
      tabIndex={tabStop ? 0 : -1}
      onMouseDown={(event) => event.preventDefault()}
      onFocus={onFocus}
      onClick={tool.action}
    >
      {tool.icon}
    </button>
  );
}
