// The notice a page shows when the desktop loaded it again because its process ended: what
// happened, that nothing saved was lost, which unsaved texts come back and where, and that keys
// pressed while no page could take them went nowhere. It stays until the person closes it.
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useLanguage } from '../i18n/language';
import { takePageRestart } from '../store/bridge';
import { watchForgottenDrafts } from '../store/unsaved-drafts';
import type { SessionDrafts, WorkspaceState } from '../store/workspace-contract';
import { describeUnsavedDrafts } from './restart-drafts';

export interface PageRestart {
  outOfMemory: boolean;
  keysLost: boolean;
}

/** The desktop's answer read strictly: anything but a restart reads as none. */
export function readPageRestart(value: unknown): PageRestart | null {
  if (typeof value !== 'object' || value === null) return null;
  const { reason, keysLost } = value as { reason?: unknown; keysLost?: unknown };
  if (typeof reason !== 'string') return null;
  return {
    outOfMemory: reason === 'out_of_memory',
    keysLost: typeof keysLost === 'number' && keysLost > 0,
  };
}

// The desktop answers once per load; a second mount of the notice reads the same answer.
let asked: Promise<PageRestart | null> | null = null;

export function askPageRestart(): Promise<PageRestart | null> {
  asked ??= takePageRestart().then(readPageRestart, () => null);
  return asked;
}

export interface PageRestartNoticeProps {
  /** The window's state: the drafts are named once an account's workspace is open. */
  workspace?: WorkspaceState;
  /** The open account's drafts. */
  drafts?: SessionDrafts;
  /** Replaces the question to the desktop; for tests. */
  ask?: () => Promise<PageRestart | null>;
}

/**
 * The draft keys with unsaved text, once the page loaded again has opened the account it had
 * open; null before that, and for a page that opened signed out (whose drafts were erased).
 */
function useUnsavedDrafts(
  restart: PageRestart | null,
  workspace: WorkspaceState | undefined,
  drafts: SessionDrafts | undefined,
): string[] | null {
  const [keys, setKeys] = useState<string[] | null>(null);
  const [settled, setSettled] = useState<WorkspaceState['kind'] | null>(null);
  const kind = workspace?.kind ?? 'loading';
  if (settled === null && kind !== 'loading') setSettled(kind);
  const asking = restart !== null && settled === 'ready' && drafts?.unsavedKeys !== undefined;
  useEffect(() => {
    if (!asking || !drafts?.unsavedKeys) return;
    let active = true;
    drafts.unsavedKeys().then(
      (found) => {
        if (active) setKeys(found);
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
    // Asked once for the page's start; later drafts are the ones the person is typing now.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [asking]);
  // A draft saved or discarded since no longer comes back.
  useEffect(
    () =>
      watchForgottenDrafts((_account, key) =>
        setKeys((shown) => (shown && key !== null ? shown.filter((item) => item !== key) : null)),
      ),
    [],
  );
  return keys;
}

export function PageRestartNotice({
  workspace,
  drafts,
  ask = askPageRestart,
}: PageRestartNoticeProps) {
  const { t } = useLanguage();
  const [restart, setRestart] = useState<PageRestart | null>(null);
  const keys = useUnsavedDrafts(restart, workspace, drafts);

  useEffect(() => {
    let active = true;
    void ask().then((answer) => {
      if (active) setRestart(answer);
    });
    return () => {
      active = false;
    };
  }, [ask]);

  if (!restart) return null;
  const back = keys && workspace?.kind === 'ready' ? describeUnsavedDrafts(keys, workspace, t) : [];
  return (
    <div className="page-restart-notice" role="status">
      <div className="page-restart-text">
        <p>
          {restart.outOfMemory ? t('session.pageRestartedMemory') : t('session.pageRestarted')}
          {restart.keysLost ? ` ${t('session.pageRestartKeysLost')}` : ''}
        </p>
        {back.length > 0 ? (
          <>
            <p>{t('session.pageRestartDrafts')}</p>
            <ul>
              {back.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          </>
        ) : null}
      </div>
      <button
        type="button"
        className="icon-button"
        aria-label={t('common.close', 'Close')}
        title={t('common.close', 'Close')}
        onClick={() => setRestart(null)}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
