// TaskService: how the task screens create and edit tasks, each change queued as one operation
// in the account's local document.

import { Id, TaskInput, TaskPatch, type TaskEntity } from '../model';
import type { LocalRepository } from './repository';

export interface TaskServiceContext {
  userId: string;
  deviceId: string;
  nextId: () => string;
  now: () => string;
}

export class TaskService {
  constructor(
    readonly repository: LocalRepository,
    readonly context: TaskServiceContext,
  ) {}

  async create(input: unknown): Promise<TaskEntity> {
    const valid = TaskInput.parse(input);
    const at = this.context.now();
    const id = this.context.nextId();
    const task: TaskEntity = {
      ...valid,
      id,
      userId: this.context.userId,
      listId: valid.listId,
      parentTaskId: valid.parentTaskId,
      tagIds: valid.tagIds,
      status: 'open',
      priority: 'none',
      starred: false,
      createdAt: at,
      updatedAt: at,
      completedAt: null,
      deletedAt: null,
      revision: 0,
      localVersion: 1,
      routineId: valid.routineId ?? null,
    };
    await this.repository.createWithOutbox(task, {
      operationId: this.context.nextId(),
      deviceId: this.context.deviceId,
      command: { type: 'task.create', task: { id, ...valid } },
    });
    return task;
  }

  async patch(taskId: string, patch: unknown): Promise<TaskEntity> {
    const id = Id.parse(taskId);
    const valid = TaskPatch.parse(patch);
    const operation = {
      operationId: this.context.nextId(),
      deviceId: this.context.deviceId,
      command: { type: 'task.patch' as const, taskId: id, patch: valid },
      baseRevisions: {},
    };
    return this.repository.patchWithOutbox(id, valid, operation, this.context.now());
  }
}
