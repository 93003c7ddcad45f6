// The gallery of widgets to add to the dashboard, each previewed with sample data, and the reset.
import { Plus } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { ModalDialog } from '../../kit/modal-dialog';
import { isShownOnDesktop, type WidgetEntry, type WidgetKey } from './dashboard-layout';
import { dashboardSummary, sampleWorkspace } from './dashboard-summary';
import { SummaryTiles, WidgetCard, widgetTitle, type WidgetDisplay } from './dashboard-widgets';

export interface WidgetGalleryProps {
  isOpen: boolean;
  layout: readonly WidgetEntry[];
  display: WidgetDisplay;
  onClose(): void;
  onAdd(key: WidgetKey): void;
  onReset(): void;
}

export function WidgetGallery({
  isOpen,
  layout,
  display,
  onClose,
  onAdd,
  onReset,
}: WidgetGalleryProps) {
  const { t } = useLanguage();
  const { now, zone } = display;
  const gallery = isOpen ? sampleWorkspace(now, zone, t) : null;
  const sampleSummary = gallery ? dashboardSummary(gallery, now, zone) : null;
  return (
    <ModalDialog
      isOpen={isOpen}
      onClose={onClose}
      size="wide"
      title={t('dashboard.widgets', 'Widgets')}
      className="overview-widget-gallery"
      actions={
        <button type="button" className="secondary-button" onClick={onReset}>
          {t('dashboard.resetLayout', 'Reset layout')}
        </button>
      }
    >
      {gallery && sampleSummary ? (
        <div className="overview-widget-gallery-grid">
          {layout
            .filter((entry) => isShownOnDesktop(entry.key))
            .map((entry) => {
              const title = widgetTitle(t, entry);
              const classes = ['overview-widget-preview'];
              if (entry.key === 'metrics') classes.push('overview-widget-preview-metrics');
              if (entry.visible) classes.push('is-added');
              return (
                <div key={entry.key} className={classes.join(' ')}>
                  <div className="overview-widget-preview-frame" inert aria-hidden="true">
                    {entry.key === 'metrics' ? (
                      <SummaryTiles summary={sampleSummary} />
                    ) : (
                      <WidgetCard entry={entry} summary={sampleSummary} display={display} />
                    )}
                  </div>
                  <button
                    type="button"
                    className="overview-widget-preview-select"
                    disabled={entry.visible}
                    onClick={() => onAdd(entry.key)}
                  >
                    <Plus size={15} aria-hidden="true" />
                    {`${t('dashboard.addWidget', 'Add widget')}: ${title}`}
                  </button>
                </div>
              );
            })}
        </div>
      ) : null}
    </ModalDialog>
  );
}
