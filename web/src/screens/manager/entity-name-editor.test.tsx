// @vitest-environment happy-dom
// The name editor: limits and validation texts, the commands per kind, and retries that keep the
// entity id and the operation id.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EntityManagerKind } from '../../kit/entity-manager-context';
import { idOf, makeList, makeTag } from '../../model/test-fixtures';
import { EntityNameEditor, type ManagedEntity } from './entity-name-editor';
import { fakeController } from './manager-test-support';

afterEach(cleanup);

const FIELD_LABELS: Record<EntityManagerKind, string> = {
  list: 'List name',
  tag: 'Tag name',
  noteGroup: 'Category name',
  documentGroup: 'Category name',
  reminderGroup: 'Category name',
};

function renderEditor(
  kind: EntityManagerKind,
  options: { entity?: ManagedEntity; controller?: ReturnType<typeof fakeController> } = {},
) {
  const fake = options.controller ?? fakeController();
  const onClose = vi.fn();
  const view = render(
    <EntityNameEditor
      entity={kind}
      list={options.entity}
      controller={fake.controller}
      onClose={onClose}
      inline
      layout="stack"
    />,
  );
  const field = () => screen.getByRole('textbox', { name: FIELD_LABELS[kind] }) as HTMLInputElement;
  const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
  const submit = async () => {
    await act(async () => {
      fireEvent.submit(field().form as HTMLFormElement);
    });
  };
  return { ...fake, onClose, view, field, type, submit };
}

describe('EntityNameEditor validation', () => {
  it.each([
    ['list', 200, 'Enter a list name between 1 and 200 characters.'],
    ['tag', 100, 'Enter a valid name.'],
    ['noteGroup', 200, 'Enter a valid name.'],
    ['documentGroup', 200, 'Enter a valid name.'],
    ['reminderGroup', 200, 'Enter a valid name.'],
  ] as const)(
    'limits a %s name to %i characters and refuses blank names',
    async (kind, limit, text) => {
      const editor = renderEditor(kind);
      expect(editor.field().maxLength).toBe(limit);
      expect(editor.field().required).toBe(true);
      editor.type('    ');
      await editor.submit();
      expect(screen.getByRole('alert').textContent).toBe(text);
      // A name over the limit that slipped past the field (pasted by a script) is refused too.
      editor.type('x'.repeat(limit + 1));
      await editor.submit();
      expect(screen.getByRole('alert').textContent).toBe(text);
      expect(editor.sent).toEqual([]);
      expect(editor.newId).not.toHaveBeenCalled();
    },
  );
});

