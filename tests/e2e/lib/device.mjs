// Changes made on this PC as the interface makes them: the interface's own task service and
// repository, run here over the running program's document commands, so that a spec can change
// the workspace before the screens that do so exist.
import { tsImport } from 'tsx/esm/api';

const webSource = new URL('../../../web/src/', import.meta.url).href;
const load = (file) => tsImport(new URL(file, webSource).href, import.meta.url);

/** A new version 7 UUID, the form of every entity, operation and device id. */
export async function newId() {
  const { v7 } = await tsImport('uuid', webSource);
  return v7();
}

async function call(session, command, args) {
  const answer = await session.invoke(command, args);
  if ('error' in answer) throw new Error(answer.error);
  return answer.ok;
}

// Creates a task in the signed-in account's document; answers the task. The program's own writes
// may overtake ours (each write is a compare-and-set), so a refused write is tried again.
export async function createTask(session, title) {
  const [{ LocalRepository }, { TaskService }, { v7: uuidv7 }] = await Promise.all([
    load('store/repository.ts'),
    load('store/task-service.ts'),
    tsImport('uuid', webSource),
  ]);
  const { userId, deviceId } = await call(session, 'control_get', {
    key: 'account',
  });
  const port = {
    read: () => call(session, 'local_read', { account: userId }),
    write: (document, expected) =>
      call(session, 'local_write', { account: userId, document, expected }),
    erase: () => call(session, 'local_erase', { account: userId }),
  };
  for (let attempt = 1; ; attempt += 1) {
    const tasks = new TaskService(new LocalRepository(port, userId, deviceId), {
      userId,
      deviceId,
      nextId: uuidv7,
      now: () => new Date().toISOString(),
    });
    try {
      return await tasks.create({ title });
    } catch (error) {
      if (error?.message !== 'STORAGE_BUSY' || attempt === 5) throw error;
    }
  }
}
