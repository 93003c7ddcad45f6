// The toolbar's table panel: data rows and columns, each from 1 to 10, and a table of that size
// inserted with a header row above its data rows.
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import type { RunOnEditor } from './toolbar-state';
import './editor-toolbar.css';

export interface TableSize {
  rows: number;
  columns: number;
}

export const DEFAULT_TABLE_SIZE: TableSize = { rows: 2, columns: 3 };

const COUNTS = Array.from({ length: 10 }, (_, index) => index + 1);

export interface TablePanelProps {
  size: TableSize;
  onSize: (size: TableSize) => void;
  run: RunOnEditor;
  onClose: () => void;
}

function CountSelect({
  label,
  value,
  onChange,
}: {
  label: string;
  value: number;
  onChange: (count: number) => void;
}) {
  return (
    <label>
      {label}
      <select value={value} onChange={(event) => onChange(Number(event.target.value))}>
        {COUNTS.map((count) => (
          <option key={count} value={count}>
            {count}
          </option>
        ))}
      </select>
    </label>
  );
}

export function TablePanel({ size, onSize, run, onClose }: TablePanelProps) {
  const { t } = useLanguage();
  return (
    <fieldset className="editor-panel editor-table-panel">
      <legend>{t('notes.insertTable', 'Insert table')}</legend>
      <CountSelect
        label={t('notes.tableRows', 'Data rows')}
        value={size.rows}
        onChange={(rows) => onSize({ ...size, rows })}
      />
      <CountSelect
        label={t('notes.tableColumns', 'Columns')}
        value={size.columns}
        onChange={(columns) => onSize({ ...size, columns })}
      />
      <button
        type="button"
        className="primary-button"
        {...{ [AFTER_TYPING]: '' }}
        onClick={() => {
          run((current) =>
            current
              .chain()
              .focus()
              .insertTable({ rows: size.rows + 1, cols: size.columns, withHeaderRow: true })
              .run(),
          );
          onClose();
        }}
      >
        {t('notes.insert', 'Insert')}
      </button>
      <button type="button" className="secondary-button" onClick={onClose}>
        {t('common.cancel', 'Cancel')}
      </button>
    </fieldset>
  );
}
