// The dashboard's heading with its customize toggle and the button that creates a task.
import { Plus } from 'lucide-react';
import { useLanguage } from '../../i18n/language';

export interface DashboardHeaderProps {
  customizing: boolean;
  onToggleCustomizing(): void;
  onCreateTask?(): void;
}

export function DashboardHeader({
  customizing,
  onToggleCustomizing,
  onCreateTask,
}: DashboardHeaderProps) {
  const { t } = useLanguage();
  return (
    <header className="overview-header">
      <div className="overview-heading">
        <h1 className="overview-title">{t('nav.dashboard', 'Dashboard')}</h1>
        <p className="overview-subtitle">
          {t('dashboard.subtitle', 'Personal task workspace and recurring routines summary.')}
        </p>
      </div>
      <div className="overview-header-actions">
        <button
          type="button"
          className={`secondary-button widget-customize-button${customizing ? ' is-active' : ''}`}
          data-tour="dashboard-customize"
          aria-pressed={customizing}
          title={t('dashboard.customizeWidgets', 'Customize widgets layout')}
          onClick={onToggleCustomizing}
        >
          {customizing
            ? t('dashboard.doneEditing', 'Done editing')
            : t('dashboard.widgets', 'Widgets')}
        </button>
        <button
          type="button"
          className="secondary-button create-task-button"
          title={t('tasks.createTask', 'Create task')}
          onClick={() => onCreateTask?.()}
        >
          <Plus size={16} aria-hidden="true" />
          {t('tasks.createTask', 'Create task')}
        </button>
      </div>
    </header>
  );
}
