// @vitest-environment happy-dom
// The notes screen's list: search, the category filter with "Uncategorized" and a deleted
// category, creating from a request, deletion, and the state of a workspace that is not ready.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CREATED, idOf, makeDocument, makeNote, USER } from '../../model/test-fixtures';
import type { ReadyWorkspace, WorkspaceState } from '../../store/workspace-contract';
import { fakeController, readyWorkspace } from '../manager/manager-test-support';
import { NotesContent, type NotesContentProps } from './notes-content';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(cleanup);

const WORK = idOf(50);
const workGroup = {
  id: WORK,
  userId: USER,
  createdAt: CREATED,
  updatedAt: CREATED,
  deletedAt: null as string | null,
  revision: 1,
  localVersion: 1,
  name: 'Work',
};

const notes = [
  makeNote(idOf(1), { title: 'Shopping list', content: 'Milk and BREAD', groupId: WORK }),
  makeNote(idOf(2), { title: 'Ideas', content: 'A garden plan' }),
  makeNote(idOf(3), { title: 'Old', content: 'gone', deletedAt: '2026-02-01T00:00:00.000Z' }),
];

function setup(props: Partial<NotesContentProps> = {}, workspace: Partial<ReadyWorkspace> = {}) {
  const fake = fakeController();
  const base: NotesContentProps = {
    workspace: readyWorkspace({ notes, noteGroups: [workGroup], ...workspace }),
    controller: fake.controller,
    mode: 'grid',
    sort: 'updated',
    onPreferences: vi.fn(),
    ...props,
  };
  const view = render(<NotesContent {...base} />);
  const rerender = (change: Partial<NotesContentProps>) =>
    view.rerender(<NotesContent {...base} {...change} />);
  return { ...fake, props: base, rerender };
}

const titles = () =>
  [...document.querySelectorAll('.note-card .note-title span')].map((node) => node.textContent);
const click = async (element: Element) => {
  await act(async () => {
    fireEvent.click(element);
  });
};

async function chooseCategory(label: string) {
  await click(screen.getByRole('button', { name: 'Categories' }));
  await click(screen.getByRole('option', { name: label }));
}

