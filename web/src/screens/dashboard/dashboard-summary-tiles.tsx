// The row of summary tiles at the top of the dashboard: today's, overdue and upcoming tasks and the
// reminders due soon, each leading to its module.
import { AlertTriangle, Bell, CalendarCheck, CalendarClock } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { StatCard } from '../tasks/task-row';
import type { DashboardSummary } from './dashboard-summary';

export interface SummaryTilesProps {
  summary: DashboardSummary;
  onNavigate?(module: 'tasks' | 'reminders'): void;
}

export function SummaryTiles({ summary, onNavigate }: SummaryTilesProps) {
  const { t } = useLanguage();
  const view = t('common.view', 'View');
  const today = summary.todayTasks.length;
  const overdue = summary.overdueTasks.length;
  return (
    <div className="overview-stats-grid">
      <StatCard
        icon={<CalendarCheck size={18} aria-hidden="true" />}
        actionLabel={view}
        value={today}
        label={t('dashboard.tasksForToday', 'Tasks for Today')}
        hint={
          today === 0
            ? t('dashboard.allCaughtUp', 'All caught up')
            : t('dashboard.dueOrScheduled', 'Due or scheduled')
        }
        title={t('dashboard.viewTodayTasks', "View today's tasks in Tasks module")}
        onClick={() => onNavigate?.('tasks')}
      />
      <StatCard
        icon={<AlertTriangle size={18} aria-hidden="true" />}
        iconClassName={overdue > 0 ? 'overview-stat-alert-icon' : undefined}
        actionLabel={view}
        value={overdue}
        label={t('dashboard.overdueTasks', 'Overdue Tasks')}
        hint={
          overdue === 0
            ? t('dashboard.zeroOverdue', 'Zero overdue')
            : t('dashboard.requiresAttention', 'Requires attention')
        }
        alert={overdue > 0}
        title={t('dashboard.viewOverdueTasks', 'View overdue tasks in Tasks module')}
        onClick={() => onNavigate?.('tasks')}
      />
      <StatCard
        icon={<CalendarClock size={18} aria-hidden="true" />}
        actionLabel={view}
        value={summary.upcomingTasks.length}
        label={t('dashboard.upcomingTasks', 'Upcoming Tasks')}
        hint={t('dashboard.dueIn7Days', 'Due in next 7 days')}
        title={t('dashboard.viewUpcomingTasks', 'View upcoming tasks')}
        onClick={() => onNavigate?.('tasks')}
      />
      <StatCard
        icon={<Bell size={18} aria-hidden="true" />}
        actionLabel={view}
        value={summary.remindersDueSoon.length}
        label={t('dashboard.remindersDueSoon', 'Reminders · 7 days')}
        hint={t('dashboard.dueIn7Days', 'Due in next 7 days')}
        onClick={() => onNavigate?.('reminders')}
      />
    </div>
  );
}
