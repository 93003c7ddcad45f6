// @vitest-environment happy-dom
// The note editor's recovery drafts (autosave, removal, a stored draft restored or discarded, two
// drafts offered with what each holds and when it was typed, a stale draft, a conflict with
// another editor) and its save: reused operation ids and the editable copy of a document with an original
// file.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContentProvider } from '../content-context';
import { DateZoneContext } from '../../kit/date-field';
import { idOf, makeDocument, makeNote } from '../../model/test-fixtures';
import { fakeController } from '../../screens/manager/manager-test-support';
import { DRAFT_ALERT, DRAFT_DISK_FULL_ALERT, draftAlertText } from './draft-alert';
import type { ContentItem } from './note-list';
import { NoteEditor, type NoteEditorProps } from './note-editor';
import { runExitWrites } from '../../store/exit-writes';
import { draftStore, draftsRead, type FakeDraftRecord } from '../../testing/draft-store';
import { DRAFT_SAVE_DELAY_MS } from './use-note-draft';

vi.mock('../lazy-editor', () => import('../editor-test-support'));

afterEach(cleanup);

// Past the draft's save delay, and wide enough for a busy machine.
const WAIT = { timeout: DRAFT_SAVE_DELAY_MS + 20_000 };

function setup(
  props: Partial<NoteEditorProps> = {},
  store = draftStore(),
  wrap: (node: ReactNode) => ReactNode = (node) => node,
) {
  const fake = fakeController();
  const onClose = vi.fn();
  const editor = (more: Partial<NoteEditorProps>) => (
    <ContentProvider value={{ drafts: store.drafts }}>
      {wrap(
        <NoteEditor
          groups={[]}
          tags={[]}
          controller={fake.controller}
          onClose={onClose}
          layout="canvas"
          {...props}
          {...more}
        />,
      )}
    </ContentProvider>
  );
  const view = render(editor({}));
  // The editor given new props by its host (the item as stored now, say).
  const rerender = (more: Partial<NoteEditorProps>) => view.rerender(editor(more));
  return { ...fake, ...store, onClose, rerender };
}

const content = () => screen.getByLabelText('Content') as HTMLTextAreaElement;
const saveButton = () => screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
const titleField = () => screen.getByLabelText('Title') as HTMLInputElement;
const type = (text: string) => fireEvent.change(content(), { target: { value: text } });
const click = async (element: Element) => {
  await act(async () => {
    fireEvent.click(element);
  });
};

