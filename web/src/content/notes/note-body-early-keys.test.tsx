// @vitest-environment happy-dom
// A note opened to edit while its Markdown editor still loads: the body's stand-in has the focus
// (never the header's star), the keys typed meanwhile go into the body once it is ready, at the
// end of its text, and a field the person went on to keeps the focus and its keys.
import type { Editor } from '@tiptap/react';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { lazy, type ComponentProps, type ComponentType } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { idOf, makeNote } from '../../model/test-fixtures';
import { fakeController } from '../../screens/manager/manager-test-support';
import { draftStore } from '../../testing/draft-store';
import { ContentProvider } from '../content-context';
import type { MarkdownEditor as RealEditor } from '../markdown-editor';
import { NoteEditor } from './note-editor';

vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

// The editor's chunk arrives when the test lets it, in each test anew.
const chunk = vi.hoisted(() => ({
  arrive: () => {},
  Editor: null as unknown as ComponentType<ComponentProps<typeof RealEditor>>,
}));
vi.mock('../lazy-editor', () => ({
  LazyMarkdownEditor: (props: ComponentProps<typeof RealEditor>) => <chunk.Editor {...props} />,
}));

function closeChunk() {
  const arrived = new Promise<void>((resolve) => {
    chunk.arrive = resolve;
  });
  chunk.Editor = lazy(async () => {
    await arrived;
    const { MarkdownEditor } = await import('../markdown-editor');
    return { default: MarkdownEditor };
  });
}

beforeEach(closeChunk);
afterEach(cleanup);

function openToEdit(content: string) {
  render(
    <ContentProvider value={{ drafts: draftStore().drafts }}>
      <button type="button">Notes</button>
      <input aria-label="Search" />
      <NoteEditor
        note={makeNote(idOf(1), { title: 'Plan', content, revision: 2 })}
        groups={[]}
        tags={[]}
        controller={fakeController().controller}
        onClose={() => {}}
      />
    </ContentProvider>,
  );
  return document.querySelector<HTMLElement>('.note-content-field')!;
}

async function bodyArrives(): Promise<Editor> {
  await act(async () => chunk.arrive());
  return waitFor(() => {
    const element = document.querySelector<HTMLElement & { editor?: Editor }>(
      '.note-visual-content',
    );
    expect(element?.editor).toBeTruthy();
    return element!.editor!;
  });
}

it('keeps the keys typed while the body loads, and puts them at the end of its text', async () => {
  const standIn = openToEdit('Old text');
  expect(standIn.hasAttribute('autofocus')).toBe(true);
  // Typed before the stand-in has the focus, the first key lands where the focus was left (the
  // button that opened the reader): it is the body's too, and presses nothing.
  const left = document.querySelector('button')!;
  expect(fireEvent.keyDown(left, { key: 'N' }), 'N on the button').toBe(false);
  // A key typed into another text field stays there.
  expect(fireEvent.keyDown(document.querySelector('input')!, { key: 'x' })).toBe(true);
  for (const key of ['e', 'w', ' ']) {
    const typed = fireEvent.keyDown(standIn, { key });
    expect(typed, key).toBe(false);
  }
  const editor = await bodyArrives();
  await waitFor(() => expect(document.activeElement).toBe(editor.view.dom));
  expect(editor.getText()).toBe('Old textNew ');
  expect(editor.state.selection.head).toBe(editor.state.doc.content.size - 1);
});

it('leaves the focus in the title when the person went there before the body loaded', async () => {
  openToEdit('Old text');
  const title = await screen.findByRole('textbox', { name: 'Title' });
  title.focus();
  const editor = await bodyArrives();
  // The body had its chance: the frames it waits for a panel to show have passed.
  await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
  expect(document.activeElement).toBe(title);
  expect(fireEvent.keyDown(title, { key: 'x' }), 'a key typed in the title').toBe(true);
  expect(editor.getText()).toBe('Old text');
});
