// @vitest-environment happy-dom
// A task row's "More actions" menu: its entries in order, then the priority choices below them.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { idOf, makeTask } from '../../model/test-fixtures';
import { TaskRow } from './task-row';

afterEach(cleanup);

describe('TaskRow menu', () => {
  it('lists the four entries first and the priority choices below them', async () => {
    const task = makeTask(idOf(1), { title: 'Pay rent', priority: 'low' });
    const onTogglePriority = vi.fn();
    render(
      <ul>
        <TaskRow
          task={task}
          timezone="UTC"
          showActionsMenu
          onAddSubtask={vi.fn()}
          onToggleStar={vi.fn()}
          onEditTask={vi.fn()}
          onDeleteTask={vi.fn()}
          onTogglePriority={onTogglePriority}
        />
      </ul>,
    );
    const details = screen.getByLabelText('More actions for Pay rent').closest('details')!;
    await act(async () => {
      details.open = true;
      details.dispatchEvent(new Event('toggle'));
    });
    const popover = details.querySelector('.task-actions')!;
    expect(
      [...popover.children].map((child) =>
        child.tagName === 'FIELDSET' ? 'priorities' : child.textContent,
      ),
    ).toEqual(['Add subtask', 'Star task', 'Edit task', 'Delete task', 'priorities']);
    fireEvent.click(screen.getByRole('radio', { name: 'High' }));
    expect(onTogglePriority).toHaveBeenCalledWith(task, 'high');
  });
});
