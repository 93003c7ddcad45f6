// The one-time explanation for a desktop that shows no tray icon: the first time the window is
// closed there, the desktop side asks for it instead of minimising; Minimise records that the
// user has read it and puts the window on the taskbar, Quit Talvor ends the program.
import { Minimize2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useLanguage } from '../i18n/language';
import { ModalDialog } from '../kit/modal-dialog';
import { control, invoke, listen, menu } from '../store/bridge';

/** The control record the desktop side reads before it asks again. */
export const CLOSE_NOTICE_KEY = 'desktop-close-notice-v1';
/** The desktop-command that asks for the explanation. */
export const CLOSE_NOTICE_COMMAND = 'close-notice';

export function CloseNotice() {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    listen('desktop-command', (payload) => {
      if (payload === CLOSE_NOTICE_COMMAND) setOpen(true);
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      () => undefined,
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  const minimise = async () => {
    setOpen(false);
    // The window goes away even when the record cannot be written; the notice then comes once more.
    await control.set(CLOSE_NOTICE_KEY, { seen: true }).catch(() => undefined);
    await invoke('plugin:window|minimize').catch(() => undefined);
  };

  return (
    <ModalDialog
      isOpen={open}
      onClose={() => void minimise()}
      title={t('session.closeNoticeTitle', 'Talvor keeps running')}
      icon={<Minimize2 size={20} />}
      className="desktop-close-notice"
      actions={
        <>
          <button
            type="button"
            className="secondary-button"
            onClick={() => void menu.run('quit').catch(() => undefined)}
          >
            {t('session.closeNoticeQuit', 'Quit Talvor')}
          </button>
          <button type="button" className="primary-button" onClick={() => void minimise()}>
            {t('session.closeNoticeOk', 'Minimise')}
          </button>
        </>
      }
    >
      <p>{t('session.closeNoticeBody')}</p>
    </ModalDialog>
  );
}
