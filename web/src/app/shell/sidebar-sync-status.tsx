// The sidebar's sync line and the ways on that it names: changes the service did not take lead to
// their review, and a sync the service refused can be tried again once the service is mended.
import { CloudAlert, RefreshCw } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { STATUS_REFUSED, shownSyncStatus } from '../../store/sync';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { ModuleId } from '../../screens/registry';
import './sidebar-sync-status.css';

/**
 * The request that opens the tasks screen's review of failed changes: a serial that grows with
 * each request and drops to 0 once the screen took it. Another account starts with none.
 */
export function useSyncReviewRequest(
  account: string,
  navigate: (module: ModuleId) => Promise<boolean>,
) {
  const serial = useRef(0);
  const [request, setRequest] = useState({ account, serial: 0 });
  const open = useCallback(() => {
    void navigate('tasks').then((went) => {
      if (!went) return;
      serial.current += 1;
      setRequest({ account, serial: serial.current });
    });
  }, [account, navigate]);
  const handled = useCallback(() => setRequest((current) => ({ ...current, serial: 0 })), []);
  return { request: request.account === account ? request.serial : 0, open, handled };
}

export interface SidebarSyncStatusProps {
  workspace: Pick<ReadyWorkspace, 'syncStatus' | 'pending' | 'failures' | 'offline'>;
  controller: Pick<WorkspaceController, 'sync'>;
  /** Opens the review of the failed changes (on the tasks screen). */
  onReview(): void;
}

export function SidebarSyncStatus({ workspace, controller, onReview }: SidebarSyncStatusProps) {
  const { t } = useLanguage();
  const [syncing, setSyncing] = useState(false);
  // State lands a render later; the ref refuses a second press in the same turn.
  const running = useRef(false);
  const failures = workspace.failures.length;
  const sync = controller.sync;
  const canRetry = workspace.syncStatus === STATUS_REFUSED && sync !== undefined;

  const retry = async () => {
    if (running.current || !sync) return;
    running.current = true;
    setSyncing(true);
    try {
      await sync.call(controller);
    } catch {
      // The sync line reports how the pass ended.
    } finally {
      running.current = false;
      setSyncing(false);
    }
  };

  return (
    <>
      <p className="sidebar-sync-status" role="status">
        {shownSyncStatus(workspace.syncStatus, workspace.pending, failures)}
      </p>
      {failures > 0 || canRetry ? (
        <div className="sidebar-sync-actions">
          {failures > 0 ? (
            <button type="button" className="secondary-button" onClick={onReview}>
              <CloudAlert aria-hidden="true" size={16} />
              {t('syncReview.review', 'Review changes')}
            </button>
          ) : null}
          {canRetry ? (
            <button
              type="button"
              className="secondary-button"
              disabled={syncing || workspace.offline}
              onClick={() => void retry()}
            >
              <RefreshCw aria-hidden="true" size={16} className={syncing ? 'animate-spin' : ''} />
              {syncing ? t('sync.syncing', 'Syncing...') : t('sync.syncNow', 'Sync now')}
            </button>
          ) : null}
        </div>
      ) : null}
    </>
  );
}
