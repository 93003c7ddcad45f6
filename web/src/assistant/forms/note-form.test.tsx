// @vitest-environment happy-dom
// The note form: its search, its editor's saves through the actions endpoint, and closing.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CategoryEntity } from '../../model';
import { idOf, makeTag } from '../../model/test-fixtures';
import { fakeController } from '../../screens/manager/manager-test-support';
import type { AssistantAction, AssistantForm } from '../chat-types';
import { setAssistantFetcher } from '../request-client';
import { HOUR_AGO, HOUR_AHEAD, fakeActions } from './form-test-support';
import { InlineEditorFrame } from './inline-editor-frame';
import { AssistantNoteForm, groupChoiceOf, noteFormDraftKey } from './note-form';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
});

const group = (id: string, name: string): CategoryEntity => ({ ...makeTag(id, name) });

function setup(form: AssistantForm, options: { inline?: boolean; framed?: boolean } = {}) {
  const onResult = vi.fn(async (_result: AssistantAction) => {});
  const fake = fakeController();
  const groups = [group(idOf(1), 'Work'), group(idOf(2), 'Home'), group(idOf(3), 'home')];
  const tags = [makeTag(idOf(10), 'Urgent')];
  const node = (
    <AssistantNoteForm
      form={form}
      controller={fake.controller}
      noteGroups={groups}
      tags={tags}
      getAuthBearer={() => 'token-1'}
      inline={options.inline ?? false}
      onResult={onResult}
    />
  );
  render(options.framed ? <InlineEditorFrame entity="note">{node}</InlineEditorFrame> : node);
  return { onResult };
}

const click = async (element: Element) => {
  await act(async () => {
    fireEvent.click(element);
  });
};

