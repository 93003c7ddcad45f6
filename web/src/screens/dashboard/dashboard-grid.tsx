// The dashboard's summary metrics and its widget grid, with the controls customize mode adds to them.
import { EyeOff, Plus } from 'lucide-react';
import type { PointerEvent as ReactPointerEvent, RefObject } from 'react';
import { useLanguage } from '../../i18n/language';
import type { ModuleId } from '../registry';
import type { DashboardSummary } from './dashboard-summary';
import {
  SummaryTiles,
  WidgetCard,
  type WidgetActions,
  type WidgetDisplay,
} from './dashboard-widgets';
import type { WidgetLayout } from './use-widget-layout';

export interface DashboardMetricsProps {
  customizing: boolean;
  summary: DashboardSummary;
  onHide(): void;
  onNavigate(module: ModuleId): void;
}

export function DashboardMetrics({
  customizing,
  summary,
  onHide,
  onNavigate,
}: DashboardMetricsProps) {
  const { t } = useLanguage();
  return (
    <section className="overview-metrics" aria-label={t('dashboard.keyMetrics', 'Key metrics')}>
      {customizing ? (
        <div className="overview-metrics-bar">
          <span>{t('dashboard.summaryMetrics', 'At a glance')}</span>
          <button
            type="button"
            className="icon-button"
            aria-label={t('dashboard.hideMetrics', 'Hide summary metrics cluster')}
            title={t('dashboard.hideMetrics', 'Hide summary metrics cluster')}
            onClick={onHide}
          >
            <EyeOff size={15} aria-hidden="true" />
          </button>
        </div>
      ) : null}
      <SummaryTiles summary={summary} onNavigate={onNavigate} />
    </section>
  );
}

export interface DashboardGridProps {
  gridRef: RefObject<HTMLDivElement | null>;
  widgets: WidgetLayout;
  summary: DashboardSummary;
  display: WidgetDisplay;
  actions: WidgetActions;
}

export function DashboardGrid({ gridRef, widgets, summary, display, actions }: DashboardGridProps) {
  const { t } = useLanguage();
  const { customizing, shownKeys } = widgets;
  const dragLabel = t('dashboard.dragToReorder', 'Drag to reorder; use arrow keys to move');
  return (
    <div
      ref={gridRef}
      className={`overview-widgets-grid${customizing ? ' is-customizing' : ''}`}
      data-tour="dashboard-widgets"
    >
      {widgets.ordered.map((entry) => {
        const index = shownKeys.indexOf(entry.key);
        return (
          <WidgetCard
            key={entry.key}
            entry={entry}
            summary={summary}
            display={display}
            actions={actions}
            placeholder={widgets.draggingKey === entry.key}
            controls={{
              dragLabel: `${dragLabel}: ${entry.title}`,
              onDragStart: (event: ReactPointerEvent<HTMLButtonElement>) =>
                widgets.startDrag(event, entry.key),
              onMove: (step) => widgets.move(entry.key, step),
              customizing,
              first: index === 0,
              last: index === shownKeys.length - 1,
              onToggleWidth: () => widgets.toggleWidth(entry.key),
              onHide: () => widgets.toggleVisible(entry.key),
            }}
          />
        );
      })}
      {customizing ? (
        <button type="button" className="overview-add-widget" onClick={widgets.openGallery}>
          <Plus size={18} aria-hidden="true" />
          {t('dashboard.addWidget', 'Add widget')}
        </button>
      ) : null}
    </div>
  );
}
