// The actions on the table at the caret: a row or a column after the current one, deleting the
// row or the column where that is possible, and deleting the table.
import type { ChainedCommands } from '@tiptap/react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import type { RunOnEditor, ToolbarState } from './toolbar-state';
import './editor-toolbar.css';

export interface TableActionsProps {
  state: ToolbarState;
  run: RunOnEditor;
}

interface TableAction {
  key: string;
  label: string;
  shown?: boolean;
  command: (chain: ChainedCommands) => boolean;
}

export function TableActions({ state, run }: TableActionsProps) {
  const { t } = useLanguage();
  const actions: TableAction[] = [
    {
      key: 'add-row',
      label: t('notes.addRow', 'Add row'),
      command: (chain) => chain.addRowAfter().run(),
    },
    {
      key: 'add-column',
      label: t('notes.addColumn', 'Add column'),
      command: (chain) => chain.addColumnAfter().run(),
    },
    {
      key: 'delete-row',
      label: t('notes.deleteRow', 'Delete row'),
      shown: state.deleteRow,
      command: (chain) => chain.deleteRow().run(),
    },
    {
      key: 'delete-column',
      label: t('notes.deleteColumn', 'Delete column'),
      shown: state.deleteColumn,
      command: (chain) => chain.deleteColumn().run(),
    },
    {
      key: 'delete-table',
      label: t('notes.deleteTable', 'Delete table'),
      command: (chain) => chain.deleteTable().run(),
    },
  ];
  return (
    <div
      className="editor-table-actions"
      role="group"
      aria-label={t('notes.tableActions', 'Table actions')}
    >
      {actions
        .filter((action) => action.shown !== false)
        .map((action) => (
          <button
            key={action.key}
            type="button"
            className="secondary-button"
            {...{ [AFTER_TYPING]: '' }}
            onClick={() => run((editor) => action.command(editor.chain().focus()))}
          >
            {action.label}
          </button>
        ))}
    </div>
  );
}
