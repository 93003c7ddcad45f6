// @vitest-environment happy-dom
// The editor form: the order and texts of its checks, what it submits, and its unsaved-changes guard.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EntityPanel } from '../../kit/panel-host';
import { idOf, makeList, makeTask } from '../../model/test-fixtures';
import { TaskEditorForm, type TaskEditorFormProps } from './task-editor-form';
import { taskFormValues } from './task-form-values';

// The real editor is a chunk of its own; a text area stands in for it here.
vi.mock('../lazy-editor', () => import('../editor-test-support'));

afterEach(cleanup);

const ZONE = 'Asia/Ho_Chi_Minh';

function renderForm(props: Partial<TaskEditorFormProps> = {}) {
  const onSubmit = vi.fn<TaskEditorFormProps['onSubmit']>(async () => {});
  const view = render(
    <TaskEditorForm entity="task" timezone={ZONE} onSubmit={onSubmit} {...props} />,
  );
  return { onSubmit, view };
}

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label, { exact: false }), { target: { value } });
const save = async (name = 'Save') => {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
};
const alertText = () => screen.queryByRole('alert')?.textContent ?? null;
/** The elements that describe a field, in order. */
const describedBy = (field: HTMLElement) =>
  (field.getAttribute('aria-describedby') ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((id) => document.getElementById(id))
    .filter((element) => element !== null);

describe('TaskEditorForm checks', () => {
  it.each([
    [
      'an empty title fails the field check',
      {},
      [['Task Title', '']],
      'Check the required fields before saving.',
    ],
    ['a blank title', {}, [['Task Title', '   ']], 'Title is required.'],
    [
      'a required due date left empty',
      { requireDueDate: true },
      [['Task Title', 'Report']],
      'Check the required fields before saving.',
    ],
    [
      'a reminder preset with a date but no time',
      { initialValues: { reminder: 'one-hour' } },
      [
        ['Task Title', 'Report'],
        ['Due Date', '2026-03-12'],
      ],
      'Choose both a due date and time before adding a reminder.',
    ],
    [
      'a time without a date',
      {},
      [
        ['Task Title', 'Report'],
        ['Due Time (Optional)', '09:00'],
      ],
      'Could not save. Retry.',
    ],
  ] as const)('refuses %s', async (_case, props, fields, message) => {
    const { onSubmit } = renderForm(props as Partial<TaskEditorFormProps>);
    for (const [label, value] of fields) type(label, value);
    await save();
    expect(alertText()).toBe(message);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('answers Enter on an incomplete form with its own text and the field focused, no bubble', async () => {
    const report = vi.spyOn(HTMLFormElement.prototype, 'reportValidity');
    const { onSubmit } = renderForm({ requireDueDate: true });
    type('Task Title', 'Report');
    const title = screen.getByLabelText('Task Title', { exact: false });
    await act(async () => {
      fireEvent.submit(title.closest('form')!);
    });
    expect(alertText()).toBe('Check the required fields before saving.');
    expect(document.activeElement).toBe(screen.getByLabelText('Due Date', { exact: false }));
    expect(report).not.toHaveBeenCalled();
    expect(onSubmit).not.toHaveBeenCalled();
    expect(screen.getByText('Due Date', { selector: 'label' }).textContent).toContain('*');
  });

  it.each(['form', 'canvas'] as const)(
    'says beside the %s due date that it is required after a click on Save, until it is set',
    async (presentation) => {
      const { onSubmit } = renderForm({ requireDueDate: true, presentation });
      type('Task Title', 'Report');
      await save();
      const due = screen.getByRole('textbox', { name: 'Due Date' });
      expect(document.activeElement).toBe(due);
      expect(due.getAttribute('aria-invalid')).toBe('true');
      const [message, hint] = describedBy(due);
      expect(message?.textContent).toBe('Due date is required.');
      expect(hint?.textContent).toBe('Alt+Down opens the calendar.');
      expect(message?.closest('form')).toBe(due.closest('form'));
      expect(onSubmit).not.toHaveBeenCalled();
      // Mended: the message goes and the name stays the label.
      fireEvent.change(due, { target: { value: '2026-03-12' } });
      expect(screen.queryByText('Due date is required.')).toBeNull();
      expect(due.getAttribute('aria-invalid')).toBeNull();
      expect(describedBy(due).map((element) => element.textContent)).toEqual([
        'Alt+Down opens the calendar.',
      ]);
      expect(screen.getByRole('textbox', { name: 'Due Date' })).toBe(due);
      await save();
      expect(onSubmit).toHaveBeenCalledTimes(1);
    },
  );

  it('refuses a routine ending before it starts, then one with a preset but no time', async () => {
    const { onSubmit } = renderForm({
      entity: 'routine',
      initialValues: { activeFrom: '2026-03-10', reminder: 'deadline' },
    });
    type('Routine Title', 'Review');
    type('End date (optional)', '2026-03-09');
    await save();
    expect(alertText()).toBe('End date must be on or after start date.');
    type('End date (optional)', '2026-03-10');
    await save();
    expect(alertText()).toBe('Choose a routine time before adding a reminder.');
    type('Time of day (optional)', '08:00');
    await save();
    expect(alertText()).toBeNull();
    expect(onSubmit).toHaveBeenCalledWith({
      entity: 'routine',
      values: expect.objectContaining({
        title: 'Review',
        activeUntil: '2026-03-10',
        cron: 'RRULE:FREQ=DAILY;BYHOUR=8;BYMINUTE=0',
      }),
    });
  });

  it.each([
    ['a known code', 'SYNC_CONFLICT', 'changed on another device'],
    ['anything else', 'BOOM', 'Could not save. Retry.'],
  ])('shows a failed save of %s and keeps the values', async (_case, code, text) => {
    const { onSubmit } = renderForm();
    onSubmit.mockRejectedValueOnce(new Error(code));
    type('Task Title', 'Report');
    await save();
    expect(alertText()).toContain(text);
    expect((screen.getByLabelText('Task Title', { exact: false }) as HTMLInputElement).value).toBe(
      'Report',
    );
  });
});

describe('TaskEditorForm results', () => {
  it('submits a new task with its deadline built in the account zone', async () => {
    const { onSubmit } = renderForm();
    type('Task Title', '  Report ');
    type('Due Date', '2026-03-10');
    type('Due Time (Optional)', '09:00');
    await save();
    expect(onSubmit).toHaveBeenCalledWith({
      entity: 'task',
      values: expect.objectContaining({
        title: 'Report',
        due: { kind: 'datetime', at: '2026-03-10T02:00:00.000Z' },
        scheduled: null,
        reminder: 'none',
      }),
    });
  });

  it('hands back an untouched task as stored, and offers no preset when editing', async () => {
    const task = makeTask(idOf(1), {
      title: 'Report',
      due: { kind: 'datetime', at: '2026-03-10T02:00:30.000Z' },
    });
    const { onSubmit } = renderForm({ mode: 'edit', initialValues: taskFormValues(task, ZONE) });
    expect(screen.queryByRole('button', { name: 'Reminder' })).toBeNull();
    await save('Save changes');
    expect(onSubmit.mock.calls[0][0].values).toMatchObject({ due: task.due });
  });

  it('offers the lists with the most tasks first, each with its number unless it has none', () => {
    const [home, work] = [makeList(idOf(1), { name: 'Home' }), makeList(idOf(2), { name: 'Work' })];
    const tasks = [
      makeTask(idOf(10), { listId: work.id }),
      makeTask(idOf(11), { listId: work.id }),
    ];
    renderForm({ lists: [home, work], tasks });
    fireEvent.click(screen.getByRole('button', { name: 'List' }));
    const options = screen
      .getAllByRole('option')
      .map((option) => [
        option.querySelector('.searchable-select-label')?.textContent,
        option.querySelector('.searchable-select-description')?.textContent ?? null,
      ]);
    expect(options).toEqual([
      ['My tasks', null],
      ['Work', '2'],
      ['Home', null],
    ]);
  });

  it('replaces a list deleted while the form is open by My tasks', async () => {
    const work = makeList(idOf(5), { name: 'Work' });
    const { onSubmit, view } = renderForm({ lists: [work], initialValues: { listId: work.id } });
    view.rerender(
      <TaskEditorForm
        entity="task"
        timezone={ZONE}
        onSubmit={onSubmit}
        lists={[{ ...work, deletedAt: '2026-03-01T00:00:00.000Z' }]}
        initialValues={{ listId: work.id }}
      />,
    );
    type('Task Title', 'Report');
    await save();
    expect(onSubmit.mock.calls[0][0].values).toMatchObject({ listId: null });
  });

  it.each([
    [
      'east of UTC, already tomorrow there',
      'Pacific/Auckland',
      '2026-03-10T20:00:00.000Z',
      '2026-03-11',
    ],
    [
      'west of UTC, still yesterday there',
      'America/Los_Angeles',
      '2026-03-11T03:00:00.000Z',
      '2026-03-10',
    ],
  ])('starts a new routine today in the account zone, %s', (_, timezone, now, today) => {
    vi.useFakeTimers({ now: Date.parse(now), toFake: ['Date'] });
    try {
      renderForm({ entity: 'routine', timezone });
      const [year, month, day] = today.split('-');
      expect((screen.getByLabelText('Start date') as HTMLInputElement).value).toBe(
        `${day}/${month}/${year}`,
      );
    } finally {
      vi.useRealTimers();
    }
  });

  it('merges a changed initial field without losing what was typed', async () => {
    const { onSubmit, view } = renderForm({ initialValues: { title: 'Draft', priority: 'low' } });
    type('Description', 'Notes typed here');
    view.rerender(
      <TaskEditorForm
        entity="task"
        timezone={ZONE}
        onSubmit={onSubmit}
        initialValues={{ title: 'Report', priority: 'low' }}
      />,
    );
    await save();
    expect(onSubmit.mock.calls[0][0].values).toMatchObject({
      title: 'Report',
      priority: 'low',
      description: 'Notes typed here',
    });
  });

  it('keeps the last chosen weekday of a weekly routine', () => {
    renderForm({ entity: 'routine', initialValues: { frequency: 'weekly', weekdays: [3] } });
    const wednesday = screen.getByRole('button', { name: 'We' });
    fireEvent.click(wednesday);
    expect(wednesday.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Mo' }));
    fireEvent.click(wednesday);
    expect(wednesday.getAttribute('aria-pressed')).toBe('false');
  });
});

describe('TaskEditorForm in the canvas', () => {
  it('submits on Ctrl+S alone, which the dialog form leaves alone', async () => {
    const { onSubmit } = renderForm({ presentation: 'canvas' });
    type('Task Title', 'Report');
    await act(async () => {
      // The rich description's strike-through and the menu's "Sync now", never a save.
      fireEvent.keyDown(screen.getByLabelText('Task Title', { exact: false }), {
        key: 'S',
        ctrlKey: true,
        shiftKey: true,
      });
    });
    expect(onSubmit).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.keyDown(screen.getByLabelText('Task Title', { exact: false }), {
        key: 's',
        ctrlKey: true,
      });
    });
    expect(onSubmit).toHaveBeenCalledTimes(1);
    cleanup();

    const form = renderForm();
    type('Task Title', 'Report');
    fireEvent.keyDown(screen.getByLabelText('Task Title', { exact: false }), {
      key: 's',
      ctrlKey: true,
    });
    expect(form.onSubmit).not.toHaveBeenCalled();
  });

  // In its panel: the footer's buttons, and nothing focused after a press on blank space.
  it.each([
    ['Cancel in the footer', () => screen.getByRole('button', { name: 'Cancel' })],
    ['Save in the footer', () => screen.getByRole('button', { name: 'Save' })],
    ['nothing, after a press on blank space', () => null],
  ])('submits on Ctrl+S in its panel with the focus on %s', async (_where, focused) => {
    const onSubmit = vi.fn<TaskEditorFormProps['onSubmit']>(async () => {});
    render(
      <EntityPanel isOpen aria-label="Create task">
        <TaskEditorForm
          entity="task"
          timezone={ZONE}
          presentation="canvas"
          onCancel={() => {}}
          onSubmit={onSubmit}
        />
      </EntityPanel>,
    );
    await screen.findByRole('dialog', { name: 'Create task' });
    type('Task Title', 'Report');
    const element = focused();
    if (element) element.focus();
    else (document.activeElement as HTMLElement | null)?.blur();
    await act(async () => {
      fireEvent.keyDown(element ?? document.body, { key: 's', ctrlKey: true });
    });
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });

  it('asks before closing with unsaved changes, and closes at once without them', async () => {
    const onCancel = vi.fn();
    renderForm({ presentation: 'canvas', onCancel });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(onCancel).toHaveBeenCalledTimes(1));

    type('Task Title', 'Report');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(document.querySelector('.unsaved-changes-dialog')).not.toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'Discard changes', hidden: true }));
    await waitFor(() => expect(onCancel).toHaveBeenCalledTimes(2));
  });
});

