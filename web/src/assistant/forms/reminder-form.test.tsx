// @vitest-environment happy-dom
// The reminder form: its search, the entry check of an edit, Activate and Deactivate, the
// editor's saves through the actions endpoint, and closing.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CategoryEntity } from '../../model';
import { idOf, makeReminderEntry, makeTag } from '../../model/test-fixtures';
import { fakeController } from '../../screens/manager/manager-test-support';
import type { AssistantAction, AssistantForm } from '../chat-types';
import { setAssistantFetcher } from '../request-client';
import { HOUR_AGO, HOUR_AHEAD, fakeActions, type Answer } from './form-test-support';
import { InlineEditorFrame } from './inline-editor-frame';
import { AssistantReminderForm } from './reminder-form';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
});

const ENTRY = makeReminderEntry(idOf(7), { title: 'Passport', revision: 4 });
const group = (id: string, name: string): CategoryEntity => ({ ...makeTag(id, name) });

function setup(form: AssistantForm, options: { framed?: boolean } = {}) {
  const onResult = vi.fn(async (_result: AssistantAction) => {});
  const fake = fakeController();
  const node = (
    <AssistantReminderForm
      form={form}
      controller={fake.controller}
      timezone="UTC"
      reminderGroups={[group(idOf(1), 'Web'), group(idOf(2), 'Docs'), group(idOf(3), 'docs')]}
      inline={options.framed ?? false}
      onResult={onResult}
    />
  );
  render(options.framed ? <InlineEditorFrame entity="reminder">{node}</InlineEditorFrame> : node);
  return { onResult, fake };
}

const click = async (element: Element) => {
  await act(async () => {
    fireEvent.click(element);
  });
};

/** Answers finds with the entry and saves with success. */
const service =
  (entry = ENTRY, save: () => Answer = () => ({ body: { success: true, saved: true } })) =>
  (body: Record<string, unknown>): Answer =>
    body.action === 'find' ? { body: { action: 'find', results: [entry], count: 1 } } : save();

describe('reminder search', () => {
  it.each([
    ['all', { action: 'find' }, { query: 'pass' }, undefined],
    ['active', { action: 'delete', formToken: 'tok' }, { query: 'pass', active: true }, 'tok'],
    ['inactive', { action: 'update' }, { query: 'pass', active: false }, undefined],
  ])('with status %s sends its filters', async (status, members, filters, token) => {
    const actions = fakeActions([{ body: { action: 'find', results: [], count: 0 } }]);
    const form = { entity: 'reminder', data: { title: 'New' }, ...members } as AssistantForm;
    const { onResult } = setup(form);
    fireEvent.change(screen.getByLabelText('Search text'), { target: { value: 'pass' } });
    fireEvent.change(screen.getByLabelText('Status'), { target: { value: status } });
    await click(screen.getByRole('button', { name: 'Search' }));
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(actions.sent[0].body).toEqual({
      action: 'find',
      type: 'reminder',
      operation: 'list',
      filters,
      ...(token ? { formToken: token } : {}),
    });
    expect(actions.sent[0].headers).not.toHaveProperty('Authorization');
    const result = onResult.mock.calls[0][0];
    expect(result.resultMode).toBe(form.action === 'delete' ? 'delete' : undefined);
    expect(result.proposedChanges).toEqual(form.action === 'update' ? { title: 'New' } : undefined);
  });
});

