// @vitest-environment happy-dom
// The assistant's task edit canvas: saving a patch through the controller, once, and its failures.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TaskEntity } from '../../model';
import { idOf, makeTask } from '../../model/test-fixtures';
import { fakeController, readyWorkspace } from '../../screens/manager/manager-test-support';
import { TaskEditCanvas } from './task-edit-canvas';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(cleanup);

const TASK = makeTask(idOf(1), { title: 'Stored' });

function setup(patch: (id: string, patch: unknown) => Promise<TaskEntity>, tasks = [TASK]) {
  const fake = fakeController();
  const controller = { ...fake.controller, patch: vi.fn(patch) };
  const onClose = vi.fn();
  render(
    <TaskEditCanvas
      task={tasks[0]}
      workspace={readyWorkspace({ tasks })}
      controller={controller}
      inline
      initialValues={{ title: 'Proposed' }}
      onClose={onClose}
    />,
  );
  return { controller, onClose };
}

const save = async () => {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
  });
};

describe('TaskEditCanvas', () => {
  it('starts from the task with the initial values over it and patches what changed', async () => {
    const { controller, onClose } = setup(async () => TASK);
    expect(screen.getByText('Edit task')).toBeTruthy();
    expect((screen.getByLabelText('Task Title', { exact: false }) as HTMLInputElement).value).toBe(
      'Proposed',
    );
    await save();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(controller.patch).toHaveBeenCalledWith(TASK.id, { title: 'Proposed' });
  });

  it('keeps the editor open with the failure shown', async () => {
    const { onClose } = setup(async () => {
      throw new Error('SYNC_CONFLICT');
    });
    await save();
    expect(await screen.findByText(/changed on another device/)).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('locks the list of a task with subtasks', () => {
    const child = makeTask(idOf(2), { parentTaskId: TASK.id });
    setup(async () => TASK, [TASK, child]);
    expect(screen.getByRole('button', { name: /List/ }).hasAttribute('disabled')).toBe(true);
  });
});
