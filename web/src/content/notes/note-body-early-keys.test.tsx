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
  for (const key of ['N', 'e', 'w', ' ']) {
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
