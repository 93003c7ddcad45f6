// Short "how long ago" labels for the conversation list.

export function formatRelativeTime(time: string, now: number = Date.now()): string {
  try {
    const then = new Date(time).getTime();
    const seconds = (now - then) / 1000;
    if (!Number.isFinite(seconds) || seconds < 60) return 'Just now';
    const minutes = Math.floor(seconds / 60);
    if (minutes < 60) return `${minutes}m ago`;
    const hours = Math.floor(minutes / 60);
    if (hours < 24) return `${hours}h ago`;
    const days = Math.floor(hours / 24);
    if (days < 30) return `${days}d ago`;
    return new Date(then).toLocaleDateString();
  } catch {
    return time;
  }
}
