// What the page writes at once when the program is asked to end: each open editor registers its
// "write your draft now", and the exit request runs them all, bounded in time.

/** Writes one editor's unsaved values now; settles when they are on disk or could not be. */
export type ExitWrite = () => Promise<unknown>;

/**
 * How long the page waits for its writes before it lets the program end anyway. The program waits
 * as long as the page makes progress (a write that hangs shows none, and it stops waiting then),
 * up to 20 s after a signal or a Quit: a busy machine may take many seconds to write what a page
 * holds, and a write cut short here is text lost.
 */
export const EXIT_WRITE_LIMIT_MS = 19_000;

const writes = new Set<ExitWrite>();

/** Registers an editor's write; the answer unregisters it (when the editor goes). */
export function registerExitWrite(write: ExitWrite): () => void {
  // A function registered twice is still its own entry.
  const entry: ExitWrite = () => write();
  writes.add(entry);
  return () => {
    writes.delete(entry);
  };
}

/**
 * Runs every registered write at once and settles when all have, or when `limitMs` has passed:
 * a write that fails or hangs never holds the end of the program past that.
 */
export async function runExitWrites(limitMs = EXIT_WRITE_LIMIT_MS): Promise<void> {
  const running = [...writes].map((write) => {
    try {
      return Promise.resolve(write()).catch(() => undefined);
    } catch {
      return Promise.resolve();
    }
  });
  if (running.length === 0) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, limitMs);
  });
  try {
    await Promise.race([Promise.all(running).then(() => undefined), limit]);
  } finally {
    clearTimeout(timer);
  }
}
