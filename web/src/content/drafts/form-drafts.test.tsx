// @vitest-environment happy-dom
// The recovery drafts of the task, routine and reminder editors, new and existing: typed values
// kept in a shape the desktop's draft store accepts (at once when the program is asked to end),
// with text that is no date or time yet and where typing stopped, offered when the same editor
// opens again with Save waiting for the answer and with what each holds and when it was typed,
// restored exactly, a Restore offering back what it replaced, and removed when saved, discarded or
// left; a draft of an item that changed since is only shown to copy from.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { runExitWrites } from '../../store/exit-writes';
import { FORM_EDITORS, type FormEditor, type Store } from '../../testing/draft-editors';
import { draftStore, draftsRead } from '../../testing/draft-store';

vi.mock('../lazy-editor', () => import('../editor-test-support'));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const EDITORS = FORM_EDITORS;

const field = (label: RegExp | string) =>
  screen.getByLabelText(label) as HTMLInputElement | HTMLTextAreaElement;
const saveButton = () => screen.getByRole('button', { name: /^Save/ }) as HTMLButtonElement;

// Kept exactly: spaces at the ends, a line break, a character outside the basic plane.
const TITLE = '  Call the bank 🏦 ';
const DESCRIPTION = 'Ask about\nthe fee  ';

async function typeAndEnd(editor: FormEditor, store: Store) {
  await draftsRead(store);
  expect(store.drafts.load).toHaveBeenCalledWith(editor.key);
  fireEvent.change(field(editor.titleLabel), { target: { value: TITLE } });
  fireEvent.change(field('Description'), { target: { value: DESCRIPTION } });
  await act(() => runExitWrites());
}

async function offered(editor: FormEditor, store: Store, baseRevision?: number | null) {
  const opened = editor.open(store, baseRevision);
  await screen.findByRole('region', { name: 'Unsaved draft found' });
  return opened;
}

async function withDraft(editor: FormEditor) {
  const store = draftStore();
  editor.open(store);
  await typeAndEnd(editor, store);
  cleanup();
  return store;
}

const OLDER_AT = new Date('2026-03-02T08:05:00Z');
const NEWER_AT = new Date('2026-03-02T09:40:00Z');

/** Two drafts: TITLE typed at OLDER_AT, and "Typed meanwhile" while it was offered, at NEWER_AT. */
async function withTwoDrafts(editor: FormEditor) {
  vi.setSystemTime(OLDER_AT);
  const store = await withDraft(editor);
  vi.setSystemTime(NEWER_AT);
  await offered(editor, store);
  fireEvent.change(field(editor.titleLabel), { target: { value: 'Typed meanwhile' } });
  await act(() => runExitWrites());
  cleanup();
  vi.useRealTimers();
  return store;
}

const offer = () => screen.queryByRole('region', { name: 'Unsaved draft found' });
const answer = (name: 'Restore draft' | 'Discard') =>
  fireEvent.click(within(offer()!).getByRole('button', { name }));