describe('recovery drafts', () => {
  it('saves a new note\'s draft under "new" after typing and removes it when the text is cleared', async () => {
    const { drafts, live } = setup();
    await waitFor(() => expect(drafts.load).toHaveBeenCalledWith('new'));
    type('Buy');
    type('Buy milk');
    expect(screen.queryByText('Draft on device')).toBeNull();
    await waitFor(() => expect(screen.getByText('Draft on device')).toBeTruthy(), WAIT);
    // Only the last keystroke's text is written, once.
    expect(drafts.save).toHaveBeenCalledTimes(1);
    expect(live('new')).toMatchObject({ content: 'Buy milk', title: '', starred: false });
    expect(screen.getByText('Draft on device').getAttribute('title')).toBe(
      'Recovery draft saved. Use Save to publish.',
    );

    type('');
    await waitFor(() => expect(live('new')).toBeNull());
    expect(screen.queryByText('Draft on device')).toBeNull();
  });

  it('writes the typed text at once when the program is asked to end', async () => {
    const store = setup();
    await draftsRead(store);
    type('Buy milk');
    await act(() => runExitWrites());
    const { drafts, live } = store;
    expect(live('new')).toMatchObject({ content: 'Buy milk' });
    expect(drafts.save).toHaveBeenCalledTimes(1);
  });

  it('removes a draft even when the text returns before its save has landed', async () => {
    const store = draftStore();
    let release = () => {};
    const original = store.drafts.save.getMockImplementation()!;
    store.drafts.save.mockImplementationOnce(
      (...args) =>
        new Promise((resolve) => {
          release = () => resolve(original(...args));
        }),
    );
    setup({}, store);
    await waitFor(() => expect(store.drafts.load).toHaveBeenCalled());
    type('Half a thought');
    await waitFor(() => expect(store.drafts.save).toHaveBeenCalled(), WAIT);
    type('');
    await act(async () => release());
    await waitFor(() => expect(store.live('new')).toBeNull());
  });

  it('offers a stored draft, keeps Save off until it is restored, then continues that draft', async () => {
    const note = makeNote(idOf(1), { title: 'Plan', content: 'Old text', revision: 4 });
    const store = draftStore({
      [idOf(1)]: {
        baseRevision: 4,
        revision: 3,
        value: { title: 'Plan', content: 'Newer text', groupId: null, tagIds: [], starred: true },
      },
    });
    setup({ note }, store);
    const found = await screen.findByRole('region', { name: 'Unsaved draft found' });
    expect(saveButton().disabled).toBe(true);
    await click(within(found).getByRole('button', { name: 'Restore draft' }));
    expect(content().value).toBe('Newer text');
    expect(saveButton().disabled).toBe(false);
    type('Newer text, edited');
    await waitFor(() => expect(store.records.get(idOf(1))?.revision).toBe(4), WAIT);
    expect(store.drafts.save).toHaveBeenLastCalledWith(
      idOf(1),
      expect.objectContaining({ content: 'Newer text, edited', starred: true }),
      4,
      3,
    );
  });

  it('shows a stale draft read-only with Discard only, and Discard deletes it', async () => {
    const note = makeNote(idOf(1), { content: 'Saved elsewhere', revision: 7 });
    const store = draftStore({
      [idOf(1)]: {
        baseRevision: 5,
        value: { title: '', content: 'From before', groupId: null, tagIds: [], starred: false },
      },
    });
    setup({ note }, store);
    const found = await screen.findByRole('region', { name: 'Unsaved draft found' });
    expect(found.textContent).toContain('The saved note changed after this draft.');
    expect((within(found).getByLabelText('Draft content') as HTMLTextAreaElement).value).toBe(
      'From before',
    );
    expect(within(found).queryByRole('button', { name: 'Restore draft' })).toBeNull();
    await click(within(found).getByRole('button', { name: 'Discard' }));
    expect(store.live(idOf(1))).toBeNull();
    expect(screen.queryByRole('region', { name: 'Unsaved draft found' })).toBeNull();
    expect(saveButton().disabled).toBe(false);
  });

  it('stops saving drafts after another editor wrote one, and still saves the note', async () => {
    const note = makeNote(idOf(1), { content: 'Base', revision: 2 });
    const { drafts, sent, onClose } = setup({ note });
    await waitFor(() => expect(drafts.load).toHaveBeenCalled());
    // A second editor of the same note writes its draft first.
    await drafts.save(idOf(1), { title: '', content: 'Theirs', tagIds: [], starred: false }, 2, 0);
    drafts.save.mockClear();
    type('Mine');
    await waitFor(
      () =>
        expect(screen.getByRole('alert').textContent).toContain(
          'Draft could not be saved or changed in another editor.',
        ),
      WAIT,
    );
    type('Mine, more');
    await new Promise((resolve) => setTimeout(resolve, DRAFT_SAVE_DELAY_MS + 200));
    expect(drafts.save).toHaveBeenCalledTimes(1);

    await click(saveButton());
    expect(sent[0]?.command).toMatchObject({
      type: 'note.patch',
      id: idOf(1),
      patch: { content: 'Mine, more', originalContent: 'Mine, more', contentMode: 'verbatim' },
    });
    expect(sent[0]?.baseRevisions).toEqual({ [idOf(1)]: 2 });
    expect(onClose).toHaveBeenCalled();
  });

  it('names a full disk while typing, and keeps drafting once there is space', async () => {
    const { drafts, live } = setup();
    await waitFor(() => expect(drafts.load).toHaveBeenCalled());
    const save = drafts.save.getMockImplementation()!;
    // The desktop side answers the bare code when the disk cannot take the write.
    drafts.save.mockImplementationOnce(() => Promise.reject('STORAGE_UNAVAILABLE'));
    type('Half a thought');
    await waitFor(
      () => expect(screen.getByRole('alert').textContent).toBe(DRAFT_DISK_FULL_ALERT),
      WAIT,
    );
    drafts.save.mockImplementation(save);
    type('Half a thought, finished');
    await waitFor(() => expect(screen.getByText('Draft on device')).toBeTruthy(), WAIT);
    expect(live('new')).toMatchObject({ content: 'Half a thought, finished' });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['error', new Error('STORAGE_UNAVAILABLE'), DRAFT_DISK_FULL_ALERT],
    ['error', 'STORAGE_UNAVAILABLE', DRAFT_DISK_FULL_ALERT],
    ['error', new Error('STORAGE_BUSY'), DRAFT_ALERT],
    ['conflict', new Error('DRAFT_CONFLICT'), DRAFT_ALERT],
    ['saved', new Error('STORAGE_UNAVAILABLE'), null],
    ['idle', null, null],
  ] as const)('alerts a draft %s after %s with its text', (status, failure, text) => {
    expect(draftAlertText(status, failure)).toBe(text);
  });

  // A draft of the note below, offered when its editor opens.
  const older = {
    title: 'Plan',
    content: 'Older draft',
    groupId: null,
    tagIds: [],
    starred: false,
  };

  it('keeps text typed while an older draft is offered, and offers both next time, newest first', async () => {
    const note = makeNote(idOf(1), { title: 'Plan', content: 'Saved text', revision: 4 });
    const store = draftStore({ [idOf(1)]: { baseRevision: 4, value: older } });
    setup({ note }, store);
    await screen.findByRole('region', { name: 'Unsaved draft found' });
    // Typed without answering, and the page gone before the program could be asked to end.
    type('Saved text, typed meanwhile');
    await waitFor(
      () =>
        expect(store.live(idOf(1))).toMatchObject({
          content: 'Saved text, typed meanwhile',
          earlier: [{ value: older, baseRevision: 4 }],
        }),
      WAIT,
    );
    cleanup();

    setup({ note }, store);
    const found = await screen.findByRole('region', { name: 'Unsaved draft found' });
    expect(found.textContent).toContain('Another unsaved draft is kept too');
    await click(within(found).getByRole('button', { name: 'Restore draft' }));
    expect(content().value).toBe('Saved text, typed meanwhile');
    // The older one is offered in its turn; restoring it would keep the newer one offered.
    const next = screen.getByRole('region', { name: 'Unsaved draft found' });
    expect(next.textContent).not.toContain('kept too');
    expect(saveButton().disabled).toBe(true);
    await click(within(next).getByRole('button', { name: 'Discard' }));
    expect(screen.queryByRole('region', { name: 'Unsaved draft found' })).toBeNull();
    await waitFor(() =>
      expect(store.live(idOf(1))).toEqual(
        expect.not.objectContaining({ earlier: expect.anything() }),
      ),
    );
    expect(store.live(idOf(1))).toMatchObject({ content: 'Saved text, typed meanwhile' });
    expect(content().value).toBe('Saved text, typed meanwhile');
  });

  it('restoring a draft over text typed meanwhile offers that text instead, and leaving keeps the offer', async () => {
    const note = makeNote(idOf(1), { title: 'Plan', content: 'Saved text', revision: 4 });
    const store = draftStore({ [idOf(1)]: { baseRevision: 4, value: older } });
    const { onClose } = setup({ note }, store);
    const found = await screen.findByRole('region', { name: 'Unsaved draft found' });
    type('Typed meanwhile');
    await click(within(found).getByRole('button', { name: 'Restore draft' }));
    expect(content().value).toBe('Older draft');
    await screen.findByRole('region', { name: 'Unsaved draft found' });
    await act(() => runExitWrites());
    expect(store.live(idOf(1))).toMatchObject({
      content: 'Older draft',
      earlier: [{ value: { content: 'Typed meanwhile' } }],
    });

    // Left without saving: the changes go, the text still offered stays.
    await click(screen.getByRole('button', { name: 'Cancel' }));
    const ask = await screen.findByRole('dialog', { name: 'Save your changes?' });
    await click(within(ask).getByRole('button', { name: 'Discard changes' }));
    expect(onClose).toHaveBeenCalled();
    await waitFor(() =>
      expect(store.live(idOf(1))).toEqual(
        expect.objectContaining({ content: 'Typed meanwhile', title: 'Plan' }),
      ),
    );
    expect(store.live(idOf(1))).not.toHaveProperty('earlier');
  });

  describe('with two drafts kept', () => {
    const note = makeNote(idOf(1), { title: 'Plan', content: 'Saved text', revision: 4 });
    const newer = { ...older, content: 'Newer draft' };
    const OLDER_AT = '2026-03-01T07:00:00.000Z';
    const store = () =>
      draftStore({
        [idOf(1)]: {
          baseRevision: 4,
          value: {
            ...newer,
            typedAt: '2026-03-02T08:05:00.000Z',
            earlier: [{ value: older, baseRevision: 4, updatedAt: OLDER_AT }],
          },
        },
      });
    const open = (drafts: ReturnType<typeof store>) =>
      setup({ note }, drafts, (node) => (
        <DateZoneContext.Provider value="Asia/Ho_Chi_Minh">{node}</DateZoneContext.Provider>
      ));
    const offer = () => screen.queryByRole('region', { name: 'Unsaved draft found' });
    const answer = (name: string) => click(within(offer()!).getByRole('button', { name }));

    it('says what each holds and when it was typed, and restoring the other offers back the one restored, until it is discarded', async () => {
      const drafts = store();
      open(drafts);
      await screen.findByRole('region', { name: 'Unsaved draft found' });
      expect(offer()!.textContent).toContain('Plan Newer draft');
      // In the account's zone, seven hours ahead.
      expect(offer()!.textContent).toContain('Last typed 02/03/2026 15:05.');
      expect(offer()!.textContent).toContain('Another unsaved draft is kept too');
      await answer('Restore draft');
      expect(content().value).toBe('Newer draft');
      expect(offer()!.textContent).toContain('Plan Older draft');
      expect(offer()!.textContent).toContain('Last typed 01/03/2026 14:00.');
      await answer('Restore draft');
      expect(content().value).toBe('Older draft');
      expect(offer()!.textContent).toContain('Plan Newer draft');
      expect(offer()!.textContent).toContain('Last typed 02/03/2026 15:05.');
      expect(saveButton().disabled).toBe(true);
      await answer('Discard');
      expect(offer()).toBeNull();
      expect(saveButton().disabled).toBe(false);
      await act(() => runExitWrites());
      expect(drafts.live(idOf(1))).toMatchObject({ content: 'Older draft', typedAt: OLDER_AT });
      expect(drafts.live(idOf(1))).not.toHaveProperty('earlier');
    });

    it('drops only the one shown on Discard, and the other keeps when it was typed', async () => {
      const drafts = store();
      open(drafts);
      await screen.findByRole('region', { name: 'Unsaved draft found' });
      await answer('Discard');
      expect(drafts.live(idOf(1))).toMatchObject({ content: 'Older draft', typedAt: OLDER_AT });
      expect(drafts.live(idOf(1))).not.toHaveProperty('earlier');
      expect(content().value).toBe('Saved text');
      expect(offer()!.textContent).toContain('Last typed 01/03/2026 14:00.');
      cleanup();

      open(drafts);
      await screen.findByRole('region', { name: 'Unsaved draft found' });
      expect(offer()!.textContent).toContain('Last typed 01/03/2026 14:00.');
      expect(offer()!.textContent).not.toContain('kept too');
    });
  });

  it('leaves a pending draft on disk when closed untouched', async () => {
    const note = makeNote(idOf(1), { revision: 1 });
    const value = { title: '', content: 'Kept', groupId: null, tagIds: [], starred: false };
    const store = draftStore({ [idOf(1)]: { value } });
    const { onClose } = setup({ note }, store);
    await screen.findByRole('region', { name: 'Unsaved draft found' });
    await click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalled();
    expect(store.live(idOf(1))).toEqual(value);
  });
});