describe('TaskEditorForm typed values', () => {
  it('keeps what was typed across background refreshes of the workspace', async () => {
    const list = makeList(idOf(1), { name: 'Home' });
    const props = (n: number): Partial<TaskEditorFormProps> => ({
      // Each refresh hands fresh arrays and a fresh but equal initial value object.
      lists: [{ ...list }],
      tags: [],
      tasks: Array.from({ length: n }, (_, i) => makeTask(idOf(10 + i))),
      initialValues: { listId: null, dueDate: '2026-03-12' },
    });
    const { onSubmit, view } = renderForm(props(0));
    type('Task Title', 'Bake bread (sourdough)');
    for (let n = 1; n <= 3; n += 1) {
      view.rerender(
        <TaskEditorForm entity="task" timezone={ZONE} onSubmit={onSubmit} {...props(n)} />,
      );
    }
    await save();
    expect(onSubmit).toHaveBeenCalledWith({
      entity: 'task',
      values: expect.objectContaining({ title: 'Bake bread (sourdough)' }),
    });
  });

  it("saves the title as its field holds it, even before the field's change arrived", async () => {
    const { onSubmit } = renderForm({ entity: 'routine' });
    type('Routine Title', 'Morning str');
    const field = screen.getByLabelText('Routine Title', { exact: false }) as HTMLInputElement;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(
      field,
      'Morning stretch',
    );
    await save();
    expect(onSubmit).toHaveBeenCalledWith({
      entity: 'routine',
      values: expect.objectContaining({ title: 'Morning stretch' }),
    });
  });
});
