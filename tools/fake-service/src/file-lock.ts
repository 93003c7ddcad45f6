// An exclusive advisory lock on a lock file (flock), held by this process until it lets go or
// ends, however it ends: the kernel drops the lock with the process's last descriptor of the file.
//
// Node cannot call flock itself, so flock(1) from util-linux takes it on a descriptor this process
// opened and hands to it: a flock lock belongs to the open file, not to the process that asked for
// it, so it stays once the helper has exited, for as long as this process keeps the descriptor.
// A lock file holding a pid would be checked and taken in two steps, and a pid is reused; a lock
// on a socket name would not be one on the file, and other users could take the name first.
import { spawnSync } from 'node:child_process';
import { closeSync, openSync } from 'node:fs';

/** The lock is held by another process (or another descriptor of this one). */
export class LockHeld extends Error {}

/** Why the lock could not be asked for; the message says what failed. */
export class LockFailed extends Error {}

export interface FileLock {
  readonly file: string;
  /** Lets go of the lock; it is also let go when the process ends. */
  release(): void;
}

// flock(1)'s answer when another holder has the lock; any other failure answers otherwise.
const HELD = 75;

/** Takes the lock on `file` (created with mode 0600 when missing) without waiting for it. */
export function lockFile(file: string): FileLock {
  let descriptor: number;
  try {
    // Opened for writing too: where flock is carried out by byte-range locks (NFS), an
    // exclusive lock needs it.
    descriptor = openSync(file, 'a+', 0o600);
  } catch (error) {
    throw new LockFailed(error instanceof Error ? error.message : String(error));
  }
  const asked = spawnSync(
    'flock',
    ['--exclusive', '--nonblock', '--conflict-exit-code', String(HELD), '3'],
    { stdio: ['ignore', 'ignore', 'pipe', descriptor], encoding: 'utf8' },
  );
  if (asked.status === 0) {
    let held = true;
    return {
      file,
      release() {
        if (!held) return;
        held = false;
        closeSync(descriptor);
      },
    };
  }
  closeSync(descriptor);
  if (asked.status === HELD) throw new LockHeld(`${file} is locked by another process`);
  const missing = (asked.error as NodeJS.ErrnoException | undefined)?.code === 'ENOENT';
  const reason = missing
    ? 'flock (util-linux) is not installed'
    : (asked.error?.message ??
      (asked.stderr.trim() || `flock ended with ${asked.status ?? asked.signal}`));
  throw new LockFailed(`cannot lock ${file}: ${reason}`);
}
