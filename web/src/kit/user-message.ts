// The text shown for a failed save: user-written errors as they are, known codes by a fixed table.

/** An error whose message is already written for the user. */
export class UserMessageError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'UserMessageError';
  }
}

export const DEFAULT_SAVE_FAILURE = "We couldn't save your changes. Please try again.";

// The disk is full or failing; nothing was written and the last save is intact. Every editor
// gives this text for it, whatever its own texts for other failures say.
export const STORAGE_UNAVAILABLE_TEXT =
  "Talvor couldn't write to this computer's disk; it may be full. Your changes are kept in this window until there is space: free some space, then save again.";

const CODE_TEXTS: Readonly<Record<string, string>> = {
  SYNC_CONFLICT:
    'This item changed on another device. Your draft is kept. Review the latest version and try again.',
  REMINDER_CHANGED:
    'This reminder has already changed. Close it and review the current due date before trying again.',
  ENTITY_DELETED: 'This item was deleted. Close the editor to see your current workspace.',
  AUTH_REQUIRED: 'Please sign in again to continue. Your saved work is safe.',
  STORAGE_UNAVAILABLE: STORAGE_UNAVAILABLE_TEXT,
};

export function userMessage(error: unknown, fallback: string = DEFAULT_SAVE_FAILURE): string {
  if (error instanceof UserMessageError) return error.message;
  // Desktop commands fail with the bare code text rather than an error object.
  const code = error instanceof Error ? error.message : error;
  return typeof code === 'string' && Object.hasOwn(CODE_TEXTS, code) ? CODE_TEXTS[code] : fallback;
}

/**
 * The disk-full text when the failure is one, else the editor's own text: for editors whose texts
 * name other causes (the input, the time), which would send the user looking in the wrong place.
 */
export function storageAwareMessage(error: unknown, fallback: string): string {
  const code = error instanceof Error ? error.message : error;
  return code === 'STORAGE_UNAVAILABLE' ? STORAGE_UNAVAILABLE_TEXT : fallback;
}