describe('NotesContent list', () => {
  it('shows live notes only and finds text in title or content whatever the case and spaces', () => {
    setup();
    expect(titles().sort()).toEqual(['Ideas', 'Shopping list']);
    const search = screen.getAllByLabelText('Search notes').find((n) => n.tagName === 'INPUT')!;
    fireEvent.change(search, { target: { value: '  bread  ' } });
    expect(titles()).toEqual(['Shopping list']);
    fireEvent.change(search, { target: { value: 'GARDEN' } });
    expect(titles()).toEqual(['Ideas']);
    fireEvent.change(search, { target: { value: 'nothing like it' } });
    expect(screen.getByText('No notes found')).toBeTruthy();
    expect(screen.getByText('Create a note or change your filters.')).toBeTruthy();
  });

  it('filters "Uncategorized" and returns to "All categories" when the chosen category is deleted', async () => {
    const { rerender, props } = setup();
    await chooseCategory('Uncategorized');
    expect(titles()).toEqual(['Ideas']);
    await chooseCategory('Work');
    expect(titles()).toEqual(['Shopping list']);
    const card = document.querySelector('.note-card')!;
    expect(card.querySelector('.note-card-footer')?.textContent).toContain('Work');

    const deleted = { ...workGroup, deletedAt: '2026-03-01T00:00:00.000Z' };
    rerender({
      workspace: { ...(props.workspace as ReadyWorkspace), noteGroups: [deleted] },
    });
    expect(titles().sort()).toEqual(['Ideas', 'Shopping list']);
    const trigger = screen.getByRole('button', { name: 'Categories' });
    expect(trigger.textContent).not.toContain('Work');
    await click(trigger);
    expect(
      screen.getByRole('option', { name: 'All categories' }).getAttribute('aria-selected'),
    ).toBe('true');
    // The deleted category's items read as uncategorized.
    expect(
      [...document.querySelectorAll('.note-card-footer')].every((footer) =>
        footer.textContent?.includes('Uncategorized'),
      ),
    ).toBe(true);
  });

  it('opens a new editor in the chosen category for each create request', async () => {
    const onCreateHandled = vi.fn();
    const { rerender, sent } = setup({ onCreateHandled });
    await chooseCategory('Work');
    rerender({ createRequest: 1, onCreateHandled });
    const editor = await screen.findByRole('dialog', { name: 'Create note' });
    expect(onCreateHandled).toHaveBeenCalledTimes(1);
    expect(within(editor).getByRole('button', { name: 'Save' }).hasAttribute('disabled')).toBe(
      true,
    );
    fireEvent.change(within(editor).getByLabelText('Content'), { target: { value: 'Call Ann' } });
    await click(within(editor).getByRole('button', { name: 'Save' }));
    expect(sent[0]?.command).toMatchObject({
      type: 'note.create',
      note: { content: 'Call Ann', groupId: WORK, contentMode: 'verbatim' },
    });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Create note' })).toBeNull());
  });

  it('deletes a note after confirmation', async () => {
    const { sent } = setup();
    const summary = screen.getByLabelText('More actions for: Ideas');
    const details = summary.closest('details')!;
    await act(async () => {
      details.open = true;
      details.dispatchEvent(new Event('toggle'));
    });
    await click(within(details).getByRole('button', { name: 'Delete: Ideas' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete' });
    expect(confirm.textContent).toContain('Ideas');
    await click(within(confirm).getByRole('button', { name: 'Delete' }));
    expect(sent.map((entry) => entry.command)).toEqual([{ type: 'note.delete', id: idOf(2) }]);
  });

  it('stars from the card menu without base revisions and sends one command for two quick clicks', async () => {
    const { sent } = setup({}, { notes: [makeNote(idOf(2), { title: 'Ideas', revision: 4 })] });
    const details = screen.getByLabelText('More actions for: Ideas').closest('details')!;
    await act(async () => {
      details.open = true;
      details.dispatchEvent(new Event('toggle'));
    });
    const star = within(details).getByRole('button', { name: 'Starred: Ideas' });
    // Both clicks land before the busy state is drawn.
    await act(async () => {
      star.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      star.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    expect(sent).toEqual([
      {
        command: { type: 'note.patch', id: idOf(2), patch: { starred: true } },
        operationId: undefined,
        baseRevisions: undefined,
      },
    ]);
  });

  it('lists documents under their own names and offers an editable copy of an original file', async () => {
    const file = idOf(80);
    setup(
      { entity: 'document' },
      { documents: [makeDocument(idOf(5), { title: 'Lease', fileId: file })] },
    );
    expect(screen.getByRole('region', { name: 'Documents' })).toBeTruthy();
    const details = screen.getByLabelText('More actions for: Lease').closest('details')!;
    await act(async () => {
      details.open = true;
      details.dispatchEvent(new Event('toggle'));
    });
    expect(within(details).getByRole('button', { name: 'Create editable copy' })).toBeTruthy();
  });

  it('opens a document in the reader: star as a patch, original file offline', async () => {
    const lease = makeDocument(idOf(5), { title: 'Lease', fileId: idOf(80), revision: 6 });
    const { sent } = setup({ entity: 'document' }, { documents: [lease], offline: true });
    // The excerpt opens the reader as the title does.
    await click(document.querySelector('.note-card .note-excerpt')!);
    const reader = await screen.findByRole('dialog', { name: 'Documents' });
    expect(
      within(reader).getByText(
        'Original files require a connection. Saved text is available offline.',
      ),
    ).toBeTruthy();
    const download = within(reader).getByRole('button', { name: 'Download original' });
    expect((download as HTMLButtonElement).disabled).toBe(true);
    expect(within(reader).getByRole('button', { name: 'Create editable copy' })).toBeTruthy();
    await click(within(reader).getByRole('button', { name: 'Starred' }));
    expect(sent[0]).toMatchObject({
      command: { type: 'document.patch', id: idOf(5), patch: { starred: true } },
      baseRevisions: { [idOf(5)]: 6 },
    });
  });

  it('opens the reader on its text, named by the note, and not on its star', async () => {
    setup();
    await click(document.querySelector(`[data-note-id="${idOf(2)}"] .note-excerpt`)!);
    const reader = await screen.findByRole('dialog', { name: 'Notes' });
    const text = within(reader).getByRole('region', { name: 'Ideas' });
    await waitFor(() => expect(document.activeElement).toBe(text));
    expect(text.textContent).toContain('A garden plan');
  });

  it.each([
    ['its blank part', true, (card: HTMLElement) => card],
    ['its footer', true, (card: HTMLElement) => card.querySelector('.note-card-footer')!],
    ['its category', true, (card: HTMLElement) => card.querySelector('.note-card-category-name')!],
    ['its menu', false, (card: HTMLElement) => card.querySelector('summary')!],
  ])('a click on a card, on %s, opens the note: %s', async (_part, opens, part) => {
    setup();
    const card = document.querySelector<HTMLElement>(`[data-note-id="${idOf(2)}"]`)!;
    await click(part(card));
    if (opens) expect(await screen.findByRole('dialog', { name: 'Notes' })).toBeTruthy();
    else expect(screen.queryByRole('dialog', { name: 'Notes' })).toBeNull();
  });

  it('does not open a note when a click ends a selection of its text', async () => {
    setup();
    const card = document.querySelector<HTMLElement>(`[data-note-id="${idOf(2)}"]`)!;
    const name = card.querySelector('.note-card-category-name')!;
    getSelection()!.selectAllChildren(name);
    await click(name);
    expect(screen.queryByRole('dialog', { name: 'Notes' })).toBeNull();
    getSelection()!.removeAllRanges();
    await click(name);
    expect(await screen.findByRole('dialog', { name: 'Notes' })).toBeTruthy();
  });

  it('shows "Loading..." until the workspace is ready', () => {
    const loading: WorkspaceState = { kind: 'loading', message: 'Opening' };
    setup({ workspace: loading });
    expect(screen.getByText('Loading...').tagName).toBe('OUTPUT');
  });
});
