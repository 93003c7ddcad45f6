// The window's own actions for the title bar: the maximized flag, minimize/maximize/close and
// dragging, and the one error line a failed window action or a blocked quit leaves behind.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { DesktopChrome } from '../desktop-chrome';
import { whenFormsClosed } from './focus';

export const WINDOW_ACTION_FAILED = 'Window action unavailable. Try again.';
export const QUIT_BLOCKED = 'Save or close the open form before quitting Talvor.';

export function useWindowActions(chrome: DesktopChrome) {
  const [maximized, setMaximized] = useState(false);
  const [windowError, setWindowError] = useState('');
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The maximized flag is read once, then again after every resize; a failed read is ignored.
  useEffect(() => {
    let active = true;
    const read = () =>
      chrome.isMaximized().then(
        (value) => {
          if (active) setMaximized(value);
        },
        () => undefined,
      );
    void read();
    const stop = chrome.onResize(() => void read());
    return () => {
      active = false;
      stop();
    };
  }, [chrome]);

  // Why the quit was held is true only while a form is open: it goes when the last one closes.
  const quitHeld = windowError === QUIT_BLOCKED;
  useEffect(() => {
    if (!quitHeld) return;
    return whenFormsClosed(() =>
      setWindowError((current) => (current === QUIT_BLOCKED ? '' : current)),
    );
  }, [quitHeld]);

  /** Runs an action, clearing the last error first; a failure shows once the bar is still there. */
  const windowAction = useCallback(async (run: () => Promise<unknown>) => {
    setWindowError('');
    try {
      await run();
    } catch {
      if (mounted.current) setWindowError(WINDOW_ACTION_FAILED);
    }
  }, []);

  const quitBlocked = useCallback(() => setWindowError(QUIT_BLOCKED), []);

  const toggleMaximize = () =>
    void windowAction(async () => setMaximized(await chrome.toggleMaximize()));

  const onDragPress = (event: React.MouseEvent) => {
    if (event.button !== 0) return;
    if (event.detail === 2) {
      toggleMaximize();
    } else {
      chrome.startDragging().catch(() => undefined);
    }
  };

  return {
    maximized,
    windowError,
    showError: setWindowError,
    quitBlocked,
    windowAction,
    toggleMaximize,
    minimize: () => void windowAction(() => chrome.minimize()),
    close: () => void windowAction(() => chrome.close()),
    onDragPress,
  };
}
