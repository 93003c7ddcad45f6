// The session's dependencies on this PC: the desktop commands and the interface-wide sign-in,
// vault and fetch instances.
import { v7 as uuidv7 } from 'uuid';
import {
  activations,
  autostart,
  desktopAuth,
  desktopDocumentPort,
  desktopFetch,
  drafts,
  handledLinks,
  listen,
  notifications,
  opener,
  sessionControl,
  wipeVault,
} from '../../store';
import { SERVICE_ORIGIN } from '../service-origin';
import type { SessionDeps } from './deps';

export function desktopSessionDeps(): SessionDeps {
  return {
    // The session's writes of the account and sign-out records go where desktopFetch reads them.
    control: sessionControl,
    auth: desktopAuth,
    wipeVault,
    fetch: desktopFetch,
    documentPort: desktopDocumentPort,
    notifications,
    autostart,
    activations,
    handledLinks,
    listenCommands: (handler) => listen('desktop-command', handler),
    drafts,
    openUrl: (url) => opener.openUrl(url),
    origin: SERVICE_ORIGIN,
    now: Date.now,
    newId: uuidv7,
    random: Math.random,
    isOnline: () => navigator.onLine !== false,
    browserZone: () => Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC',
  };
}
