// @vitest-environment happy-dom
// Every editor with a recovery draft, answering the drafts it offers: the offer shows the words of
// the draft it offers, so that Discard drops a draft the person has read; a draft leaves only by a
// Discard of it (or a save), never because a Restore put another in its place; and each draft
// keeps when it was typed, however often an answer writes it again.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { runExitWrites } from '../../store/exit-writes';
import { DRAFT_EDITORS, type DraftEditor, type Store } from '../../testing/draft-editors';
import { draftStore, draftsRead } from '../../testing/draft-store';

vi.mock('../lazy-editor', () => import('../editor-test-support'));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const field = async (label: RegExp | string) =>
  (await screen.findByLabelText(label)) as HTMLInputElement | HTMLTextAreaElement;
const offer = () => screen.queryByRole('region', { name: 'Unsaved draft found' });
const offered = () => screen.findByRole('region', { name: 'Unsaved draft found' });
const answer = (name: 'Restore draft' | 'Discard') =>
  act(async () => {
    fireEvent.click(within(offer()!).getByRole('button', { name }));
  });
const kept = (editor: DraftEditor, store: Store) => JSON.stringify(store.live(editor.key));

async function type(editor: DraftEditor, title: string, body: string) {
  fireEvent.change(await field(editor.titleLabel), { target: { value: title } });
  fireEvent.change(await field(editor.bodyLabel), { target: { value: body } });
}

/** The editor opened at `at`, typed into without answering any offer, and the program ended. */
async function typedAt(editor: DraftEditor, store: Store, at: string, title: string, body: string) {
  vi.setSystemTime(new Date(at));
  editor.open(store);
  await draftsRead(store);
  await type(editor, title, body);
  await act(() => runExitWrites());
  cleanup();
}

// Long texts that begin alike: the words that tell them apart come after the first 120 letters.
const SHARED =
  'Packing list for the trip to the coast: passports, tickets, sun cream, two towels, a charger for each phone and the camera, and';
const FIRST = `${SHARED} snacks for the train`;
const SECOND = `${SHARED} a book for the beach`;
const THIRD = `${SHARED} the spare car keys`;

describe.each(DRAFT_EDITORS)('$name', (editor) => {
  it('shows the words of each of three drafts typed within one minute, and Discard drops the one shown', async () => {
    const store = draftStore();
    await typedAt(editor, store, '2026-03-02T10:00:05Z', 'Trip', FIRST);
    await typedAt(editor, store, '2026-03-02T10:00:25Z', 'Trip', SECOND);
    await typedAt(editor, store, '2026-03-02T10:00:45Z', 'Trip', THIRD);
    vi.setSystemTime(new Date('2026-03-02T10:01:00Z'));
    editor.open(store);
    await offered();
    const said = () => offer()!.textContent ?? '';
    expect(said()).toContain('Last typed 02/03/2026 10:00 AM.');
    expect(said()).toContain(`Trip ${editor.bodyNamed}Packing list for the`);
    expect(said()).toContain('the spare car keys');
    expect(said()).not.toContain('a book for the beach');

    await answer('Discard');
    await waitFor(() => expect(kept(editor, store)).not.toContain('the spare car keys'));
    expect(said()).toContain('a book for the beach');
    expect(said()).not.toContain('snacks for the train');
    expect(kept(editor, store)).toContain('a book for the beach');
    expect(kept(editor, store)).toContain('snacks for the train');

    await answer('Discard');
    await waitFor(() => expect(kept(editor, store)).not.toContain('a book for the beach'));
    // The last one, with no other to tell it from, shows how it begins.
    expect(said()).toContain(`Trip ${editor.bodyNamed}Packing list for the`);
    expect(said()).toContain('…');
    await answer('Restore draft');
    expect((await field(editor.bodyLabel)).value).toBe(FIRST);
    expect(offer()).toBeNull();
  });

  it('keeps the draft a Restore replaced: Restore, type, Restore and Restore again leave the other offered', async () => {
    const store = draftStore();
    await typedAt(editor, store, '2026-03-02T09:00:00Z', 'Trip', 'Alpha text');
    await typedAt(editor, store, '2026-03-02T09:30:00Z', 'Trip', 'Bravo text');
    editor.open(store);
    await offered();
    expect(offer()!.textContent).toContain('Bravo text');
    await answer('Restore draft');
    fireEvent.change(await field(editor.bodyLabel), { target: { value: 'Bravo text, edited' } });
    await answer('Restore draft');
    expect((await field(editor.bodyLabel)).value).toBe('Alpha text');
    expect(offer()!.textContent).toContain('Bravo text, edited');
    await answer('Restore draft');
    expect((await field(editor.bodyLabel)).value).toBe('Bravo text, edited');
    expect(offer()!.textContent).toContain('Alpha text');
    expect(offer()!.textContent).toContain('Last typed 02/03/2026 9:00 AM.');
    await act(() => runExitWrites());
    expect(kept(editor, store)).toContain('Alpha text');
    expect(kept(editor, store)).toContain('Bravo text, edited');
    cleanup();

    // Still there after a new start; a Discard of it is what drops it.
    editor.open(store);
    await offered();
    expect(offer()!.textContent).toContain('Bravo text, edited');
    await answer('Discard');
    expect(offer()!.textContent).toContain('Alpha text');
    await answer('Discard');
    expect(offer()).toBeNull();
    await waitFor(() => expect(store.live(editor.key)).toBeNull());
  });

  it('offers nothing back for a Restore over text that is what is saved', async () => {
    const store = draftStore();
    await typedAt(editor, store, '2026-03-02T09:00:00Z', 'Trip', 'Alpha text');
    await typedAt(editor, store, '2026-03-02T09:30:00Z', 'Trip', 'Bravo text');
    editor.open(store);
    await offered();
    await answer('Restore draft');
    await type(editor, editor.opening.title, editor.opening.body);
    await answer('Restore draft');
    expect((await field(editor.bodyLabel)).value).toBe('Alpha text');
    expect(offer()).toBeNull();
  });

  it('keeps when each draft was typed when Discard or Restore of another writes it again', async () => {
    for (const later of ['Discard', 'Restore draft'] as const) {
      const store = draftStore();
      await typedAt(editor, store, '2026-03-02T09:00:00Z', 'Trip', 'Alpha text');
      vi.setSystemTime(new Date('2026-03-02T10:00:00Z'));
      editor.open(store);
      await offered();
      await type(editor, 'Trip', 'Typed at ten');
      await act(() => runExitWrites());
      expect(store.live(editor.key), later).toMatchObject({ typedAt: '2026-03-02T10:00:00.000Z' });

      // Ten minutes later, the offer answered: what is written again keeps its time.
      vi.setSystemTime(new Date('2026-03-02T10:10:00Z'));
      await answer(later);
      await act(() => runExitWrites());
      if (later === 'Discard') {
        expect(store.live(editor.key), later).toMatchObject({
          typedAt: '2026-03-02T10:00:00.000Z',
        });
      } else {
        expect(store.live(editor.key), later).toMatchObject({
          typedAt: '2026-03-02T09:00:00.000Z',
          earlier: [{ updatedAt: '2026-03-02T10:00:00.000Z' }],
        });
      }
      cleanup();

      editor.open(store);
      await offered();
      if (later === 'Restore draft') {
        expect(offer()!.textContent, later).toContain('Last typed 02/03/2026 9:00 AM.');
        await answer('Discard');
      }
      expect(offer()!.textContent, later).toContain('Typed at ten');
      expect(offer()!.textContent, later).toContain('Last typed 02/03/2026 10:00 AM.');
      cleanup();
    }
  });
});
