// Asks the web service whether the signed-in account may use the admin panel, once per
// controller.
import { useEffect, useState } from 'react';
import type { WorkspaceController } from '../../store/workspace-contract';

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

/** Whether the controller's account is an admin; false until its check answers. */
export function useAdminCheck(controller: WorkspaceController, fetcher: AdminFetcher): boolean {
  const [admin, setAdmin] = useState<{ controller: WorkspaceController; isAdmin: boolean }>();
  useEffect(() => {
    let active = true;
    const token = controller.getAuthToken;
    if (!token) return;
    void checkAdmin(fetcher, token).then((isAdmin) => {
      if (active) setAdmin({ controller, isAdmin });
    });
    return () => {
      active = false;
    };
  }, [controller, fetcher]);
  return admin?.controller === controller && admin.isAdmin;
}
