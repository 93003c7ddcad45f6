// The window API the title bar works through: the framework's window commands on the current
// window, its resize and quit-keys events, and the desktop menu command.
import { invoke, listen, menu } from '../store/bridge';

export interface DesktopChrome {
  minimize(): Promise<unknown>;
  close(): Promise<unknown>;
  isMaximized(): Promise<boolean>;
  /** Toggles, then answers whether the window is maximized now. */
  toggleMaximize(): Promise<boolean>;
  startDragging(): Promise<unknown>;
  /** Calls the listener after every resize of the window; answers the way to stop. */
  onResize(listener: () => void): () => void;
  /**
   * Calls the listener as Ctrl+Q is pressed in the window, before the keys typed ahead of it have
   * reached the page (the key itself comes after them); answers the way to stop.
   */
  onQuitKeys(listener: () => void): () => void;
  command(id: string): Promise<unknown>;
}

export const RESIZE_EVENT = 'talvor://resize';
export const QUIT_KEYS_EVENT = 'talvor://quit-keys';

/** Listens to a window event until the answer is called, whenever the subscription stands. */
function subscribe(event: string, listener: () => void): () => void {
  let stop: (() => void) | null = null;
  let stopped = false;
  // The subscription may stand only after the bar went away; it is then dropped at once.
  listen(event, () => listener()).then(
    (unlisten) => {
      if (stopped) unlisten();
      else stop = unlisten;
    },
    () => undefined,
  );
  return () => {
    stopped = true;
    stop?.();
  };
}

export const desktopChrome: DesktopChrome = {
  minimize: () => invoke('plugin:window|minimize'),
  close: () => invoke('plugin:window|close'),
  isMaximized: async () => (await invoke<boolean>('plugin:window|is_maximized')) === true,
  async toggleMaximize() {
    await invoke('plugin:window|toggle_maximize');
    return (await invoke<boolean>('plugin:window|is_maximized')) === true;
  },
  startDragging: () => invoke('plugin:window|start_dragging'),
  onResize: (listener) => subscribe(RESIZE_EVENT, listener),
  onQuitKeys: (listener) => subscribe(QUIT_KEYS_EVENT, listener),
  command: (id) => menu.run(id),
};
