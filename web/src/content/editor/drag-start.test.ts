// @vitest-environment happy-dom
// A press on the selection stays a drag through the pointer's first far move, and the next move is
// the editor's again. What this relies on is the editor's own record of the press, which it does
// not publish: a new version that changes it must fail here rather than lose drags unnoticed.
import { Editor } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import StarterKit from '@tiptap/starter-kit';
import { afterEach, expect, it } from 'vitest';
import { DragStart } from './drag-start';

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  document.body.replaceChildren();
});

const recordOf = (view: EditorView) =>
  (view as unknown as { input: { mouseDown: Record<string, unknown> | null } }).input.mouseDown;

it("keeps the pointer's first far move from the editor while a press may drag", () => {
  const element = document.body.appendChild(document.createElement('div'));
  editor = new Editor({
    element,
    extensions: [StarterKit, DragStart],
    content: '<p>one</p><hr><p>two</p>',
  });
  const { view } = editor;
  // The rule after "one" is selected, and pressed.
  view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, 5)));
  view.posAtCoords = () => ({ pos: 5, inside: 5, affinity: 0 });
  const at = (x: number) => ({ bubbles: true, button: 0, buttons: 1, clientX: x, clientY: 10 });
  const press = new MouseEvent('mousedown', { ...at(10), detail: 1 });
  // The editor measures moves from the press's x and y, which the test page's events lack.
  Object.defineProperties(press, { x: { value: 10 }, y: { value: 10 } });
  view.dom.dispatchEvent(press);
  expect(recordOf(view)).toMatchObject({
    event: expect.any(MouseEvent),
    didMove: false,
    mightDrag: expect.objectContaining({ pos: 5 }),
  });

  // Far past the editor's slop at once: still a press that may drag.
  view.dom.dispatchEvent(new MouseEvent('mousemove', at(60)));
  expect(recordOf(view)).toMatchObject({ didMove: false, mightDrag: expect.anything() });
  expect(recordOf(view)?.mightDrag).toBeTruthy();

  // No drag began on it: the next move goes to the editor, which gives the drag up.
  view.dom.dispatchEvent(new MouseEvent('mousemove', at(70)));
  expect(recordOf(view)).toMatchObject({ didMove: true, mightDrag: false });
});
