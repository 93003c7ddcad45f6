// The web service origin this build talks to, fixed when the interface is built. Builds against
// another service set VITE_TALVOR_SERVICE_ORIGIN (the desktop build's TALVOR_SERVICE_ORIGIN).
const DEFAULT_ORIGIN = 'https://app.talvor.example';

function normalizedOrigin(value: unknown): string {
  if (typeof value !== 'string' || value.trim() === '') return DEFAULT_ORIGIN;
  try {
    return new URL(value).origin;
  } catch {
    return DEFAULT_ORIGIN;
  }
}

export const SERVICE_ORIGIN = normalizedOrigin(import.meta.env.VITE_TALVOR_SERVICE_ORIGIN);

/** The domain name shown on the About dialog's website button. */
export const SERVICE_DOMAIN = new URL(SERVICE_ORIGIN).hostname;
