// The column-count picker of the task board and the week: 2, 3, 4 or 7 columns.
import { Columns3 } from 'lucide-react';
import { useLanguage } from '../i18n/language';
import { SearchableSelect } from './searchable-select';

export const COLUMN_COUNTS = [2, 3, 4, 7] as const;
export type ColumnChoice = (typeof COLUMN_COUNTS)[number];

export interface ColumnCountSelectProps {
  value: ColumnChoice;
  onChange: (columns: ColumnChoice) => void;
  iconOnly?: boolean;
}

export function ColumnCountSelect({ value, onChange, iconOnly = false }: ColumnCountSelectProps) {
  const { t } = useLanguage();
  const unit = t('week.columns', 'columns');
  return (
    <SearchableSelect
      className="task-columns"
      label={t('week.columnCount', 'Columns')}
      searchable={false}
      iconOnly={iconOnly}
      triggerIcon={<Columns3 aria-hidden="true" size={16} />}
      value={String(value)}
      options={COLUMN_COUNTS.map((count) => ({ value: String(count), label: `${count} ${unit}` }))}
      onChange={(next) => onChange(Number(next) as ColumnChoice)}
    />
  );
}
