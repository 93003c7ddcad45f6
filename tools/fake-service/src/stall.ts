// A hung service as a stalled server or proxy shows it: connections are accepted and requests
// read, but no answer comes while the stall lasts. When it ends, the requests whose clients are
// still waiting are answered; those whose clients gave up are dropped unanswered.
import type { IncomingMessage, RequestListener, ServerResponse } from 'node:http';

export class StallGate {
  private stalledNow = false;
  private readonly held = new Set<() => void>();

  get stalled(): boolean {
    return this.stalledNow;
  }

  /** How many requests are waiting for the stall to end. */
  get waiting(): number {
    return this.held.size;
  }

  wrap(listener: RequestListener): RequestListener {
    return (req: IncomingMessage, res: ServerResponse) => {
      if (!this.stalledNow) {
        listener(req, res);
        return;
      }
      const release = () => {
        this.held.delete(release);
        res.off('close', forget);
        if (!req.socket.destroyed) listener(req, res);
      };
      const forget = () => this.held.delete(release);
      res.on('close', forget);
      this.held.add(release);
    };
  }

  stall(): void {
    this.stalledNow = true;
  }

  resume(): void {
    this.stalledNow = false;
    for (const release of [...this.held]) release();
  }
}
