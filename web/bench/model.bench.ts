// Benchmarks of the data model on a large workspace: applying one command, and validating every
// entity of the workspace's projection as the repository does on each read.

import { bench, describe } from 'vitest';
import { applyCommand } from '../src/model/reducer';
import { EntitySnapshot, type EntityKind } from '../src/model/entities';
import { COLLECTION_BY_KIND, entitiesOf, type Projection } from '../src/model/projection';
import {
  USER,
  emptyProjection,
  idOf,
  makeList,
  makeRoutine,
  makeTag,
  makeTask,
} from '../src/model/test-fixtures';

const AT = '2026-03-10T12:00:00.000Z';

function workspace(tasks: number, routines: number): Projection {
  const projection = emptyProjection();
  for (let n = 0; n < 20; n += 1) projection.lists.push(makeList(idOf(1_000_000 + n)));
  for (let n = 0; n < 50; n += 1) projection.tags.push(makeTag(idOf(2_000_000 + n), `tag ${n}`));
  for (let n = 0; n < tasks; n += 1) {
    projection.tasks.push(
      makeTask(idOf(n), {
        title: `Task ${n}`,
        listId: idOf(1_000_000 + (n % 20)),
        tagIds: [idOf(2_000_000 + (n % 50))],
        due: { kind: 'date', date: '2026-03-10' },
      }),
    );
  }
  for (let n = 0; n < routines; n += 1) {
    projection.routines.push(makeRoutine(idOf(3_000_000 + n), { title: `Routine ${n}` }));
  }
  return projection;
}

function benchCommands(label: string, tasks: number, routines: number) {
  describe(`apply one command: ${label}`, () => {
    const projection = workspace(tasks, routines);
    let counter = 0;
    bench('task.patch (title)', () => {
      counter += 1;
      applyCommand(
        projection,
        {
          type: 'task.patch',
          taskId: idOf(counter % tasks),
          patch: { title: `Renamed ${counter}` },
        },
        USER,
        AT,
      );
    });
    let created = 0;
    bench('task.create (fresh id, list and tag checks)', () => {
      created += 1;
      applyCommand(
        projection,
        {
          type: 'task.create',
          task: {
            id: idOf(5_000_000 + created),
            title: 'New',
            description: '',
            due: null,
            scheduled: null,
            listId: idOf(1_000_000),
            tagIds: [idOf(2_000_000)],
          },
        },
        USER,
        AT,
      );
    });
    bench('routine.patch (validated result)', () => {
      counter += 1;
      applyCommand(
        projection,
        {
          type: 'routine.patch',
          id: idOf(3_000_000 + (counter % routines)),
          patch: { windowMinutes: counter % 60 },
        },
        USER,
        AT,
      );
    });
  });
}

benchCommands('1,000 tasks and 50 routines', 1_000, 50);
benchCommands('10,000 tasks and 500 routines', 10_000, 500);

function validateProjection(projection: Projection): void {
  for (const kind of Object.keys(COLLECTION_BY_KIND) as EntityKind[]) {
    for (const entity of entitiesOf(projection, kind)) EntitySnapshot.parse({ kind, entity });
  }
}

describe('validate the document', () => {
  const small = JSON.parse(JSON.stringify(workspace(1_000, 50))) as Projection;
  const large = JSON.parse(JSON.stringify(workspace(10_000, 500))) as Projection;
  bench('1,000 tasks and 50 routines', () => validateProjection(small));
  bench('10,000 tasks and 500 routines', () => validateProjection(large));
});