describe('EntityNameEditor saving', () => {
  it('retries a failed create with the same entity id and operation id', async () => {
    const editor = renderEditor('list');
    fireEvent.click(screen.getByRole('radio', { name: 'Teal' }));
    editor.type('  Groceries ');
    editor.failOnce();
    await editor.submit();
    expect(screen.getByRole('alert').textContent).toBe('Could not save. Retry.');
    // The typed name and colour stay for the retry.
    expect(editor.field().value).toBe('  Groceries ');
    expect((screen.getByRole('radio', { name: 'Teal' }) as HTMLInputElement).checked).toBe(true);
    await editor.submit();
    const [failed, retried] = editor.sent;
    expect(failed.command).toEqual({
      type: 'list.create',
      id: idOf(901),
      name: 'Groceries',
      color: 'teal',
    });
    expect(retried.command).toEqual(failed.command);
    expect(retried.operationId).toBe(failed.operationId);
    expect(failed.baseRevisions).toBeUndefined();
    expect(editor.newId).toHaveBeenCalledTimes(1);
    expect(editor.onClose).toHaveBeenCalledTimes(1);
  });

  it('makes a new operation for a changed name but keeps the entity id', async () => {
    const editor = renderEditor('noteGroup');
    editor.type('Ideas');
    editor.failOnce();
    await editor.submit();
    editor.type('Plans');
    await editor.submit();
    const [first, second] = editor.sent;
    expect(second.command).toEqual({ type: 'noteGroup.create', id: idOf(901), name: 'Plans' });
    expect(first.command).toMatchObject({ id: idOf(901) });
    expect(second.operationId).not.toBe(first.operationId);
  });

  it.each([
    ['tag', { type: 'tag.patch', id: idOf(5), name: 'Later' }],
    ['documentGroup', { type: 'documentGroup.patch', id: idOf(5), name: 'Later' }],
    ['reminderGroup', { type: 'reminderGroup.patch', id: idOf(5), name: 'Later' }],
  ] as const)('renames a %s against the revision it opened with', async (kind, command) => {
    const fake = fakeController();
    const editor = renderEditor(kind, {
      entity: makeTag(idOf(5), 'Soon', { revision: 7 }),
      controller: fake,
    });
    expect(editor.field().value).toBe('Soon');
    expect(
      screen.getByRole('form', { name: kind === 'tag' ? 'Edit tag' : 'Edit category' }),
    ).toBeTruthy();
    // A newer copy arriving while the editor is open does not move the base revision.
    editor.view.rerender(
      <EntityNameEditor
        entity={kind}
        list={makeTag(idOf(5), 'Soon', { revision: 8 })}
        controller={fake.controller}
        onClose={editor.onClose}
        inline
        layout="stack"
      />,
    );
    editor.type('Later');
    await editor.submit();
    expect(fake.sent).toEqual([
      { command, operationId: expect.any(String), baseRevisions: { [idOf(5)]: 7 } },
    ]);
    expect(fake.newId).not.toHaveBeenCalled();
  });

  it('renames a list with its colour, and reports a conflict in words', async () => {
    const fake = fakeController();
    const editor = renderEditor('list', {
      entity: makeList(idOf(6), { name: 'Work', color: 'rose', revision: 2 }),
      controller: fake,
    });
    const options = screen.getAllByRole('radio') as HTMLInputElement[];
    expect(
      options.map((option) => option.closest('[data-list-color]')?.getAttribute('data-list-color')),
    ).toEqual([
      'none',
      'slate',
      'rose',
      'orange',
      'amber',
      'lime',
      'green',
      'teal',
      'sky',
      'indigo',
      'violet',
    ]);
    expect((screen.getByRole('radio', { name: 'Rose' }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole('radio', { name: 'Default' }));
    fake.failOnce(new Error('SYNC_CONFLICT'));
    await editor.submit();
    expect(screen.getByRole('alert').textContent).toBe(
      'This item changed on another device. Your draft is kept. Review the latest version and try again.',
    );
    expect(fake.sent[0]).toEqual({
      command: { type: 'list.patch', id: idOf(6), patch: { name: 'Work', color: null } },
      operationId: expect.any(String),
      baseRevisions: { [idOf(6)]: 2 },
    });
  });

  it('fails without a way to save', async () => {
    const fake = fakeController({ withCommand: false });
    const editor = renderEditor('tag', { controller: fake });
    editor.type('urgent');
    await editor.submit();
    expect(screen.getByRole('alert').textContent).toBe('Could not save. Retry.');
    expect(editor.onClose).not.toHaveBeenCalled();
  });

  it('ignores a second save while one runs and reports its busy state', async () => {
    const fake = fakeController();
    let finish: () => void = () => {};
    fake.controller.command = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          finish = resolve;
        }),
    );
    const onBusyChange = vi.fn();
    render(
      <EntityNameEditor
        entity="tag"
        controller={fake.controller}
        onClose={() => {}}
        onBusyChange={onBusyChange}
      />,
    );
    await waitFor(() => expect(screen.getByRole('dialog', { name: 'Create tag' })).toBeTruthy());
    const field = screen.getByRole('textbox', { name: 'Tag name' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'urgent' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    });
    expect(screen.getByRole('button', { name: 'Saving...' })).toBeTruthy();
    await act(async () => {
      fireEvent.submit(field.form as HTMLFormElement);
    });
    expect(fake.controller.command).toHaveBeenCalledTimes(1);
    expect(onBusyChange).toHaveBeenLastCalledWith(true);
    await act(async () => finish());
    expect(onBusyChange).toHaveBeenLastCalledWith(false);
  });
});
