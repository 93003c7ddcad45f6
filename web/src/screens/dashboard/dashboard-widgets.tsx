// The dashboard's widget cards: header, count and customize controls around the body of each kind;
// the gallery draws the same cards from sample data without their controls.
import { ArrowRight, ChevronLeft, ChevronRight, EyeOff, Maximize2, Minimize2 } from 'lucide-react';
import type { PointerEvent as ReactPointerEvent, ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { ContentCardHeader } from '../../kit/content-card-header';
import { CardDragHandle } from '../../kit/sortable-cards';
import type { DateFormat, TaskEntity, TimeFormat } from '../../model';
import type { WidgetEntry, WidgetKey } from './dashboard-layout';
import type { DashboardSummary } from './dashboard-summary';
import { WidgetBody } from './dashboard-widget-body';

export { SummaryTiles, type SummaryTilesProps } from './dashboard-summary-tiles';

type Translate = (key: string, english: string) => string;

export const WIDGET_TITLE_KEYS: Partial<Record<WidgetKey, string>> = {
  agenda: 'dashboard.upcomingTasks',
  starred: 'dashboard.starredAndHighPriority',
  lists: 'dashboard.myTaskLists',
  metrics: 'dashboard.summaryMetrics',
  notes: 'dashboard.recentNotes',
  reminders: 'dashboard.upcomingReminders',
};

export const widgetTitle = (t: Translate, entry: WidgetEntry) => {
  const key = WIDGET_TITLE_KEYS[entry.key];
  return key ? t(key, entry.title) : entry.title;
};

export interface WidgetDisplay {
  now: string;
  zone: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
}

/** What a live widget can do; the gallery's previews have none of it. */
export interface WidgetActions {
  busy: boolean;
  onNavigate(module: 'tasks' | 'notes' | 'reminders'): void;
  onToggleComplete(task: TaskEntity): void;
  onToggleStar(task: TaskEntity): void;
  onOpenTask(id: string): void;
  onOpenNote(id: string): void;
  onOpenReminder(id: string): void;
}

export interface WidgetControls {
  dragLabel: string;
  onDragStart(event: ReactPointerEvent<HTMLButtonElement>): void;
  onMove(step: -1 | 1): void;
  customizing: boolean;
  first: boolean;
  last: boolean;
  onToggleWidth(): void;
  onHide(): void;
}

export interface WidgetCardProps {
  entry: WidgetEntry;
  summary: DashboardSummary;
  display: WidgetDisplay;
  actions?: WidgetActions;
  controls?: WidgetControls;
  placeholder?: boolean;
}

const VIEW_ALL: Record<string, 'tasks' | 'notes' | 'reminders'> = {
  agenda: 'tasks',
  starred: 'tasks',
  lists: 'tasks',
  notes: 'notes',
  reminders: 'reminders',
};

export function WidgetCard({
  entry,
  summary,
  display,
  actions,
  controls,
  placeholder,
}: WidgetCardProps) {
  const { t } = useLanguage();
  const title = widgetTitle(t, entry);
  const titleId = `dashboard-widget-${entry.key}${controls ? '' : '-preview'}`;
  const span = controls ? entry.colSpan : 1;
  const classes = ['dashboard-widget-card', 'overview-widget-card', `widget-col-${span}`];
  if (placeholder) classes.push('is-placeholder', 'sortable-card-placeholder');
  const count = widgetCount(entry.key, summary);
  const viewAllLabel = `${t('common.viewAll', 'View all')}: ${title}`;
  const target = VIEW_ALL[entry.key];

  const buttons: ReactNode[] = [];
  if (target) {
    buttons.push(
      <button
        key="view-all"
        type="button"
        className="icon-button dashboard-widget-view-all"
        aria-label={viewAllLabel}
        title={viewAllLabel}
        disabled={!actions}
        onClick={() => actions?.onNavigate(target)}
      >
        <ArrowRight aria-hidden="true" size={16} />
      </button>,
    );
  }
  if (controls?.customizing) {
    const widthLabel =
      entry.colSpan === 1
        ? t('dashboard.expandWidget', 'Expand to full width (2 columns)')
        : t('dashboard.collapseWidget', 'Collapse to 1 column');
    const control = (
      key: string,
      label: string,
      icon: ReactNode,
      onClick: () => void,
      disabled = false,
    ) => (
      <button
        key={key}
        type="button"
        className="icon-button dashboard-widget-control"
        aria-label={label}
        title={label}
        disabled={disabled}
        onClick={onClick}
      >
        {icon}
      </button>
    );
    buttons.push(
      control(
        'width',
        widthLabel,
        entry.colSpan === 1 ? (
          <Maximize2 size={15} aria-hidden="true" />
        ) : (
          <Minimize2 size={15} aria-hidden="true" />
        ),
        controls.onToggleWidth,
      ),
      control(
        'back',
        t('dashboard.moveBackward', 'Move backward'),
        <ChevronLeft size={16} aria-hidden="true" />,
        () => controls.onMove(-1),
        controls.first,
      ),
      control(
        'forward',
        t('dashboard.moveForward', 'Move forward'),
        <ChevronRight size={16} aria-hidden="true" />,
        () => controls.onMove(1),
        controls.last,
      ),
      control(
        'hide',
        t('dashboard.hideWidget', 'Hide widget'),
        <EyeOff size={15} aria-hidden="true" />,
        controls.onHide,
      ),
    );
  }

  return (
    <section
      className={classes.join(' ')}
      data-card-id={controls ? entry.key : undefined}
      aria-labelledby={titleId}
      inert={placeholder || undefined}
    >
      <ContentCardHeader
        level={2}
        leading={
          controls ? (
            <CardDragHandle
              label={controls.dragLabel}
              onPointerDown={controls.onDragStart}
              onMove={(step) => controls.onMove(step < 0 ? -1 : 1)}
            />
          ) : undefined
        }
        title={
          <span id={titleId} className="dashboard-widget-title">
            {title}
          </span>
        }
        count={<span className="dashboard-widget-count">{count}</span>}
        actions={buttons}
      />
      <div className="dashboard-widget-body">
        <WidgetBody entry={entry} summary={summary} display={display} actions={actions} />
      </div>
    </section>
  );
}

function widgetCount(key: WidgetKey, summary: DashboardSummary): number {
  switch (key) {
    case 'agenda':
      return summary.nearestTasks.length;
    case 'starred':
      return summary.priorityAndStarredTasks.length;
    case 'lists':
      return summary.lists.length + 1;
    case 'notes':
      return summary.recentNotes.length;
    case 'reminders':
      return summary.upcomingReminders.length;
    default:
      return 0;
  }
}
