// Incoming addresses: which of them open a notification.

const NOTIFICATION_LINK =
  /^talvor:\/\/notifications(?:\/|\/([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}))?$/;

/** A notification address: {id} (null without an id), or null for any other address. */
export function parseNotificationLink(address: string): { id: string | null } | null {
  const match = NOTIFICATION_LINK.exec(address);
  return match ? { id: match[1] ?? null } : null;
}