describe('saving', () => {
  it('reuses the operation id when the same values are saved again after a failure', async () => {
    const { sent, failOnce, onClose } = setup({}, draftStore());
    await screen.findByRole('button', { name: 'Save' });
    type('Call the plumber');
    failOnce(new Error('NETWORK_DOWN'));
    await click(saveButton());
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('alert')).toBeTruthy();
    await click(saveButton());
    expect(onClose).toHaveBeenCalled();
    expect(sent).toHaveLength(2);
    expect(sent[1]!.operationId).toBe(sent[0]!.operationId);
    expect(sent[1]!.command).toEqual(sent[0]!.command);
  });

  it("saves on Ctrl+S alone: with Shift or Alt the keys are the editor's and the menu's", async () => {
    const { sent, onClose } = setup();
    await waitFor(() => expect(saveButton().disabled).toBe(true));
    type('Call the plumber');
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    for (const keys of [
      { key: 'S', ctrlKey: true, shiftKey: true },
      { key: 's', ctrlKey: true, altKey: true },
    ]) {
      await act(async () => {
        fireEvent.keyDown(content(), keys);
      });
    }
    expect(sent).toHaveLength(0);
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.keyDown(content(), { key: 's', ctrlKey: true });
    });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent).toHaveLength(1);
  });

  // Where the focus can be in the panel when the person presses Ctrl+S: the footer sits outside
  // the form, and a press on blank space or a control that goes away leaves nothing focused.
  it.each([
    ['Cancel in the footer', () => screen.getByRole('button', { name: 'Cancel' })],
    ['Save in the footer', () => saveButton()],
    ['nothing, after a press on blank space', () => null],
  ])('saves on Ctrl+S with the focus on %s', async (_where, focused) => {
    const { sent, onClose } = setup();
    type('Call the plumber');
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    const element = focused();
    if (element) element.focus();
    else (document.activeElement as HTMLElement | null)?.blur();
    await act(async () => {
      fireEvent.keyDown(element ?? document.body, { key: 's', ctrlKey: true });
    });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent).toHaveLength(1);
  });

  it('saves on Ctrl+S right after "Restore draft", whose button is gone with the focus', async () => {
    const note = makeNote(idOf(1), { title: 'Plan', content: 'Old text', revision: 4 });
    const store = draftStore({
      [idOf(1)]: {
        baseRevision: 4,
        revision: 3,
        value: { title: 'Plan', content: 'Newer text', groupId: null, tagIds: [], starred: true },
      },
    });
    const { sent, onClose } = setup({ note }, store);
    const found = await screen.findByRole('region', { name: 'Unsaved draft found' });
    const restore = within(found).getByRole('button', { name: 'Restore draft' });
    restore.focus();
    await click(restore);
    expect(restore.isConnected).toBe(false);
    await act(async () => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: 's', ctrlKey: true });
    });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent).toHaveLength(1);
    expect(sent[0]!.command).toMatchObject({ patch: { content: 'Newer text' } });
  });

  it('refuses blank content', async () => {
    setup();
    await screen.findByRole('button', { name: 'Save' });
    type('   ');
    expect(saveButton().disabled).toBe(true);
    fireEvent.keyDown(content(), { key: 's', ctrlKey: true });
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe('Add content before saving.'),
    );
  });

  // A new revision of an item nobody changed would meet another device's edit as a conflict.
  const savedNote = makeNote(idOf(1), { title: 'Plan', content: 'Body', revision: 4 });
  const sameAsSaved = { title: 'Plan', content: 'Body', groupId: null, tagIds: [], starred: false };
  it.each<
    [string, Partial<NoteEditorProps>, Record<string, Partial<FakeDraftRecord>>, () => unknown]
  >([
    ['a note left as it opened', { note: savedNote }, {}, () => {}],
    [
      'a document left as it opened',
      { note: makeDocument(idOf(2), { revision: 2 }), entity: 'document' },
      {},
      () => {},
    ],
    [
      'a text changed, then changed back',
      { note: savedNote },
      {},
      () => {
        type('Body, and more');
        type('Body');
      },
    ],
    [
      'a restored draft equal to the saved item',
      { note: savedNote },
      { [idOf(1)]: { baseRevision: 4, value: sameAsSaved } },
      async () => {
        await click(await screen.findByRole('button', { name: 'Restore draft' }));
      },
    ],
  ])('saves nothing for %s, and closes as Save does', async (_, props, seed, change) => {
    const store = draftStore(seed);
    const { sent, onClose, live } = setup(props, store);
    await waitFor(() => expect(store.drafts.load).toHaveBeenCalled());
    await change();
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    await click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent).toHaveLength(0);
    for (const key of Object.keys(seed)) expect(live(key)).toBeNull();
  });

  it('saves nothing when the note changed on another device while it stood untouched', async () => {
    const store = draftStore();
    const { sent, onClose, rerender } = setup({ note: savedNote }, store);
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    const theirs = {
      ...savedNote,
      content: 'Their text',
      originalContent: 'Their text',
      revision: 5,
    };
    rerender({ note: theirs });
    await click(saveButton());
    expect(onClose).toHaveBeenCalled();
    expect(sent).toHaveLength(0);
  });

  it.each<[string, ContentItem, () => void]>([
    [
      'only in the spaces around its title',
      savedNote,
      () => fireEvent.change(titleField(), { target: { value: '  Plan ' } }),
    ],
    [
      'to what another device already wrote',
      { ...savedNote, content: 'Their text', originalContent: 'Their text', revision: 5 },
      () => type('Their text'),
    ],
  ])('saves nothing for a note edited %s', async (_, stored, edit) => {
    const store = draftStore();
    const { sent, onClose, rerender } = setup({ note: savedNote }, store);
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    // The item as stored now, as the host passes it on.
    rerender({ note: stored });
    edit();
    await click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent).toHaveLength(0);
  });

  it('creates an editable copy of a document with an original file, leaving it untouched', async () => {
    const original = makeDocument(idOf(5), {
      title: 'Lease',
      content: 'Extracted text',
      fileId: idOf(80),
      revision: 3,
    });
    const { sent } = setup({ note: original, entity: 'document' });
    expect(await screen.findByRole('dialog', { name: 'Create editable copy' })).toBeTruthy();
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    await click(saveButton());
    expect(sent).toHaveLength(1);
    const command = sent[0]!.command as { type: string; id: string; document: object };
    expect(command.type).toBe('document.create');
    expect(command.id).not.toBe(idOf(5));
    expect(command.document).toMatchObject({
      title: 'Lease',
      content: 'Extracted text',
      sourceDocumentId: idOf(5),
      fileId: null,
    });
  });
});
