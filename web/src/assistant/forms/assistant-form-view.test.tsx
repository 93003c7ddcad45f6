// @vitest-environment happy-dom
// The dispatcher's choice of form and the inline frame that holds an editor in a conversation.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readyWorkspace, fakeController } from '../../screens/manager/manager-test-support';
import type { AssistantForm } from '../chat-types';
import { setAssistantFetcher } from '../request-client';
import { AssistantFormView, type AssistantFormViewProps } from './assistant-form-view';
import { fakeActions } from './form-test-support';
import { InlineEditorFrame, useInlineEditorFrame } from './inline-editor-frame';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));
vi.mock('./task-routine-form', () => ({
  TaskRoutineForm: (props: { form: AssistantForm; onCancel?: () => void }) => (
    <div data-testid="task-form">
      {String(props.form.entity)}
      <button type="button" onClick={props.onCancel}>
        Cancel task
      </button>
    </div>
  ),
}));
vi.mock('./proposal-editor', () => ({
  ProposalEditor: (props: { selection: { type: string; id: string }; draftKey: string }) => (
    <div data-testid="proposal">{`${props.selection.type}:${props.selection.id}:${props.draftKey}`}</div>
  ),
}));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
});

function show(form: AssistantForm, props: Partial<AssistantFormViewProps> = {}) {
  const onCancel = vi.fn();
  fakeActions(() => ({ body: { action: 'find', results: [], count: 0 } }));
  const view = render(
    <AssistantFormView
      form={form}
      workspace={readyWorkspace()}
      controller={fakeController().controller}
      onResult={vi.fn()}
      onCancel={onCancel}
      {...props}
    />,
  );
  return { onCancel, view };
}

const frame = () => document.querySelector('.inline-editor-frame');

describe('AssistantFormView', () => {
  it.each([
    [
      'an update with an id',
      { action: 'update', entity: 'note', id: 'n1' },
      'proposal',
      'note:n1:n1',
    ],
    ['a task create', { action: 'create', entity: 'task' }, 'task-form', 'task'],
    ['a both find', { action: 'find', entity: 'both' }, 'task-form', 'both'],
    ['a routine delete', { action: 'delete', entity: 'routine' }, 'task-form', 'routine'],
  ])('shows %s in the right form', (_name, form, testId, text) => {
    show(form);
    expect(screen.getByTestId(testId).textContent).toContain(text);
  });

  it('gives an update of "both" and an update without a ready workspace to the forms', () => {
    show({ action: 'update', entity: 'both', id: 't1' });
    expect(screen.getByTestId('task-form')).toBeTruthy();
    cleanup();
    show({ action: 'find', entity: 'reminder' }, { workspace: { kind: 'loading' } as never });
    expect(screen.getByLabelText('Search text')).toBeTruthy();
    cleanup();
    show({ action: 'find', entity: 'note' });
    expect(screen.getByLabelText('Search notes')).toBeTruthy();
    cleanup();
    show({ action: 'create', entity: 'document' }, { inline: true });
    expect(screen.getByRole('alert').textContent).toBe(
      'Find and edit documents using the results below. Create documents in Docs.',
    );
    expect(frame()).toBeNull();
  });

  it.each([
    [{ action: 'create', entity: 'task' }, true, true],
    [{ action: 'create', entity: 'task' }, false, false],
    [{ action: 'find', entity: 'task' }, true, false],
    [{ action: 'create', entity: 'reminder' }, true, true],
    [{ action: 'update', entity: 'reminder', id: 'r1', data: { active: true } }, true, false],
  ])('frames %j inline=%s: %s', (form, inline, framed) => {
    show(form as AssistantForm, { inline, workspace: null });
    expect(frame() !== null).toBe(framed);
  });

  it("a framed task form's cancel collapses the frame instead of cancelling", async () => {
    const { onCancel } = show({ action: 'create', entity: 'both' }, { inline: true });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel task' })));
    expect(screen.getByRole('button', { name: 'Continue editing task' })).toBeTruthy();
    expect(onCancel).not.toHaveBeenCalled();
    cleanup();
    const unframed = show({ action: 'find', entity: 'task' }, { inline: true });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel task' }));
    expect(unframed.onCancel).toHaveBeenCalledTimes(1);
  });
});

function Editor() {
  const control = useInlineEditorFrame();
  return (
    <form>
      <input name="title" aria-label="Title" />
      <button type="button" onClick={control?.collapse}>
        Close editor
      </button>
    </form>
  );
}

describe('InlineEditorFrame', () => {
  const frameWith = (props: Partial<Parameters<typeof InlineEditorFrame>[0]> = {}) => (
    <InlineEditorFrame entity="note" {...props}>
      <Editor />
    </InlineEditorFrame>
  );

  it.each([
    ['task', 'Continue editing task'],
    ['routine', 'Continue editing routine'],
    ['note', 'Continue editing note'],
    ['reminder', 'Continue editing reminder'],
    ['document', 'Continue editing document'],
    ['both', 'Continue editing task'],
  ])('a collapsed %s frame offers "%s" and keeps the editor', (entity, text) => {
    render(frameWith({ entity, initiallyCollapsed: true }));
    expect(screen.getByRole('button', { name: text })).toBeTruthy();
    expect(document.querySelector('input[name="title"]')).toBeTruthy();
  });

  it('collapses on a new collapse version, keeping what was typed, and reopens on a new reopen', () => {
    const view = render(frameWith({ collapseVersion: 1 }));
    const title = screen.getByLabelText('Title') as HTMLInputElement;
    fireEvent.change(title, { target: { value: 'Draft' } });
    title.focus();
    view.rerender(frameWith({ collapseVersion: 2 }));
    const resume = screen.getByRole('button', { name: 'Continue editing note' });
    expect(document.activeElement).toBe(resume);
    view.rerender(frameWith({ collapseVersion: 2, reopen: 0 }));
    expect(screen.queryByRole('textbox', { name: 'Title' })).toBeNull();
    view.rerender(frameWith({ collapseVersion: 2, reopen: 3 }));
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Draft');
    expect(document.activeElement).toBe(screen.getByLabelText('Title'));
    view.rerender(frameWith({ collapseVersion: 2, reopen: 3, collapse: true }));
    expect(screen.getByRole('button', { name: 'Continue editing note' })).toBeTruthy();
  });

  it("the content's own close collapses and focuses the resume button, or dismisses", () => {
    const view = render(frameWith());
    fireEvent.click(screen.getByRole('button', { name: 'Close editor' }));
    expect(document.activeElement).toBe(
      screen.getByRole('button', { name: 'Continue editing note' }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Continue editing note' }));
    expect(document.activeElement).toBe(screen.getByLabelText('Title'));

    const onDismiss = vi.fn();
    view.rerender(frameWith({ onDismiss }));
    fireEvent.click(screen.getByRole('button', { name: 'Close editor' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('button', { name: 'Continue editing note' })).toBeNull();
  });
});