describe('note search', () => {
  it.each([
    [{ groupId: null }, { kind: 'none' }],
    [{ groupId: 'g' }, { kind: 'group', id: 'g' }],
    [{ group: 'WORK' }, { kind: 'group', id: idOf(1) }],
    [{ group: 'home' }, { kind: 'named', name: 'home' }],
    [{ group: 'Nowhere' }, { kind: 'named', name: 'Nowhere' }],
    [{}, { kind: 'all' }],
  ])('reads the starting category from %j', (source, choice) => {
    const groups = [group(idOf(1), 'Work'), group(idOf(2), 'Home'), group(idOf(3), 'home')];
    expect(groupChoiceOf(source, groups)).toEqual(choice);
  });

  it('sends the search text, the category and the token, and marks a delete form', async () => {
    const actions = fakeActions([{ body: { action: 'find', results: [{ id: 'n1' }], count: 1 } }]);
    const { onResult } = setup({
      action: 'delete',
      entity: 'note',
      filters: { group: 'Nowhere', limit: 5 },
      formToken: 'tok',
    });
    const category = screen.getByLabelText('Category') as HTMLSelectElement;
    expect([...category.options].map((option) => option.textContent)).toEqual([
      'All',
      'Uncategorized',
      'Nowhere',
      'Work',
      'Home',
      'home',
    ]);
    fireEvent.change(screen.getByLabelText('Search notes'), { target: { value: 'milk' } });
    await click(screen.getByRole('button', { name: 'Search' }));
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(actions.sent[0].body).toEqual({
      action: 'find',
      type: 'note',
      operation: 'list',
      filters: { limit: 5, query: 'milk', group: 'Nowhere' },
      formToken: 'tok',
    });
    expect(actions.sent[0].headers.Authorization).toBe('Bearer token-1');
    expect(onResult.mock.calls[0][0]).toMatchObject({ resultMode: 'delete', type: 'note' });

    fireEvent.change(category, { target: { value: 'none' } });
    await click(screen.getByRole('button', { name: 'Search' }));
    await waitFor(() => expect(actions.sent).toHaveLength(2));
    expect(actions.sent[1].body.filters).toEqual({ limit: 5, query: 'milk', groupId: null });
    actions.restore();
  });

  it('shows the failure of a search', async () => {
    const actions = fakeActions([{ status: 500, body: { error: 'Search is down' } }]);
    setup({ action: 'find', entity: 'note' });
    await click(screen.getByRole('button', { name: 'Search' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Search is down');
    actions.restore();
  });
});

describe('note editor from a form', () => {
  it('creates with the form token and pending tag names, reusing the operation id on a retry', async () => {
    const actions = fakeActions([
      { status: 500, body: { error: 'Executor busy' } },
      { body: { action: 'add', type: 'note', success: true, saved: true, id: 'n9' } },
    ]);
    const { onResult } = setup({
      action: 'create',
      entity: 'note',
      data: { title: 'Groceries', content: 'Milk', tags: ['urgent', 'Shopping'] },
      formToken: 'tok',
      expiresAt: HOUR_AHEAD(),
    });
    expect((screen.getByLabelText('Content') as HTMLTextAreaElement).value).toBe('Milk');
    await waitFor(() =>
      expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(
        false,
      ),
    );
    await click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Executor busy')).toBeTruthy();
    await click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onResult).toHaveBeenCalledTimes(1));

    const [first, second] = actions.sent.map((sent) => sent.body);
    expect(first).toMatchObject({
      action: 'add',
      type: 'note',
      formToken: 'tok',
      data: { title: 'Groceries', content: 'Milk', tags: ['Urgent', 'Shopping'] },
    });
    expect(first.data).not.toHaveProperty('tagIds');
    expect(typeof first.operationId).toBe('string');
    expect(second.operationId).toBe(first.operationId);
    expect(onResult.mock.calls[0][0]).toMatchObject({ success: true, id: 'n9' });
  });

  it('answers a duplicate with the duplicate result', async () => {
    const duplicate = { action: 'find', type: 'task', results: [{ id: 't1' }] };
    const actions = fakeActions([{ status: 409, body: { duplicateResult: duplicate } }]);
    const { onResult } = setup({ action: 'create', entity: 'note', data: { content: 'Milk' } });
    await waitFor(() =>
      expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(
        false,
      ),
    );
    await click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(onResult.mock.calls[0][0]).toEqual({ ...duplicate, resultMode: 'duplicate' });
    actions.restore();
  });

  it('refuses to save an expired form before any request', async () => {
    const actions = fakeActions([]);
    setup({ action: 'create', entity: 'note', data: { content: 'Milk' }, expiresAt: HOUR_AGO() });
    await waitFor(() =>
      expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(
        false,
      ),
    );
    await click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Refresh this request before saving.')).toBeTruthy();
    expect(actions.sent).toHaveLength(0);
    actions.restore();
  });

  it('updates behind an Edit button, and refuses an unresolved group left empty', async () => {
    const actions = fakeActions([{ body: { success: true } }]);
    const { onResult } = setup({
      action: 'update',
      entity: 'note',
      id: idOf(5),
      revision: 3,
      data: { title: 'Plan', content: 'Text', group: 'home' },
    });
    expect(screen.queryByLabelText('Content')).toBeNull();
    await click(screen.getByRole('button', { name: 'Edit note' }));
    await waitFor(() =>
      expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(
        false,
      ),
    );
    await click(screen.getByRole('button', { name: 'Save' }));
    expect(
      await screen.findByText(
        'The requested note group was not found or is ambiguous. Choose a group before saving.',
        { selector: '[role="alert"]' },
      ),
    ).toBeTruthy();
    expect(actions.sent).toHaveLength(0);
    expect(onResult).not.toHaveBeenCalled();
    actions.restore();
  });

  it('closing without a save collapses the frame and reports nothing', async () => {
    const actions = fakeActions([]);
    const { onResult } = setup(
      { action: 'create', entity: 'note', data: { content: 'Milk' } },
      { inline: true, framed: true },
    );
    await click(await screen.findByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Continue editing note' })).toBeTruthy();
    expect(onResult).not.toHaveBeenCalled();
    expect(actions.sent).toHaveLength(0);
    // The editor stays in the page with what was typed.
    expect((screen.getByLabelText('Content') as HTMLTextAreaElement).value).toBe('Milk');
    actions.restore();
  });

  it('keys its draft by the caller, the form id, else the cleaned token', () => {
    expect(noteFormDraftKey({ id: 'n1' }, 'given')).toBe('given');
    expect(noteFormDraftKey({ id: 'n1' })).toBe('n1');
    expect(noteFormDraftKey({ formToken: `${'x'.repeat(70)}_a/b+c` })).toBe(
      `ai-${'x'.repeat(57)}abc`,
    );
    expect(noteFormDraftKey({})).toBe('ai-new');
  });
});
