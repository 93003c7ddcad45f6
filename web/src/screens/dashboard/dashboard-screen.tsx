// The dashboard module as the workspace shell shows it: always the compact overview.
import type { ScreenProps } from '../screen-props';
import { DashboardOverview } from './dashboard-overview';

export default function DashboardScreen({
  workspace,
  controller,
  navigate,
  onCreateTask,
  onQuickAction,
}: ScreenProps) {
  return (
    <DashboardOverview
      compact
      workspace={workspace}
      controller={controller}
      onNavigate={navigate}
      onCreateTask={onCreateTask}
      onQuickAction={onQuickAction}
    />
  );
}
