// The building blocks of the assistant's cards: an item card, its open area and edit button, and
// the panel that frames a list of found items with its filters, count and refresh.
import { Pencil, RefreshCw } from 'lucide-react';
import type { MouseEvent, ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import type { Chip } from './result-items';
import './action-cards.css';

export function EditResultButton({
  title,
  onClick,
  disabled,
}: {
  title: string;
  onClick: () => void;
  disabled?: boolean;
}) {
  const { t } = useLanguage();
  const label = `${t('common.edit', 'Edit')}: ${title}`;
  return (
    <button
      type="button"
      className="result-card-icon-button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={(event: MouseEvent) => {
        // The card behind it opens the item; an edit must not also do that.
        event.stopPropagation();
        onClick();
      }}
    >
      <Pencil size={14} aria-hidden="true" />
    </button>
  );
}

export function OpenResultArea({
  title,
  onOpen,
  disabled,
}: {
  title: string;
  onOpen: () => void;
  disabled?: boolean;
}) {
  const { t } = useLanguage();
  return (
    <button
      type="button"
      className="open-result-area"
      aria-label={`${t('common.view', 'View')}: ${title}`}
      disabled={disabled}
      onClick={onOpen}
    />
  );
}

export interface ResultCardProps {
  open?: ReactNode;
  icons?: ReactNode;
  title: ReactNode;
  status?: ReactNode;
  actions?: ReactNode;
  preview?: ReactNode;
  metadata?: ReactNode;
  inlineMetadata?: boolean;
  footer?: ReactNode;
  className?: string;
}

export function ResultCard({
  open,
  icons,
  title,
  status,
  actions,
  preview,
  metadata,
  inlineMetadata,
  footer,
  className,
}: ResultCardProps) {
  return (
    <article className={`result-card${className ? ` ${className}` : ''}`}>
      {open}
      <div className="result-card-heading">
        {icons ? <span className="result-card-icons">{icons}</span> : null}
        <span className="result-card-title">{title}</span>
        {status}
        {actions ? <span className="result-card-actions">{actions}</span> : null}
      </div>
      {preview ? <div className="result-card-preview">{preview}</div> : null}
      {metadata ? (
        <div className={`result-card-metadata${inlineMetadata ? ' is-inline' : ''}`}>
          {metadata}
        </div>
      ) : null}
      {footer ? <div className="result-card-footer">{footer}</div> : null}
    </article>
  );
}

export function ChipList({ chips }: { chips: readonly Chip[] }) {
  if (chips.length === 0) return null;
  return (
    <span className="result-chips">
      {chips.map((chip) => (
        <span key={chip.key} className={`result-chip tone-${chip.tone}`}>
          {chip.label}
        </span>
      ))}
    </span>
  );
}

export interface ResultsPanelProps {
  title: string;
  chips: readonly Chip[];
  countLabel: string;
  duplicateNotice?: string;
  error?: string | null;
  emptyMessage?: string | null;
  /** Absent: no refresh button (duplicates); `null` callback: shown but disabled. */
  refresh?: { onRefresh: (() => void) | null; refreshing: boolean };
  linear?: boolean;
  children?: ReactNode;
}

export function ResultsPanel({
  title,
  chips,
  countLabel,
  duplicateNotice,
  error,
  emptyMessage,
  refresh,
  linear,
  children,
}: ResultsPanelProps) {
  const { t } = useLanguage();
  return (
    <section className={`results-panel${linear ? ' is-linear' : ''}`} tabIndex={-1}>
      {duplicateNotice ? (
        <div className="results-panel-notice" role="alert">
          {duplicateNotice}
        </div>
      ) : null}
      <header className="results-panel-header">
        <span className="results-panel-title">{title}</span>
        <ChipList chips={chips} />
        <span className="results-panel-count">{countLabel}</span>
      </header>
      {error ? (
        <div className="results-panel-error" role="alert">
          {error}
        </div>
      ) : null}
      {children ? <div className="results-panel-rows">{children}</div> : null}
      {emptyMessage ? <p className="results-panel-empty">{emptyMessage}</p> : null}
      {refresh ? (
        <footer className="results-panel-footer">
          <button
            type="button"
            className="results-panel-refresh"
            disabled={refresh.refreshing || !refresh.onRefresh}
            onClick={() => refresh.onRefresh?.()}
          >
            <RefreshCw
              size={14}
              aria-hidden="true"
              className={refresh.refreshing ? 'animate-spin' : undefined}
            />
            {refresh.refreshing
              ? t('common.loading', 'Loading...')
              : t('common.viewLatest', 'View latest')}
          </button>
        </footer>
      ) : null}
    </section>
  );
}
