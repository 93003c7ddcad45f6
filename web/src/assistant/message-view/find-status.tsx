// Where a search that runs by itself stands: running, or failed with why and Retry.
import { LoaderCircle, RotateCcw } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import './message-view.css';

export function FindStatus({ error, onRetry }: { error: string | null; onRetry: () => void }) {
  const { t } = useLanguage();
  return error ? (
    <div className="message-view-find-error" role="alert">
      <span>{error}</span>
      <button type="button" className="secondary-button" onClick={onRetry}>
        <RotateCcw size={14} aria-hidden="true" />
        {t('common.retry', 'Retry')}
      </button>
    </div>
  ) : (
    <div className="message-view-finding" role="status">
      <LoaderCircle size={16} className="animate-spin" aria-hidden="true" />
      <span className="message-view-sr">{t('common.loading', 'Loading...')}</span>
    </div>
  );
}
