// A window manager on the suite's display for the specs that need one (the suite itself runs
// none), and the program's window as the window manager sees it, read from outside the program.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { waitUntil } from './checks.mjs';

const runs = (tool, args) => spawnSync(tool, args, { stdio: 'ignore' }).error === undefined;

/** Whether openbox, xprop and xdotool are there (scripts/install-deps installs them). */
export const hasWindowManagerTools = () =>
  runs('openbox', ['--version']) && runs('xprop', ['-version']) && runs('xdotool', ['version']);

/**
 * Starts openbox and waits until it manages the display; answers the way to stop it. Its own
 * settings are the packaged ones: Alt+F4 closes the active window.
 */
export async function startWindowManager() {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  const exited = new Promise((resolve) => wm.once('exit', resolve));
  await waitUntil(
    () => {
      if (wm.exitCode !== null) throw new Error('openbox ended at start');
      const root = spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' });
      return /window id #/.test(root.stdout);
    },
    { timeout: 20000, what: 'openbox to manage the display' },
  );
  // openbox can hang as it ends: an event of an X extension that arrives while it closes its
  // display deadlocks libX11 (XCloseDisplay holds the display's lock, and the extension's event
  // hook asks for it again). A window still starting when openbox is stopped is enough; an
  // openbox that has not ended after a while is killed.
  return async () => {
    if (wm.exitCode === null && wm.signalCode === null) wm.kill('SIGTERM');
    const hung = setTimeout(() => wm.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(hung);
  };
}

/** The X window of the program's main window: the one window of its class that is shown. */
export function findMainWindow() {
  return waitUntil(
    () => {
      const found = spawnSync('xdotool', ['search', '--onlyvisible', '--classname', '^talvor$'], {
        encoding: 'utf8',
      });
      const ids = found.stdout.split('\n').filter(Boolean);
      return ids.length === 1 && ids[0];
    },
    { timeout: 20000, what: 'the main window on screen' },
  );
}

/**
 * What the window manager holds the window as: "Normal" (on screen), "Iconic" (minimised),
 * "Withdrawn" (hidden) or "gone" (the window no longer exists).
 */
export function windowState(id) {
  const read = spawnSync('xprop', ['-id', id, 'WM_STATE'], { encoding: 'utf8' });
  if (read.status !== 0) return 'gone';
  return /window state: (\w+)/.exec(read.stdout)?.[1] ?? 'Withdrawn';
}

/** Waits until the window manager holds the window as `state`; a window that is gone stays gone. */
export async function waitForWindowState(id, state, what) {
  let last = null;
  try {
    return await waitUntil(
      () => {
        last = windowState(id);
        if (last === 'gone') throw new Error('gone');
        return last === state;
      },
      { timeout: 20000, what: `${what} (${state})` },
    );
  } catch (error) {
    throw new Error(
      last === 'gone' ? `${what}: the window is gone` : `${error.message}; the window is ${last}`,
    );
  }
}

/** Presses Alt+F4 on the window as a person does: the window manager asks it to close. */
export function pressAltF4(id) {
  spawnSync('xdotool', ['windowactivate', '--sync', id], { stdio: 'ignore', timeout: 20000 });
  spawnSync('xdotool', ['key', 'alt+F4'], { stdio: 'ignore' });
}

/** Whether the window manager holds the window maximised (both ways). */
export function maximizedByWindowManager(id) {
  const read = spawnSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8' });
  return (
    /_NET_WM_STATE_MAXIMIZED_VERT/.test(read.stdout) &&
    /_NET_WM_STATE_MAXIMIZED_HORZ/.test(read.stdout)
  );
}

/** The window's place and size on the screen as the X server has them: { X, Y, WIDTH, HEIGHT }. */
export function windowGeometry(id) {
  const shell = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
  return Object.fromEntries(
    shell
      .trim()
      .split('\n')
      .map((line) => line.split('='))
      .map(([key, value]) => [key, Number(value)]),
  );
}

/** The colours a person sees at the screen points, whatever drew them: [r, g, b] each, 0 to 255. */
export function screenPixels(points) {
  const script = fileURLToPath(new URL('./screen-pixel.py', import.meta.url));
  const said = execFileSync(
    'python3',
    [script, ...points.flat().map((v) => String(Math.round(v)))],
    {
      encoding: 'utf8',
    },
  );
  return said
    .trim()
    .split('\n')
    .map((line) => line.split(' ').map(Number));
}

/** The colour a person sees at the screen point, whatever drew it: [r, g, b], 0 to 255 each. */
export const screenPixel = (x, y) => screenPixels([[x, y]])[0];
