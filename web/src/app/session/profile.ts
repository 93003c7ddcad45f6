// The account record the session keeps under `account`, and the profile read from a stored or
// fetched value.

export interface AccountRecord {
  userId: string;
  email: string;
  deviceId: string;
  initializedAt: string;
}

export function isAccountRecord(value: unknown): value is AccountRecord {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.userId === 'string' &&
    typeof record.email === 'string' &&
    typeof record.deviceId === 'string'
  );
}

export const fail = (code: string): never => {
  throw new Error(code);
};

export interface Profile {
  displayName?: string;
  avatarUrl?: string;
}

/** Reads the profile of the account from a stored or fetched value. */
export function checkProfile(value: unknown, userId: string): Profile {
  const user =
    value !== null && typeof value === 'object' ? (value as { user?: unknown }).user : null;
  if (user === null || typeof user !== 'object' || (user as { id?: unknown }).id !== userId) {
    fail('ACCOUNT_MISMATCH');
  }
  const { displayName, avatarUrl } = user as { displayName?: unknown; avatarUrl?: unknown };
  const profile: Profile = {};
  if (typeof displayName === 'string' && displayName.trim() !== '') {
    profile.displayName = displayName.trim().slice(0, 100);
  }
  if (typeof avatarUrl === 'string' && avatarUrl.length <= 2048) {
    try {
      const url = new URL(avatarUrl);
      if (url.protocol === 'https:' && url.username === '' && url.password === '') {
        profile.avatarUrl = url.href;
      }
    } catch {
      // An address that does not parse is left out.
    }
  }
  return profile;
}
