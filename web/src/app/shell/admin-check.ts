// Asks the web service whether the signed-in account may use the admin panel.

export type AdminFetcher = (path: string, init: RequestInit) => Promise<Response>;

/** True only for a successful answer whose body says `isAdmin: true`; every failure means no. */
export async function checkAdmin(
  fetcher: AdminFetcher,
  token: () => Promise<string>,
): Promise<boolean> {
  try {
    const response = await fetcher('/api/admin/check', {
      method: 'GET',
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${await token()}`,
      },
    });
    if (!response.ok) return false;
    const body: unknown = await response.json();
    return (
      typeof body === 'object' && body !== null && (body as { isAdmin?: unknown }).isAdmin === true
    );
  } catch {
    return false;
  }
}
