// The dashboard: summary tiles, the customizable widget grid with its gallery, the panels its
// items open in, and the assistant composer whose text is handed on to the chat module.
import { useMemo } from 'react';
import {
  AssistantComposer,
  type AssistantQuickActionKind,
} from '../../assistant/assistant-composer';
import { useLanguage } from '../../i18n/language';
import { useNow } from '../../kit/use-now';
import type { DateFormat, TimeFormat } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { ModuleId } from '../registry';
import { DashboardGrid, DashboardMetrics } from './dashboard-grid';
import { DashboardHeader } from './dashboard-header';
import { DashboardPanels } from './dashboard-panels';
import { dashboardSummary } from './dashboard-summary';
import { WidgetGallery } from './dashboard-widget-gallery';
import type { WidgetActions, WidgetDisplay } from './dashboard-widgets';
import { useDashboardCommands } from './use-dashboard-commands';
import { useDashboardPanels } from './use-dashboard-panels';
import { useQuickCapture } from './use-quick-capture';
import { useWidgetLayout } from './use-widget-layout';
import './dashboard.css';

export { INITIAL_CHAT_PROMPT_KEY, quickCaptureLimit } from './use-quick-capture';

const SYSTEM_ZONE = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
})();

export interface DashboardOverviewProps {
  compact?: boolean;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onNavigate(module: ModuleId): unknown;
  onCreateTask?(): void;
  onQuickAction?(kind: AssistantQuickActionKind): void;
}

export function DashboardOverview({
  workspace,
  controller,
  onNavigate,
  onCreateTask,
  onQuickAction,
}: DashboardOverviewProps) {
  const { t } = useLanguage();
  const now = useNow();
  const zone = workspace.timezone ?? SYSTEM_ZONE;
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const timeFormat: TimeFormat = workspace.preferences?.timeFormat ?? '24h';
  const display: WidgetDisplay = { now, zone, dateFormat, timeFormat };

  const commands = useDashboardCommands(workspace, controller, t);
  const panels = useDashboardPanels(workspace, commands.clearError);
  const widgets = useWidgetLayout(t);
  const capture = useQuickCapture(commands.busyRef, onNavigate, t);
  const summary = useMemo(() => dashboardSummary(workspace, now, zone), [workspace, now, zone]);

  const actions: WidgetActions = {
    busy: commands.busy,
    onNavigate: (module) => void onNavigate(module),
    onToggleComplete: (task) => void commands.toggleComplete(task),
    onToggleStar: commands.toggleStar,
    onOpenTask: (id) => void panels.openTask(id),
    onOpenNote: (id) => void panels.openNote(id),
    onOpenReminder: (id) => void panels.openReminder(id),
  };

  return (
    <div className="overview-container overview-compact">
      <DashboardHeader
        customizing={widgets.customizing}
        onToggleCustomizing={widgets.toggleCustomizing}
        onCreateTask={onCreateTask}
      />
      {commands.error ? (
        <p className="form-error" role="alert">
          {commands.error}
        </p>
      ) : null}
      {widgets.metricsVisible ? (
        <DashboardMetrics
          customizing={widgets.customizing}
          summary={summary}
          onHide={() => widgets.toggleVisible('metrics')}
          onNavigate={(module) => void onNavigate(module)}
        />
      ) : null}
      <output className="talvor-visually-hidden" aria-live="polite">
        {widgets.announcement}
      </output>
      <DashboardGrid
        gridRef={widgets.gridRef}
        widgets={widgets}
        summary={summary}
        display={display}
        actions={actions}
      />
      <WidgetGallery
        isOpen={widgets.galleryOpen}
        layout={widgets.layout}
        display={display}
        onClose={widgets.closeGallery}
        onAdd={widgets.showWidget}
        onReset={widgets.resetLayout}
      />
      <AssistantComposer
        value={capture.text}
        onChange={capture.setText}
        onSubmit={capture.submit}
        disabled={commands.busy}
        onQuickAction={onQuickAction}
      />
      <DashboardPanels
        panels={panels}
        commands={commands}
        workspace={workspace}
        controller={controller}
        display={display}
        onNavigate={onNavigate}
      />
    </div>
  );
}
