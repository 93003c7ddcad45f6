// The screen of a module that this version does not have yet: the kit's empty state.
import { Construction } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { EmptyState } from '../../kit/kit-pieces';
import { screenRow } from '../registry';
import type { ScreenProps } from '../screen-props';

export default function UnbuiltScreen({ module }: ScreenProps) {
  const { t } = useLanguage();
  const row = screenRow(module);
  return (
    <EmptyState
      className="unbuilt-screen"
      icon={<Construction size={28} />}
      title={t(row.titleKey, row.title)}
      description={t(
        'common.notAvailableYet',
        'This part of Talvor is not available in this version yet.',
      )}
    />
  );
}
