// The page's side of the program's end: on the request it renders what the rich editors still
// hold back, writes every open draft at once, then tells the program that it may end.
import { renderPendingEdits } from '../kit/pending-edits';
import { EXIT_WRITE_LIMIT_MS, exitReady, onExitRequested, runExitWrites } from '../store';

export interface ExitRequestOptions {
  /** Told true when the request arrives and false once it is answered: start no work meanwhile. */
  quiet(on: boolean): void;
  /** How long the writes may take; the program's own bound is a little longer. */
  limitMs?: number;
}

/** Listens for the program's exit requests; the answer stops listening. */
export function listenExitRequests({
  quiet,
  limitMs = EXIT_WRITE_LIMIT_MS,
}: ExitRequestOptions): Promise<() => void> {
  let answering = false;
  const answer = async () => {
    try {
      // A text the rich editor handed its form reaches the form before the form is written.
      renderPendingEdits();
    } catch {
      // an editor that cannot render now still has its last rendered values written
    }
    await runExitWrites(limitMs);
    await exitReady().catch(() => undefined);
  };
  return onExitRequested(() => {
    // One answer to one request, however often it is sent while the writes run.
    if (answering) return;
    answering = true;
    quiet(true);
    void answer().finally(() => {
      answering = false;
      quiet(false);
    });
  });
}
