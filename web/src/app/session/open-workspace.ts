// Opening an account's workspace: its cached profile and preferences, a refusal of the service
// kept from an earlier start, its services, its last module, the timezone and appearance sync,
// then the controller and the first view.
import { UiPreferences } from '../../model';
import { refusalKey } from '../../store';
import { buildController } from './controller';
import { LastModuleStore } from './last-module';
import { checkProfile, fail, type AccountRecord } from './profile';
import { openAccountServices } from './services';
import type { WorkspaceSession } from './workspace-session';

const ignore = () => undefined;

export async function openWorkspace(
  session: WorkspaceSession,
  record: AccountRecord,
): Promise<void> {
  const { control } = session.deps;
  const { userId } = record;
  session.profile = {};
  session.profileNextAt = 0;
  const storedProfile = await control.get(`profile:${userId}`);
  if (storedProfile !== null && storedProfile !== undefined) {
    try {
      session.profile = checkProfile(storedProfile, userId);
    } catch {
      session.profile = {};
    }
  }
  const preferences = UiPreferences.safeParse(await control.get(`ui-preferences:${userId}`));
  session.preferences = preferences.success ? preferences.data : undefined;
  // Known before the first pass, which may never come while offline.
  const refused = (await control.get(refusalKey(userId))) === true;
  if (session.unmounted || session.signingOut) fail('AUTH_CANCELLED');

  const services = openAccountServices(session, record);
  if (refused) services.schedule.restoreRefusal();
  session.services?.repository.close();
  session.services = services;
  const { timezone, appearance } = services;
  session.loaded = null;
  session.lastModule?.dispose();
  const lastModuleKey = `last-module-v1:${userId}`;
  const lastModule = new LastModuleStore({
    storage: {
      read: () => control.get(lastModuleKey),
      write: (module) => session.gated(record, () => control.set(lastModuleKey, module)),
    },
    show: (module) => session.update({ currentModule: module }),
    notice: (text) => session.update({ moduleNotice: text }),
    text: session.text,
  });
  session.lastModule = lastModule;
  await lastModule.restore();
  session.checkAccount(record);
  session.deps.notifications.refreshBadge(userId).catch(ignore);

  session.timezone = null;
  session.timezoneStatus = '';
  await timezone.initialize();
  session.primaryColor = 'indigo';
  session.appearanceStatus = 'saved';
  await appearance.initialize();
  if (session.unmounted) return;

  session.update({ controller: buildController(session, record) });
  await session.refreshView();
  void session.refreshProfile();
  session.requestSync().catch(ignore);
  session.deliverDueReminders().catch(ignore);
}
