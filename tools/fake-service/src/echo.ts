// "/api/echo": answers what it received, for tests of the desktop side's request proxy.
import { answers, route, type Route } from './router.ts';

export function echoRoutes(): Route<unknown>[] {
  return [
    route({
      method: '*',
      path: '/api/echo/',
      prefix: true,
      handle: ({ method, path, query, headers, rawBody }) =>
        answers.json(200, { method, path, query: query.toString(), headers, body: rawBody }),
    }),
  ];
}
