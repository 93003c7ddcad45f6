// "/api/admin/check": whether the signed-in account may open the administration pages. No
// account of this double is an administrator, so every signed-in caller hears false.
import { answers, route, type Route } from './router.ts';
import type { ServiceState } from './state.ts';

export function adminRoutes(state: ServiceState): Route<unknown>[] {
  return [
    route({
      method: 'GET',
      path: '/api/admin/check',
      handle: ({ bearer }) =>
        state.accountOfToken(bearer)
          ? answers.json(200, { isAdmin: false })
          : answers.error(401, 'AUTH_REQUIRED'),
    }),
  ];
}
