// The notice a page shows when the desktop loaded it again because its process ended: what
// happened, that nothing saved was lost and where unsaved text is, and that keys pressed while no
// page could take them went nowhere. It stays until the person closes it.
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useLanguage } from '../i18n/language';
import { takePageRestart } from '../store/bridge';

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
  /** Replaces the question to the desktop; for tests. */
  ask?: () => Promise<PageRestart | null>;
}

export function PageRestartNotice({ ask = askPageRestart }: PageRestartNoticeProps) {
  const { t } = useLanguage();
  const [restart, setRestart] = useState<PageRestart | null>(null);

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
  return (
    <div className="desktop-notice page-restart-notice" role="status">
      <p>
        {restart.outOfMemory ? t('session.pageRestartedMemory') : t('session.pageRestarted')}
        {restart.keysLost ? ` ${t('session.pageRestartKeysLost')}` : ''}
      </p>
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