describe.each(EDITORS)('$name', (editor) => {
  it('keeps typed values as a draft the desktop accepts, written at once when the program ends', async () => {
    const store = draftStore();
    editor.open(store);
    await typeAndEnd(editor, store);
    expect(store.drafts.save).toHaveBeenCalledTimes(1);
    const kept = JSON.stringify(store.live(editor.key));
    expect(kept).toContain(JSON.stringify(TITLE));
    expect(kept).toContain(JSON.stringify(DESCRIPTION));
    expect(store.records.get(editor.key)?.baseRevision).toBe(editor.revision);
  });

  it('offers the draft when it opens again, restores every value exactly, and a save removes it', async () => {
    const store = await withDraft(editor);
    const { saved } = await offered(editor, store);
    expect(field(editor.titleLabel).value).not.toBe(TITLE);
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Restore draft' }));
    expect(screen.queryByRole('region', { name: 'Unsaved draft found' })).toBeNull();
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(field('Description').value).toBe(DESCRIPTION);
    editor.complete?.();
    await act(async () => {
      fireEvent.click(saveButton());
    });
    await waitFor(() => expect(saved()).toBe(1));
    await waitFor(() => expect(store.live(editor.key)).toBeNull());
  });

  it('removes the draft on Discard, and on leaving after a change, but keeps an untouched offer', async () => {
    const store = await withDraft(editor);
    const first = await offered(editor, store);
    const cancel = () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    cancel();
    await waitFor(() => expect(first.left()).toBe(1));
    expect(store.live(editor.key)).not.toBeNull();
    cleanup();

    await offered(editor, store);
    fireEvent.click(screen.getByRole('button', { name: 'Restore draft' }));
    cancel();
    const ask = screen.queryByRole('dialog', { name: 'Save your changes?' });
    if (ask) fireEvent.click(within(ask).getByRole('button', { name: 'Discard changes' }));
    await waitFor(() => expect(store.live(editor.key)).toBeNull());
    cleanup();

    const again = await withDraft(editor);
    await offered(editor, again);
    fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
    await waitFor(() => expect(again.live(editor.key)).toBeNull());
    expect(saveButton().disabled).toBe(editor.complete !== undefined);
  });

  it('keeps what is typed while the offer waits, offers each draft newest first with its words and when it was typed, and a Restore offers back the draft it replaced', async () => {
    const store = await withTwoDrafts(editor);
    await offered(editor, store);
    expect(offer()!.textContent).toContain('Typed meanwhile');
    expect(offer()!.textContent).toContain('Last typed 02/03/2026 9:40 AM.');
    expect(offer()!.textContent).toContain('Another unsaved draft is kept too');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe('Typed meanwhile');
    expect(offer()!.textContent).toContain('Call the bank 🏦');
    expect(offer()!.textContent).toContain('Description: Ask about the fee');
    expect(offer()!.textContent).toContain('Last typed 02/03/2026 8:05 AM.');
    expect(offer()!.textContent).not.toContain('kept too');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(field('Description').value).toBe(DESCRIPTION);
    // The draft restored first is not lost: it is offered, still typed when it was.
    expect(offer()!.textContent).toContain('Typed meanwhile');
    expect(offer()!.textContent).toContain('Last typed 02/03/2026 9:40 AM.');
    await act(() => runExitWrites());
    const kept = JSON.stringify(store.live(editor.key));
    expect(kept).toContain(JSON.stringify(TITLE));
    expect(kept).toContain('Typed meanwhile');
  });

  it('drops only the draft shown on Discard: the older one is offered next, still on disk', async () => {
    const store = await withTwoDrafts(editor);
    await offered(editor, store);
    answer('Discard');
    await waitFor(() =>
      expect(JSON.stringify(store.live(editor.key))).not.toContain('Typed meanwhile'),
    );
    expect(JSON.stringify(store.live(editor.key))).toContain(JSON.stringify(TITLE));
    expect(offer()!.textContent).toContain('Last typed 02/03/2026 8:05 AM.');
    expect(offer()!.textContent).not.toContain('kept too');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(offer()).toBeNull();
  });

  it('offers what a Restore replaced after the drafts not shown yet, so that Restore after Restore shows each in turn', async () => {
    const store = await withTwoDrafts(editor);
    await offered(editor, store);
    fireEvent.change(field(editor.titleLabel), { target: { value: 'Typed now' } });
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe('Typed meanwhile');
    expect(offer()!.textContent).toContain('Call the bank 🏦');
    expect(offer()!.textContent).toContain('Another unsaved draft is kept too');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe(TITLE);
    expect(offer()!.textContent).toContain('Typed now');
    answer('Restore draft');
    expect(field(editor.titleLabel).value).toBe('Typed now');
    expect(offer()!.textContent).toContain('Typed meanwhile');
    // Each one leaves only by a Discard of it.
    answer('Discard');
    expect(offer()!.textContent).toContain('Call the bank 🏦');
    answer('Discard');
    expect(offer()).toBeNull();
    expect(field(editor.titleLabel).value).toBe('Typed now');
  });

  it('keeps text that is no date or time yet as typed, and restores exactly that text', async () => {
    for (const [label, text] of editor.held) {
      const store = draftStore();
      editor.open(store);
      await draftsRead(store);
      fireEvent.change(field(label), { target: { value: text } });
      await act(() => runExitWrites());
      expect(JSON.stringify(store.live(editor.key)), label).toContain(JSON.stringify(text));
      cleanup();

      await offered(editor, store);
      answer('Restore draft');
      expect(field(label).value, label).toBe(text);
      // Still no value, as when it was typed.
      const { dateValue, timeValue } = field(label).dataset;
      expect(dateValue ?? timeValue, label).toBe('');
      cleanup();
    }
  });

  it('names the field typing stopped in on the offer, with what it holds, and puts the caret back there', async () => {
    const [label, text, caret] = editor.stopIn;
    const store = draftStore();
    editor.open(store);
    await draftsRead(store);
    const stoppedIn = field(label);
    stoppedIn.focus();
    fireEvent.change(stoppedIn, { target: { value: text } });
    stoppedIn.setSelectionRange(caret, caret);
    await act(() => runExitWrites());
    cleanup();

    await offered(editor, store);
    expect(offer()!.textContent).toContain(editor.stoppedInGist);
    answer('Restore draft');
    expect(document.activeElement).toBe(field(label));
    expect(field(label).selectionStart).toBe(caret);
    // A field folded away is unfolded, so that the caret can be seen.
    expect(field(label).closest('details')?.open ?? true).toBe(true);
  });

  it('puts the focus in the first text field after Restore and after Discard', async () => {
    for (const answer of ['Restore draft', 'Discard']) {
      const store = await withDraft(editor);
      await offered(editor, store);
      const button = screen.getByRole('button', { name: answer });
      button.focus();
      fireEvent.click(button);
      expect(document.activeElement, answer).toBe(field(editor.titleLabel));
      await waitFor(() =>
        expect(screen.queryByRole('region', { name: 'Unsaved draft found' })).toBeNull(),
      );
      cleanup();
    }
  });
});

describe.each(EDITORS.filter((editor) => editor.revision !== null))(
  '$name, changed since',
  (editor) => {
    it('shows a draft of a changed item only to copy from, beside Discard', async () => {
      const store = await withDraft(editor);
      await offered(editor, store, (editor.revision ?? 0) + 1);
      expect(screen.queryByRole('button', { name: 'Restore draft' })).toBeNull();
      expect((screen.getByLabelText('Draft content') as HTMLTextAreaElement).value).toBe(
        `${TITLE}\n\n${DESCRIPTION}`,
      );
      expect(screen.getByText(/changed after this draft/)).toBeTruthy();
    });
  },
);
