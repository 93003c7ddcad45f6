// @vitest-environment happy-dom
// The task and routine form: its search, its editor's saves, expiry, duplicates and new tags.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { idOf, makeList, makeTag } from '../../model/test-fixtures';
import type { AssistantAction, AssistantForm } from '../chat-types';
import { setAssistantFetcher } from '../request-client';
import { HOUR_AGO, HOUR_AHEAD, fakeActions } from './form-test-support';
import { TaskRoutineForm, searchFilters } from './task-routine-form';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
});

function setup(form: AssistantForm) {
  const onResult = vi.fn(async (_result: AssistantAction) => {});
  const onCancel = vi.fn();
  render(
    <TaskRoutineForm
      form={form}
      lists={[makeList(idOf(20), { name: 'Home' })]}
      tags={[makeTag(idOf(10), 'Work')]}
      timezone="UTC"
      getAuthBearer={() => 'token-1'}
      onResult={onResult}
      onCancel={onCancel}
    />,
  );
  return { onResult, onCancel };
}

const click = async (name: string) => {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
};

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label, { exact: false }), { target: { value } });

describe('search', () => {
  it('reads the filter texts back into a search', () => {
    expect(
      searchFilters({ query: 'milk', date_from: '', starred: 'true', paused: 'no', limit: '5' }),
    ).toEqual({ query: 'milk', starred: true, paused: false, limit: 5 });
  });

  it('shows the search fields of a task find form and sends no token outside delete mode', async () => {
    const actions = fakeActions([{ body: { action: 'find', results: [], count: 0 } }]);
    const { onResult } = setup({
      action: 'find',
      entity: 'task',
      filters: { query: 'milk', priority: null, limit: 3 },
      formToken: 'tok',
    });
    expect(screen.getByText('Search Tasks')).toBeTruthy();
    expect(screen.queryByLabelText('Type')).toBeNull();
    expect(screen.queryByText(/red Delete icon/)).toBeNull();
    for (const label of ['Search text', 'From Date', 'To Date', 'Priority']) {
      expect(screen.getByLabelText(label)).toBeTruthy();
    }
    const priority = screen.getByLabelText('Priority') as HTMLSelectElement;
    expect([...priority.options].map((option) => option.textContent)).toEqual([
      'Any priority',
      'None',
      'Low',
      'Medium',
      'High',
    ]);
    type('From Date', '2026-12-01');
    await click('Search');
    expect(actions.sent[0].body).toMatchObject({
      action: 'find',
      type: 'task',
      operation: 'list',
      filters: { query: 'milk', limit: 3, date_from: '2026-12-01' },
    });
    expect(actions.sent[0].body).not.toHaveProperty('formToken');
    expect(actions.sent[0].headers.Authorization).toBe('Bearer token-1');
    expect(onResult.mock.calls[0][0]).not.toHaveProperty('resultMode');
  });

  it('lets a delete form of both kinds choose routines, sends its token and marks the result', async () => {
    const actions = fakeActions([{ body: { action: 'find', results: [{ id: 'r' }], count: 1 } }]);
    const { onResult } = setup({ action: 'delete', entity: 'both', formToken: 'tok' });
    expect(screen.getByText(/red Delete icon/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Type'), { target: { value: 'routine' } });
    expect(screen.getByText('Search Routines')).toBeTruthy();
    await click('Search');
    expect(actions.sent[0].body).toMatchObject({ type: 'routine', formToken: 'tok', filters: {} });
    expect(onResult.mock.calls[0][0]).toMatchObject({ type: 'routine', resultMode: 'delete' });
  });

  it('shows a failed search', async () => {
    fakeActions([{ status: 500, body: { error: 'Service down' } }]);
    setup({ action: 'find', entity: 'routine' });
    await click('Search');
    expect(screen.getByRole('alert').textContent).toBe('Service down');
  });
});

describe('editor', () => {
  it('creates a task, and a repeated save of the same content reuses its operation id', async () => {
    const actions = fakeActions([
      { status: 500, body: { error: 'Busy' } },
      { body: { action: 'add', success: true, saved: true, id: 't1' } },
    ]);
    const { onResult } = setup({
      action: 'create',
      entity: 'task',
      formToken: 'tok',
      expiresAt: HOUR_AHEAD(),
      data: { title: 'Report', list_name: 'home', remindAtDue: true, windowMinutes: 60 },
    });
    expect((screen.getByLabelText('Task Title', { exact: false }) as HTMLInputElement).value).toBe(
      'Report',
    );
    fireEvent.change(screen.getByRole('textbox', { name: /^Due Date/ }), {
      target: { value: '24/12/2026' },
    });
    await click('Save');
    expect(await screen.findByText('Busy')).toBeTruthy();
    expect(onResult).not.toHaveBeenCalled();
    await click('Save');
    await waitFor(() => expect(onResult).toHaveBeenCalledTimes(1));
    const [first, second] = actions.sent.map((sent) => sent.body);
    expect(first).toMatchObject({
      action: 'add',
      type: 'task',
      formToken: 'tok',
      data: {
        title: 'Report',
        listId: idOf(20),
        due: { kind: 'date', date: '2026-12-24' },
        remindAtDue: true,
        windowMinutes: 60,
      },
    });
    expect(second.operationId).toBe(first.operationId);
    expect(onResult.mock.calls[0][0]).toMatchObject({ action: 'add', success: true });
  });

  it('gives changed content a new operation id', async () => {
    const actions = fakeActions([
      { status: 500, body: { error: 'Busy' } },
      { body: { success: true } },
    ]);
    setup({ action: 'update', entity: 'task', id: 't1', revision: 2, data: { title: 'A' } });
    await click('Save changes');
    await screen.findByText('Busy');
    type('Task Title', 'B');
    await click('Save changes');
    await waitFor(() => expect(actions.sent).toHaveLength(2));
    expect(actions.sent[0].body).toMatchObject({ action: 'update', id: 't1', revision: 2 });
    expect(actions.sent[1].body.operationId).not.toBe(actions.sent[0].body.operationId);
  });

  it('refuses to save an expired form before any request', async () => {
    const actions = fakeActions([]);
    const { onResult } = setup({
      action: 'update',
      entity: 'task',
      id: 't1',
      expiresAt: HOUR_AGO(),
      data: { title: 'A' },
    });
    await click('Save changes');
    expect(await screen.findByText('Refresh this request before saving.')).toBeTruthy();
    expect(actions.sent).toHaveLength(0);
    expect(onResult).not.toHaveBeenCalled();
  });

  it('answers a duplicate with the duplicate result', async () => {
    fakeActions([
      {
        status: 409,
        body: {
          error: 'TASK_DUPLICATE_24H',
          duplicateResult: { action: 'find', type: 'task', results: [{ id: 't9' }] },
        },
      },
    ]);
    const { onResult } = setup({
      action: 'create',
      entity: 'task',
      data: { title: 'Report', due_date: '2026-12-24' },
    });
    await click('Save');
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(onResult.mock.calls[0][0]).toMatchObject({ action: 'find', resultMode: 'duplicate' });
  });

  it('offers a new tag as if it existed and sends it by name', async () => {
    const actions = fakeActions([{ body: { success: true } }]);
    setup({
      action: 'create',
      entity: 'task',
      data: { title: 'Report', due_date: '2026-12-24', tags: ['work', 'Quarterly'] },
    });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Quarterly')).toBeTruthy();
    await click('Save');
    await waitFor(() => expect(actions.sent).toHaveLength(1));
    expect(actions.sent[0].body.data).toMatchObject({ tags: ['Work', 'Quarterly'] });
    expect(actions.sent[0].body.data).not.toHaveProperty('tagIds');
  });

  it('shows why a form cannot open instead of the editor', () => {
    setup({ action: 'create', entity: 'task', data: { title: 'A', list: 'Nowhere' } });
    expect(screen.getByRole('alert').textContent).toBe('LIST_NOT_FOUND_OR_AMBIGUOUS');
    expect(screen.queryByLabelText('Task Title', { exact: false })).toBeNull();
  });

  it('sends a routine with its extra properties and hides the reminder preset they replace', async () => {
    const actions = fakeActions([{ body: { success: true } }]);
    setup({
      action: 'create',
      entity: 'routine',
      data: { title: 'Run', frequency: 'daily', time: '06:00', paused: true, remindAtDue: false },
    });
    expect(screen.queryByLabelText('Reminder', { selector: 'button' })).toBeNull();
    expect((screen.getByLabelText('Paused') as HTMLSelectElement).value).toBe('true');
    fireEvent.change(screen.getByLabelText('Paused'), { target: { value: 'false' } });
    await click('Save');
    await waitFor(() => expect(actions.sent).toHaveLength(1));
    expect(actions.sent[0].body).toMatchObject({
      action: 'add',
      type: 'routine',
      data: {
        title: 'Run',
        frequency: 'daily',
        cron: 'RRULE:FREQ=DAILY;BYHOUR=6;BYMINUTE=0',
        paused: false,
        remindAtDue: false,
      },
    });
    expect(actions.sent[0].body.data).not.toHaveProperty('windowMinutes');
  });

  it('edits the extra properties of a task within their limits', () => {
    setup({
      action: 'update',
      entity: 'task',
      id: 't1',
      data: { title: 'A', status: 'open', remindAtDue: false, windowMinutes: 30 },
    });
    const status = screen.getByLabelText('Status') as HTMLSelectElement;
    expect([...status.options].map((option) => option.textContent)).toEqual(['Open', 'Completed']);
    const reminder = screen.getByLabelText('Reminder', { selector: 'select' }) as HTMLSelectElement;
    expect([...reminder.options].map((option) => option.textContent)).toEqual([
      'Enabled',
      'Disabled',
    ]);
    const minutes = screen.getByLabelText('Minutes before due') as HTMLInputElement;
    expect([minutes.min, minutes.max, minutes.disabled]).toEqual(['0', '525600', true]);
    fireEvent.change(reminder, { target: { value: 'true' } });
    expect(minutes.disabled).toBe(false);
  });
});
