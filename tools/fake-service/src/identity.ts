// "/fake-service": which state file this fake service keeps, so that a script that finds a service
// on its port can tell whether that is the one keeping its own file (scripts/run does).
import { realpathSync } from 'node:fs';
import path from 'node:path';

import { route, type Route } from './router.ts';

/**
 * Answers plain text, a line "talvor-fake-service" and, for a service that keeps a state file,
 * "state-file PATH" with the file's real path (links resolved), as `realpath -m` writes it.
 */
export function identityRoutes(stateFile: string | null): Route<unknown>[] {
  const describe = () => {
    const lines = ['talvor-fake-service'];
    if (stateFile !== null) {
      // Looked up when asked: the folder is made when the service takes the file's lock.
      const folder = path.dirname(path.resolve(stateFile));
      let real = folder;
      try {
        real = realpathSync(folder);
      } catch {
        // A folder that went away answers the path as given.
      }
      lines.push(`state-file ${path.join(real, path.basename(stateFile))}`);
    }
    return `${lines.join('\n')}\n`;
  };
  return [
    route({
      method: 'GET',
      path: '/fake-service',
      handle: () => ({ status: 200, text: describe() }),
    }),
  ];
}
