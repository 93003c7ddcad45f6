// @vitest-environment happy-dom
// A note opened to edit while its Markdown editor still loads: the body's stand-in has the focus
// (never the header's star), and the keys typed meanwhile go into the body once it is ready.
import type { Editor } from '@tiptap/react';
import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { idOf, makeNote } from '../../model/test-fixtures';
import { fakeController } from '../../screens/manager/manager-test-support';
import { draftStore } from '../../testing/draft-store';
import { ContentProvider } from '../content-context';
import { NoteEditor } from './note-editor';

vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

// The editor's chunk arrives when the test lets it.
const chunk = vi.hoisted(() => {
  let arrive = () => {};
  const arrived = new Promise<void>((resolve) => {
    arrive = resolve;
  });
  return { arrived, arrive: () => arrive() };
});
vi.mock('../lazy-editor', async () => {
  const { lazy } = await import('react');
  return {
    LazyMarkdownEditor: lazy(async () => {
      await chunk.arrived;
      const { MarkdownEditor } = await import('../markdown-editor');
      return { default: MarkdownEditor };
    }),
  };
});

afterEach(cleanup);

it('keeps the keys typed while the body loads, and puts them into it', async () => {
  render(
    <ContentProvider value={{ drafts: draftStore().drafts }}>
      <button type="button">Notes</button>
      <input aria-label="Search" />
      <NoteEditor
        note={makeNote(idOf(1), { content: 'Old text', revision: 2 })}
        groups={[]}
        tags={[]}
        controller={fakeController().controller}
        onClose={() => {}}
      />
    </ContentProvider>,
  );
  const standIn = document.querySelector<HTMLElement>('.note-content-field')!;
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
  await act(async () => chunk.arrive());
  const editor = await waitFor(() => {
    const element = document.querySelector<HTMLElement & { editor?: Editor }>(
      '.note-visual-content',
    );
    expect(element?.editor).toBeTruthy();
    return element!.editor!;
  });
  await waitFor(() => expect(document.activeElement).toBe(editor.view.dom));
  expect(editor.getText()).toBe('New Old text');
});
