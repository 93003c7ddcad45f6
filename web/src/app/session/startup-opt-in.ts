// Start at log-in: reconciling the registration with the stored choice at start-up, and the
// settings switch that changes both.
import type { WorkspaceSession } from './workspace-session';

const STARTUP_KEY = 'startup-opt-in-v2';

export async function applyStartupOptIn(session: WorkspaceSession): Promise<void> {
  const { autostart, control } = session.deps;
  try {
    const registered = await autostart.isEnabled();
    const stored = await control.get(STARTUP_KEY);
    let shown: boolean;
    if (stored === false) {
      if (registered) await autostart.disable();
      shown = false;
    } else if (stored === true) {
      if (registered) {
        await autostart.enable();
        shown = true;
      } else {
        // The user removed the registration outside the application.
        await control.set(STARTUP_KEY, false);
        shown = false;
      }
    } else {
      await autostart.enable();
      await control.set(STARTUP_KEY, true);
      shown = true;
    }
    session.patchStartup({ enabled: shown });
  } catch {
    session.patchStartup({ error: session.text('startupReadFailed') });
  }
}

export async function setStartup(session: WorkspaceSession, enabled: boolean): Promise<void> {
  const { autostart, control } = session.deps;
  const previous = session.view.startup.enabled;
  session.patchStartup({ pending: true });
  try {
    if (enabled) await autostart.enable();
    else await autostart.disable();
    await control.set(STARTUP_KEY, enabled);
    session.patchStartup({ enabled, error: '' });
  } catch {
    let actual = previous;
    try {
      actual = (await autostart.isEnabled()) === true;
    } catch {
      actual = previous;
    }
    session.patchStartup({ enabled: actual, error: session.text('startupSaveFailed') });
  } finally {
    session.patchStartup({ pending: false });
  }
}
