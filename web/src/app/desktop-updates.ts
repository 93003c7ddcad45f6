// The update status hook: follows the desktop side's update service through its event and
// command answers, keeping only the newest status, and the texts the update dialog shows for it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { listen, updates as updateCommands } from '../store/bridge';

export type UpdatePhase =
  | 'idle'
  | 'checking'
  | 'current'
  | 'available'
  | 'downloading'
  | 'ready'
  | 'installing'
  | 'error'
  | 'development';

export interface UpdateStatus {
  sequence: number;
  automatic: boolean;
  phase: UpdatePhase;
  version: string | null;
  notes: string | null;
  downloaded: number;
  total: number | null;
  checkedAt: number | null;
  error: string | null;
}

export const UPDATE_STATE_EVENT = 'desktop-update-state';

export const INITIAL_UPDATE_STATUS: UpdateStatus = {
  sequence: -1,
  automatic: true,
  phase: 'idle',
  version: null,
  notes: null,
  downloaded: 0,
  total: null,
  checkedAt: null,
  error: null,
};

export const BUSY_PHASES: readonly UpdatePhase[] = ['checking', 'downloading', 'installing'];

const GENERIC_UPDATE_ERROR =
  "Couldn't complete the update. Check your connection and try again. Your workspace is available offline.";

const UPDATE_ERROR_TEXTS: Readonly<Record<string, string>> = {
  UPDATE_BACKUP_FAILED: "Couldn't back up your workspace. Nothing was installed. Try again.",
  UPDATE_CACHE_INVALID:
    "The downloaded update couldn't be verified. Check for updates to download it again.",
  UPDATE_INSTALL_FAILED: "Couldn't start the installer. Your workspace is retained. Try again.",
};

/** The text for an update failure code; empty when there is none. */
export function updateErrorText(code: string | null | undefined): string {
  if (!code) return '';
  return Object.hasOwn(UPDATE_ERROR_TEXTS, code) ? UPDATE_ERROR_TEXTS[code] : GENERIC_UPDATE_ERROR;
}

export function updateHeadline(status: UpdateStatus): string {
  const version = status.version ?? '';
  switch (status.phase) {
    case 'checking':
      return 'Checking for updates...';
    case 'current':
      return "You're up to date";
    case 'available':
      return `Version ${version} is available`;
    case 'downloading':
      return `Downloading version ${version}...`;
    case 'ready':
      return `Version ${version} is ready`;
    case 'installing':
      return 'Preparing to restart...';
    case 'error':
      return "Update couldn't be completed";
    case 'development':
      return 'Updates are available in the installed app';
    default:
      return 'Ready to check for updates';
  }
}

const PHASES: readonly string[] = [
  'idle',
  'checking',
  'current',
  'available',
  'downloading',
  'ready',
  'installing',
  'error',
  'development',
];

const isNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);
const textOrNull = (value: unknown) => (typeof value === 'string' ? value : null);

/** Reads a status the desktop side sent; anything without a sequence and a known phase is dropped. */
export function readUpdateStatus(value: unknown): UpdateStatus | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const raw = value as Record<string, unknown>;
  if (!isNumber(raw.sequence) || typeof raw.phase !== 'string' || !PHASES.includes(raw.phase)) {
    return null;
  }
  return {
    sequence: raw.sequence,
    automatic: raw.automatic !== false,
    phase: raw.phase as UpdatePhase,
    version: textOrNull(raw.version),
    notes: textOrNull(raw.notes),
    downloaded: isNumber(raw.downloaded) ? raw.downloaded : 0,
    total: isNumber(raw.total) ? raw.total : null,
    checkedAt: isNumber(raw.checkedAt) ? raw.checkedAt : null,
    error: textOrNull(raw.error),
  };
}

export interface UpdateCommands {
  status(): Promise<unknown>;
  check(): Promise<unknown>;
  download(): Promise<unknown>;
  install(): Promise<unknown>;
  automatic(enabled: boolean): Promise<unknown>;
}

export interface DesktopUpdates {
  snapshot: UpdateStatus;
  preferencePending: boolean;
  error: string;
  check(): Promise<UpdateStatus | null>;
  download(): Promise<UpdateStatus | null>;
  install(): Promise<UpdateStatus | null>;
  automatic(enabled: boolean): Promise<UpdateStatus | null>;
}

export interface UpdateSource {
  commands: UpdateCommands;
  listen: (event: string, handler: (payload: unknown) => void) => Promise<() => void>;
}

const desktopSource: UpdateSource = { commands: updateCommands, listen };

export function useDesktopUpdates(source: UpdateSource = desktopSource): DesktopUpdates {
  const [snapshot, setSnapshot] = useState<UpdateStatus>(INITIAL_UPDATE_STATUS);
  const [ownError, setOwnError] = useState('');
  const [preferencePending, setPreferencePending] = useState(false);
  const mounted = useRef(false);
  const latest = useRef(INITIAL_UPDATE_STATUS.sequence);
  const sourceRef = useRef(source);

  // Event and command answers arrive in any order; a status older than the one shown is dropped.
  const accept = useCallback((value: unknown): UpdateStatus | null => {
    const status = readUpdateStatus(value);
    if (status === null || !mounted.current) return status;
    if (status.sequence >= latest.current) {
      latest.current = status.sequence;
      setSnapshot(status);
    }
    return status;
  }, []);

  const call = useCallback(
    async (run: (commands: UpdateCommands) => Promise<unknown>): Promise<UpdateStatus | null> => {
      setOwnError('');
      try {
        return accept(await run(sourceRef.current.commands));
      } catch {
        if (mounted.current) setOwnError(updateErrorText('UPDATE_UNAVAILABLE'));
        return null;
      }
    },
    [accept],
  );

  useEffect(() => {
    mounted.current = true;
    let stop: (() => void) | null = null;
    let active = true;
    sourceRef.current.listen(UPDATE_STATE_EVENT, accept).then(
      (unlisten) => {
        if (!active) {
          unlisten();
          return;
        }
        stop = unlisten;
        void call((commands) => commands.status());
      },
      () => {
        if (active) setOwnError(updateErrorText('UPDATE_UNAVAILABLE'));
      },
    );
    return () => {
      active = false;
      mounted.current = false;
      stop?.();
    };
  }, [accept, call]);

  const check = useCallback(() => call((commands) => commands.check()), [call]);
  const download = useCallback(() => call((commands) => commands.download()), [call]);
  const install = useCallback(() => call((commands) => commands.install()), [call]);
  const automatic = useCallback(
    async (enabled: boolean) => {
      setPreferencePending(true);
      try {
        const answer = await call((commands) => commands.automatic(enabled));
        if (answer?.automatic === true && answer.phase === 'available') {
          await call((commands) => commands.download());
        }
        return answer;
      } finally {
        if (mounted.current) setPreferencePending(false);
      }
    },
    [call],
  );

  const error = ownError || updateErrorText(snapshot.error);
  return useMemo(
    () => ({ snapshot, preferencePending, error, check, download, install, automatic }),
    [snapshot, preferencePending, error, check, download, install, automatic],
  );
}
