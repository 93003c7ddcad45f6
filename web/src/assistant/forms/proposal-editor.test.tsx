// @vitest-environment happy-dom
// The proposal editor: proposed values in the item's editor, saves of the starting version, the
// unavailable item, and "Reload latest" after the item changed meanwhile.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { idOf, makeRoutine, makeTag, makeTask } from '../../model/test-fixtures';
import { fakeController, readyWorkspace } from '../../screens/manager/manager-test-support';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import type { AssistantAction, AssistantForm } from '../chat-types';
import { setAssistantFetcher } from '../request-client';
import { HOUR_AGO, HOUR_AHEAD, fakeActions } from './form-test-support';
import { ProposalEditor } from './proposal-editor';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
});

const TASK = makeTask(idOf(1), { title: 'Stored', revision: 3 });

function setup(
  proposal: AssistantForm,
  workspace: ReadyWorkspace = readyWorkspace({ tasks: [TASK] }),
) {
  const onSaved = vi.fn((_result: AssistantAction) => {});
  const fake = fakeController();
  const node = (ws: ReadyWorkspace) => (
    <ProposalEditor
      selection={{ type: proposal.entity ?? 'task', id: String(proposal.id) }}
      proposal={proposal}
      workspace={ws}
      controller={fake.controller}
      onSaved={onSaved}
    />
  );
  const view = render(node(workspace));
  return { onSaved, fake, rerender: (ws: ReadyWorkspace) => view.rerender(node(ws)) };
}

const proposal = (
  data: Record<string, unknown>,
  extra: Partial<AssistantForm> = {},
): AssistantForm => ({
  action: 'update',
  entity: 'task',
  id: TASK.id,
  revision: 3,
  expiresAt: HOUR_AHEAD(),
  data,
  ...extra,
});

const titleField = () => screen.getByLabelText('Task Title', { exact: false }) as HTMLInputElement;
const click = async (element: Element) => {
  await act(async () => {
    fireEvent.click(element);
  });
};

describe('ProposalEditor', () => {
  it('opens the task with the proposal and saves it as an update of the starting version', async () => {
    const actions = fakeActions([
      { body: { success: true, saved: true, data: { title: 'Proposed' } } },
    ]);
    const { onSaved } = setup(proposal({ title: 'Proposed', status: 'completed' }));
    expect(titleField().value).toBe('Proposed');
    expect((screen.getByLabelText('Status') as HTMLSelectElement).value).toBe('completed');
    await click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(actions.sent[0].body).toMatchObject({
      action: 'update',
      type: 'task',
      id: TASK.id,
      revision: 3,
      data: { title: 'Proposed', status: 'completed' },
    });
    expect(typeof actions.sent[0].body.operationId).toBe('string');
    expect(onSaved.mock.calls[0][0]).toMatchObject({ success: true, saved: true });
  });

  it('uses an existing tag in another case and sends a new tag by name', async () => {
    const actions = fakeActions([{ body: { success: true } }]);
    setup(
      proposal({ tags: ['work', '#Fresh'] }),
      readyWorkspace({ tasks: [TASK], tags: [makeTag(idOf(10), 'Work')] }),
    );
    expect(screen.getByText('Fresh')).toBeTruthy();
    await click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(actions.sent).toHaveLength(1));
    expect(actions.sent[0].body.data).toEqual({ tags: ['Work', 'Fresh'] });
  });

  it('reports an unchanged item as saved without a request', async () => {
    const actions = fakeActions([]);
    const { onSaved } = setup(proposal({ title: 'Stored' }));
    await click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(actions.sent).toHaveLength(0);
    expect(onSaved.mock.calls[0][0]).toMatchObject({ action: 'update', id: TASK.id, saved: true });
  });

  it('refuses a save of an expired proposal', async () => {
    const actions = fakeActions([]);
    setup(proposal({ title: 'Proposed' }, { expiresAt: HOUR_AGO() }));
    await click(screen.getByRole('button', { name: 'Save changes' }));
    expect(await screen.findByText('Refresh this request before saving.')).toBeTruthy();
    expect(actions.sent).toHaveLength(0);
  });

  it('offers the current item when the proposal cannot be applied', async () => {
    setup(proposal({ tags: ['Nowhere'], paused: true }));
    expect(screen.getByRole('alert').textContent).toBe('Unsupported task field: paused');
    await click(screen.getByRole('button', { name: 'Edit current item instead' }));
    expect(titleField().value).toBe('Stored');
  });

  it('says so when the item is gone', () => {
    setup(proposal({ title: 'X' }), readyWorkspace({ tasks: [] }));
    expect(screen.getByRole('alert').textContent).toBe(
      'This item is no longer available. Refresh the results.',
    );
    expect(screen.queryByRole('button', { name: 'Edit current item instead' })).toBeNull();
  });

  it('reloads the latest version after the item changed, without the proposal', async () => {
    const actions = fakeActions([{ body: { success: true } }]);
    const { rerender } = setup(proposal({ title: 'Proposed' }));
    expect(screen.queryByText(/This item has changed/)).toBeNull();
    rerender(readyWorkspace({ tasks: [{ ...TASK, title: 'Latest', revision: 4 }] }));
    expect(screen.getByText(/This item has changed/)).toBeTruthy();
    expect(titleField().value).toBe('Proposed');

    await click(screen.getByRole('button', { name: 'Reload latest' }));
    expect(
      screen.getByText(/Replace this editor's draft with the latest saved version\?/),
    ).toBeTruthy();
    const buttons = screen.getAllByRole('button', { name: 'Reload latest', hidden: true });
    await click(buttons[buttons.length - 1]);
    await waitFor(() => expect(titleField().value).toBe('Latest'));
    expect(screen.queryByText(/This item has changed/)).toBeNull();

    fireEvent.change(titleField(), { target: { value: 'Mine' } });
    await click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(actions.sent).toHaveLength(1));
    expect(actions.sent[0].body).toMatchObject({ revision: 4, data: { title: 'Mine' } });
  });

  it('lays a routine proposal over the routine and sends its recurrence', async () => {
    const routine = makeRoutine(idOf(5), {
      title: 'Run',
      frequency: 'daily',
      cron: 'RRULE:FREQ=DAILY',
      revision: 1,
    });
    const actions = fakeActions([{ body: { success: true } }]);
    setup(
      {
        action: 'update',
        entity: 'routine',
        id: routine.id,
        expiresAt: HOUR_AHEAD(),
        data: { time: '06:30' },
      },
      readyWorkspace({ routines: [routine] }),
    );
    expect((screen.getByLabelText('Time') as HTMLInputElement).value).toBe('06:30');
    await click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(actions.sent).toHaveLength(1));
    expect(actions.sent[0].body).toMatchObject({
      action: 'update',
      type: 'routine',
      id: routine.id,
      revision: 1,
      data: { cron: 'RRULE:FREQ=DAILY;BYHOUR=6;BYMINUTE=30' },
    });
  });
});
