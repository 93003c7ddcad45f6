// The window API the title bar works through: the framework's window commands on the current
// window, its resize event, and the desktop menu command.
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
  command(id: string): Promise<unknown>;
}

export const RESIZE_EVENT = 'talvor://resize';

export const desktopChrome: DesktopChrome = {
  minimize: () => invoke('plugin:window|minimize'),
  close: () => invoke('plugin:window|close'),
  isMaximized: async () => (await invoke<boolean>('plugin:window|is_maximized')) === true,
  async toggleMaximize() {
    await invoke('plugin:window|toggle_maximize');
    return (await invoke<boolean>('plugin:window|is_maximized')) === true;
  },
  startDragging: () => invoke('plugin:window|start_dragging'),
  onResize(listener) {
    let stop: (() => void) | null = null;
    let stopped = false;
    // The subscription may stand only after the bar went away; it is then dropped at once.
    listen(RESIZE_EVENT, () => listener()).then(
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
  },
  command: (id) => menu.run(id),
};