describe('editing an entry', () => {
  it.each([
    ['a missing entry', { body: { action: 'find', results: [], count: 0 } }, 'Reminder not found.'],
    [
      'a changed entry',
      { body: { action: 'find', results: [{ ...ENTRY, revision: 5 }], count: 1 } },
      'This reminder changed. Search again before editing.',
    ],
  ])('refuses %s, with Retry', async (_name, first, message) => {
    const actions = fakeActions([first, { body: { action: 'find', results: [ENTRY], count: 1 } }]);
    setup(
      { action: 'update', entity: 'reminder', id: ENTRY.id, revision: 4, data: {} },
      { framed: true },
    );
    expect((await screen.findByRole('alert')).textContent).toBe(message);
    expect(screen.getByRole('heading', { name: 'Edit reminder' })).toBeTruthy();
    expect(actions.sent[0].body).toEqual({
      action: 'find',
      type: 'reminder',
      operation: 'list',
      filters: { id: ENTRY.id },
    });
    await click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(
      (screen.getByRole('button', { name: 'Edit reminder' }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });

  it.each([
    [true, 'Activate'],
    [false, 'Deactivate'],
  ])('active %s shows one %s button that sends only `active`', async (active, label) => {
    let fail = true;
    const actions = fakeActions(
      service(ENTRY, () => {
        if (!fail) return { body: { action: 'update', success: true } };
        fail = false;
        return { status: 500, body: { error: 'Executor busy' } };
      }),
    );
    const { onResult } = setup({
      action: 'update',
      entity: 'reminder',
      id: ENTRY.id,
      revision: 4,
      data: { active },
      formToken: 'tok',
      expiresAt: HOUR_AHEAD(),
    });
    const button = await screen.findByRole('button', { name: label });
    expect(screen.queryByRole('button', { name: 'Edit reminder' })).toBeNull();
    await click(button);
    expect(await screen.findByText('Executor busy')).toBeTruthy();
    await click(screen.getByRole('button', { name: label }));
    await waitFor(() => expect(onResult).toHaveBeenCalledTimes(1));
    const saves = actions.sent.map((sent) => sent.body).filter((body) => body.action === 'update');
    expect(saves[0]).toEqual({
      action: 'update',
      type: 'reminder',
      id: ENTRY.id,
      revision: 4,
      data: { active },
      operationId: saves[0].operationId,
      formToken: 'tok',
    });
    expect(saves[1].operationId).toBe(saves[0].operationId);
  });

  it('refuses Activate on an expired form before any request', async () => {
    const actions = fakeActions(service());
    setup({
      action: 'update',
      entity: 'reminder',
      id: ENTRY.id,
      revision: 4,
      data: { active: true },
      expiresAt: HOUR_AGO(),
    });
    await click(await screen.findByRole('button', { name: 'Activate' }));
    expect(await screen.findByText('Refresh this request before saving.')).toBeTruthy();
    expect(actions.sent.filter((sent) => sent.body.action !== 'find')).toHaveLength(0);
  });

  it('sends the editor patch as an update with the loaded revision', async () => {
    const actions = fakeActions(service());
    const { onResult } = setup({
      action: 'update',
      entity: 'reminder',
      id: ENTRY.id,
      revision: 4,
      data: { title: 'Passport renewal' },
    });
    // The button waits, disabled, for the entry check; a press before it ends does nothing.
    const edit = await screen.findByRole('button', { name: 'Edit reminder' });
    await waitFor(() => expect((edit as HTMLButtonElement).disabled).toBe(false));
    await click(edit);
    const form = await waitFor(() => {
      const found = document.querySelector<HTMLFormElement>('form.reminder-entry-editor');
      expect(found).toBeTruthy();
      return found!;
    });
    await click(await within(form).findByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onResult).toHaveBeenCalledTimes(1));
    const save = actions.sent.find((sent) => sent.body.action === 'update')!.body;
    expect(save).toMatchObject({
      type: 'reminder',
      id: ENTRY.id,
      revision: 4,
      data: { title: 'Passport renewal' },
    });
    expect(typeof save.operationId).toBe('string');
  });
});

describe('creating an entry', () => {
  it('refuses an uncategorised entry when the named category is ambiguous', async () => {
    const actions = fakeActions([]);
    setup({
      action: 'create',
      entity: 'reminder',
      data: { title: 'Lease', anchorDate: '2027-01-01', group: 'docs' },
    });
    const text = 'This category is no longer available. Choose another category or Uncategorized.';
    expect(screen.getByRole('status').textContent).toBe(text);
    await click(screen.getByRole('button', { name: 'Create reminder' }));
    const form = document.querySelector<HTMLFormElement>('form.reminder-entry-editor')!;
    await click(await within(form).findByRole('button', { name: 'Save' }));
    expect(await within(form).findByText(text)).toBeTruthy();
    expect(actions.sent).toHaveLength(0);
  });

  it('adds the entry with the resolved category and the form token', async () => {
    const actions = fakeActions([{ body: { action: 'add', success: true, id: 'r1' } }]);
    const { onResult } = setup({
      action: 'create',
      entity: 'reminder',
      data: { title: 'Domain', anchorDate: '2027-01-01', group: 'WEB' },
      formToken: 'tok',
    });
    await click(screen.getByRole('button', { name: 'Create reminder' }));
    const form = document.querySelector<HTMLFormElement>('form.reminder-entry-editor')!;
    await click(await within(form).findByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onResult).toHaveBeenCalledTimes(1));
    expect(actions.sent[0].body).toMatchObject({
      action: 'add',
      type: 'reminder',
      formToken: 'tok',
      data: { title: 'Domain', anchorDate: '2027-01-01', groupId: idOf(1) },
    });
  });

  it('closing without a save collapses the frame and reports nothing', async () => {
    const actions = fakeActions([]);
    const { onResult } = setup(
      { action: 'create', entity: 'reminder', data: { title: 'Domain' } },
      { framed: true },
    );
    await click(screen.getByRole('button', { name: 'Create reminder' }));
    const form = document.querySelector<HTMLFormElement>('form.reminder-entry-editor')!;
    await click(await within(form).findByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Continue editing reminder' })).toBeTruthy();
    expect(onResult).not.toHaveBeenCalled();
    expect(actions.sent).toHaveLength(0);
  });
});
