// @vitest-environment happy-dom
// A note's draft typed in the Markdown source comes back in the source: the draft records the
// mode, and restoring it opens the editor there with the text as typed.
import type { Editor } from '@tiptap/react';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { fakeController } from '../../screens/manager/manager-test-support';
import { runExitWrites } from '../../store/exit-writes';
import { draftStore, draftsRead } from '../../testing/draft-store';
import { ContentProvider } from '../content-context';
import { NoteEditor } from './note-editor';

vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

afterEach(cleanup);

function open(store: ReturnType<typeof draftStore>) {
  render(
    <ContentProvider value={{ drafts: store.drafts }}>
      <NoteEditor
        groups={[]}
        tags={[]}
        controller={fakeController().controller}
        onClose={() => {}}
      />
    </ContentProvider>,
  );
}

const sourceEditor = () =>
  waitFor(() => {
    const element = document.querySelector<HTMLElement & { editor?: Editor }>('.note-source-input');
    expect(element?.editor).toBeTruthy();
    return element!.editor!;
  });

const sourceToggle = () => screen.getByRole('button', { name: 'Markdown source' });

it('brings a draft typed in the Markdown source back in the source', async () => {
  const store = draftStore();
  open(store);
  await draftsRead(store);
  fireEvent.click(await waitFor(sourceToggle));
  const source = await sourceEditor();
  act(() => {
    source.commands.insertContentAt(1, '- [ ] milk *soon*');
  });
  await act(() => runExitWrites());
  expect(store.live('new')).toMatchObject({ content: '- [ ] milk *soon*', source: true });
  cleanup();

  open(store);
  fireEvent.click(await screen.findByRole('button', { name: 'Restore draft' }));
  expect(sourceToggle().getAttribute('aria-pressed')).toBe('true');
  expect((await sourceEditor()).getText()).toBe('- [ ] milk *soon*');
});
