// @vitest-environment happy-dom
// Found items opened from a conversation: one in place at a time, the page dialog behind the
// unsaved-editor check, the details of live and temporary items, and a list's Edit.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useRef, useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EntityDetails } from '../../content/entity-details';
import { useEditorLeaveGuard } from '../../kit/editor-leave-guard';
import { EntityManagerContext } from '../../kit/entity-manager-context';
import {
  EntityPanel,
  PanelHost,
  PanelHostProvider,
  usePanelCloseGuard,
} from '../../kit/panel-host';
import { idOf, makeList, makeRoutine, makeTag, makeTask } from '../../model/test-fixtures';
import { fakeController, readyWorkspace } from '../../screens/manager/manager-test-support';
import { chatItemViews } from '../../screens/chat/chat-item-views';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { ResultItem } from '../cards/result-items';
import type { AssistantAction, ChatMessage } from '../chat-types';
import { setAssistantFetcher } from '../request-client';
import { detailsItemOf, ItemDetailsDialog } from './item-details-dialog';
import { InlineReaderProvider } from './inline-reader-provider';
import type { ItemViews } from './item-views';
import { ReaderMessageView } from './reader-message-view';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
});

const A = idOf(1);
const B = idOf(2);
const LIST = idOf(10);

// Readers that say what they show, so the tests read the selection logic alone.
const fakeViews: ItemViews = {
  view: ({ type, id, workspace, onClose, onEdit }) => {
    const task = workspace.tasks.find((candidate) => candidate.id === id);
    return (
      <section aria-label={`reader ${task?.title ?? id}`} data-type={type}>
        <button type="button" onClick={onClose}>
          close reader
        </button>
        {onEdit ? (
          <button type="button" onClick={onEdit}>
            edit from reader
          </button>
        ) : null}
      </section>
    );
  },
  edit: ({ id, workspace, onSaved }) => {
    const task = workspace.tasks.find((candidate) => candidate.id === id);
    return (
      <section aria-label={`editor ${task?.title ?? id}`}>
        <input aria-label="title" defaultValue={task?.title} />
        <button type="button" onClick={onSaved}>
          save editor
        </button>
      </section>
    );
  },
  taskDetails: () => null,
  routineDetails: () => null,
};

const findTasks = (ids: string[], workspace: ReadyWorkspace): AssistantAction => ({
  action: 'find',
  type: 'task',
  success: true,
  results: ids.map((id) => {
    const task = workspace.tasks.find((candidate) => candidate.id === id)!;
    return { id, title: task.title, status: 'open', priority: 'none', due: null };
  }),
});

const reply = (id: string, actions: AssistantAction[]): ChatMessage =>
  ({ id, role: 'assistant', content: 'Found', data: { actions } }) as ChatMessage;

function Conversation({
  workspace,
  initial,
  views = fakeViews,
  manage,
  extra,
  onInspectItem,
}: {
  workspace: ReadyWorkspace;
  initial: ChatMessage[];
  views?: ItemViews;
  manage?: (kind: string) => void;
  extra?: Partial<WorkspaceController>;
  onInspectItem?: (item: ResultItem, message: ChatMessage) => void;
}) {
  const [messages, setMessages] = useState(initial);
  const [controller] = useState(() => ({ ...fakeController().controller, ...extra }));
  const body: ReactNode = (
    <InlineReaderProvider workspace={workspace} controller={controller} views={views}>
      {messages.map((message) => (
        <ReaderMessageView
          key={message.id}
          message={message}
          setMessages={setMessages}
          workspace={workspace}
          controller={controller}
          onInspectItem={onInspectItem}
        />
      ))}
    </InlineReaderProvider>
  );
  return manage ? (
    <EntityManagerContext.Provider value={{ workspace, manage, dialog: null }}>
      {body}
    </EntityManagerContext.Provider>
  ) : (
    body
  );
}

/** The editor opened in place for a task, shown or only kept. */
const editorSlot = () => document.querySelector<HTMLElement>('.inline-item-slot.is-edit');
const editorShown = () => !!editorSlot() && !editorSlot()!.hidden;

const visible = (label: string) => {
  const region = screen.queryByRole('region', { name: label, hidden: true });
  return !!region && !region.closest('[hidden]');
};

describe('items opened in place', () => {
  const workspace = readyWorkspace({
    tasks: [makeTask(A, { title: 'Buy milk' }), makeTask(B, { title: 'Call Ann' })],
  });

  it('shows one item at a time across the messages of a conversation', async () => {
    render(
      <Conversation
        workspace={workspace}
        initial={[
          reply('m1', [findTasks([A], workspace)]),
          reply('m2', [findTasks([B], workspace)]),
        ]}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'View: Buy milk' }));
    await waitFor(() => expect(visible('reader Buy milk')).toBe(true));

    fireEvent.click(screen.getByRole('button', { name: 'View: Call Ann' }));
    await waitFor(() => expect(visible('reader Call Ann')).toBe(true));
    expect(visible('reader Buy milk')).toBe(false);

    // An editor opened from the first message hides the second message's reader.
    fireEvent.click(screen.getByRole('button', { name: 'Edit: Buy milk' }));
    await waitFor(() => expect(editorShown()).toBe(true));
    expect(visible('reader Call Ann')).toBe(false);
    // The editor takes the focus in its title.
    expect((document.activeElement as HTMLInputElement).value).toBe('Buy milk');
    expect(editorSlot()!.contains(document.activeElement)).toBe(true);

    // Opening the first reader again brings it back and hides the editor, which keeps its place.
    fireEvent.click(screen.getByRole('button', { name: 'View: Buy milk' }));
    await waitFor(() => expect(visible('reader Buy milk')).toBe(true));
    expect(editorShown()).toBe(false);
    expect(editorSlot()).not.toBeNull();
  });

  it('saves from the reader in place, then drops the editor and refreshes the results', async () => {
    const sent: Record<string, unknown>[] = [];
    setAssistantFetcher(async (_path, init) => {
      const body = JSON.parse(String(init?.body)) as Record<string, unknown>;
      sent.push(body);
      const json =
        body.action === 'find'
          ? { success: true, results: [{ id: A, title: 'Buy oat milk', status: 'open' }] }
          : { success: true, saved: true, data: { id: A, title: 'Buy oat milk' } };
      return new Response(JSON.stringify(json), { status: 200 });
    });
    const sync = vi.fn(async () => {});
    render(
      <Conversation
        workspace={workspace}
        initial={[reply('m1', [findTasks([A], workspace)])]}
        extra={{ sync }}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'View: Buy milk' }));
    fireEvent.click(await screen.findByRole('button', { name: 'edit from reader' }));
    await waitFor(() => expect(editorShown()).toBe(true));
    fireEvent.change(document.activeElement!, { target: { value: 'Buy oat milk' } });
    fireEvent.click(within(editorSlot()!).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(editorSlot()).toBeNull());
    await waitFor(() => expect(sent.map((body) => body.action)).toEqual(['update', 'find']));
    expect(sent[0]).toMatchObject({ type: 'task', id: A, data: { title: 'Buy oat milk' } });
    expect(sync).toHaveBeenCalled();
    expect(await screen.findByRole('button', { name: 'View: Buy oat milk' })).toBeTruthy();
  });

  it('hands a task only the results hold to the details, with its message', async () => {
    const onInspectItem = vi.fn();
    const message = reply('m1', [
      {
        action: 'find',
        type: 'task',
        success: true,
        results: [
          { id: idOf(99), title: 'Elsewhere', status: 'open', priority: 'none', due: null },
        ],
      },
    ]);
    render(
      <Conversation workspace={workspace} initial={[message]} onInspectItem={onInspectItem} />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'View: Elsewhere' }));
    expect(onInspectItem).toHaveBeenCalledWith(
      expect.objectContaining({ id: idOf(99), title: 'Elsewhere' }),
      expect.objectContaining({ id: 'm1' }),
    );
    expect(document.querySelector('.inline-item-slot')).toBeNull();
  });

  it('returns the focus to the card the user opened, not the first one', async () => {
    render(
      <Conversation
        workspace={workspace}
        initial={[reply('m1', [findTasks([A, B], workspace)])]}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'View: Call Ann' }));
    fireEvent.click(await screen.findByRole('button', { name: 'close reader' }));
    await waitFor(() =>
      expect(document.activeElement?.getAttribute('aria-label')).toBe('View: Call Ann'),
    );
  });

  it('refuses to edit an item the workspace no longer holds', async () => {
    const gone = readyWorkspace({ tasks: [makeTask(B, { title: 'Call Ann' })] });
    const message = reply('m1', [
      {
        action: 'find',
        type: 'task',
        success: true,
        results: [{ id: A, title: 'Buy milk', status: 'open', priority: 'none', due: null }],
      },
    ]);
    render(<Conversation workspace={gone} initial={[message]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Edit: Buy milk' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'This item is no longer available. Refresh the results.',
    );
  });
});

describe('a list from the results', () => {
  const workspace = readyWorkspace({ lists: [makeList(LIST, { name: 'Groceries' })] });
  const lists: AssistantAction = {
    action: 'find',
    type: 'list',
    success: true,
    results: [{ id: LIST, title: 'Groceries', name: 'Groceries' }],
  };

  it('is edited in the list manager, never through a task form', async () => {
    const manage = vi.fn();
    render(<Conversation workspace={workspace} initial={[reply('m1', [lists])]} manage={manage} />);
    fireEvent.click(screen.getByRole('button', { name: 'Edit: Groceries' }));
    expect(manage).toHaveBeenCalledWith('list');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.task-editor-form, form')).toBeNull();
  });

  it('shows its open tasks and archived state, with Edit List only when editing is offered', async () => {
    const archived = readyWorkspace({
      lists: [makeList(LIST, { name: 'Groceries', archivedAt: '2026-01-02T00:00:00.000Z' })],
      tasks: [
        makeTask(A, { listId: LIST }),
        makeTask(B, { listId: LIST, deletedAt: '2026-01-02T00:00:00.000Z' }),
        makeTask(idOf(3), {
          listId: LIST,
          status: 'completed',
          completedAt: '2026-01-02T00:00:00.000Z',
        }),
      ],
    });
    const item: ResultItem = { type: 'list', id: LIST, title: 'Old name', snapshot: {} };
    const onEditList = vi.fn();
    const onClose = vi.fn();
    const { rerender } = render(
      <InlineReaderProvider workspace={archived} controller={null}>
        <ItemDetailsDialog
          item={item}
          workspace={archived}
          onClose={onClose}
          onEditList={onEditList}
        />
      </InlineReaderProvider>,
    );
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('Groceries')).toBeTruthy();
    expect(within(dialog).getByText('1 open task')).toBeTruthy();
    expect(within(dialog).getByText('Archived')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Edit List' }));
    expect(onEditList).toHaveBeenCalledWith(LIST);
    expect(onClose).toHaveBeenCalled();
    rerender(
      <InlineReaderProvider workspace={archived} controller={null}>
        <ItemDetailsDialog item={item} workspace={archived} onClose={onClose} />
      </InlineReaderProvider>,
    );
    expect(screen.queryByRole('button', { name: 'Edit List' })).toBeNull();
  });
});

function DirtyEditor() {
  const inner = useRef<HTMLParagraphElement>(null);
  const guard = useEditorLeaveGuard({
    dirty: true,
    save: async () => true,
    discard: async () => true,
  });
  usePanelCloseGuard(inner, guard.requestClose);
  const [open, setOpen] = useState(true);
  // Drawn again once shown, as a real editor is, so that its guard finds the panel.
  const [, setShown] = useState(false);
  return (
    <>
      <EntityPanel
        isOpen={open}
        aria-label="Dirty editor"
        onOpenChange={setShown}
        onClose={() => setOpen(false)}
      >
        <p ref={inner}>unsaved</p>
      </EntityPanel>
      {guard.dialog}
    </>
  );
}

describe('the page-level dialog', () => {
  const workspace = readyWorkspace({ tasks: [makeTask(A, { title: 'Buy milk' })] });
  // The module's details, which offer "Open details" when drawn in place.
  const readerWithDetails: ItemViews = {
    ...fakeViews,
    view: ({ id, onClose, onEdit }) => (
      <EntityDetails title="Task" name={`details ${id}`} onClose={onClose} onEdit={onEdit} />
    ),
  };

  async function drawWithEditor() {
    render(
      <PanelHostProvider presentation="dock">
        <DirtyEditor />
        <PanelHost />
        <Conversation
          workspace={workspace}
          views={readerWithDetails}
          initial={[reply('m1', [findTasks([A], workspace)])]}
        />
      </PanelHostProvider>,
    );
    await waitFor(() =>
      expect(
        document.querySelector<HTMLDialogElement>('dialog[aria-label="Dirty editor"]')?.open,
      ).toBe(true),
    );
  }

  const prompt = () =>
    document.querySelector<HTMLDialogElement>('dialog.unsaved-changes-dialog[open]');

  it('asks an editor with unsaved changes first; keeping them opens nothing', async () => {
    await drawWithEditor();
    fireEvent.click(screen.getByRole('button', { name: 'View: Buy milk' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Open details' }));
    await waitFor(() => expect(prompt()).not.toBeNull());
    act(() => void prompt()!.dispatchEvent(new Event('cancel', { cancelable: true })));
    await waitFor(() => expect(prompt()).toBeNull());
    expect(document.querySelector('.item-reader-dialog')).toBeNull();
  });

  it('opens once the editor lets go, and its Edit returns to the conversation', async () => {
    await drawWithEditor();
    fireEvent.click(screen.getByRole('button', { name: 'View: Buy milk' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Open details' }));
    await waitFor(() => expect(prompt()).not.toBeNull());
    fireEvent.click(within(prompt()!).getByRole('button', { name: 'Discard changes' }));
    await waitFor(() => expect(document.querySelector('.item-reader-dialog')).not.toBeNull());
    const dialog = document.querySelector<HTMLElement>('.item-reader-dialog')!;
    fireEvent.click(await within(dialog).findByRole('button', { name: 'Edit' }));
    expect(within(dialog).queryByRole('button', { name: 'Open details' })).toBeNull();
    await waitFor(() => expect(document.querySelector('.item-reader-dialog')).toBeNull());
    await waitFor(() => expect(editorShown()).toBe(true));
  });
});

describe('details of a task or routine from the results', () => {
  const ROUTINE = idOf(20);
  const workspace = readyWorkspace({
    tasks: [makeTask(A, { title: 'Buy milk', priority: 'high', tagIds: [idOf(30)] })],
    tags: [makeTag(idOf(30), 'home')],
    routines: [makeRoutine(ROUTINE, { title: 'Stretch' })],
  });

  async function draw(item: ResultItem, handlers: Record<string, () => void> = {}) {
    const onClose = vi.fn();
    render(
      <InlineReaderProvider workspace={workspace} controller={null} views={chatItemViews}>
        <ItemDetailsDialog item={item} workspace={workspace} onClose={onClose} {...handlers} />
      </InlineReaderProvider>,
    );
    return { onClose, dialog: await screen.findByRole('dialog') };
  }

  it('shows an item of another type as a task, built from what the results say', async () => {
    const { dialog } = await draw(
      detailsItemOf({ type: 'event', id: idOf(98), title: 'Dentist', snapshot: {} }),
    );
    expect(dialog.textContent).toContain('Task details');
    expect(within(dialog).getByText('Dentist')).toBeTruthy();
    expect(detailsItemOf({ type: 'list', id: LIST, title: 'L', snapshot: {} }).type).toBe('list');
    expect(detailsItemOf({ type: 'routine', id: ROUTINE, title: 'R', snapshot: {} }).type).toBe(
      'routine',
    );
  });

  it('shows the live task and hands it to Edit', async () => {
    const onEditTask = vi.fn();
    const { dialog, onClose } = await draw(
      { type: 'task', id: A, title: 'Stale title', snapshot: {} },
      { onEditTask },
    );
    expect(within(dialog).getByText('Buy milk')).toBeTruthy();
    expect(within(dialog).getByText('home')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Edit task' }));
    expect(onClose).toHaveBeenCalled();
    expect(onEditTask.mock.calls[0][0]).toBe(workspace.tasks[0]);
  });

  it('builds a temporary task from an item the workspace lacks', async () => {
    const onEditTask = vi.fn();
    const { dialog } = await draw(
      {
        type: 'task',
        id: '',
        title: 'Only in results',
        description: 'From the assistant',
        priority: 'urgent',
        tags: ['errands'],
        due_date: '2026-05-01',
        due_time: '09:30',
        snapshot: {},
      },
      { onEditTask },
    );
    expect(within(dialog).getByText('Only in results')).toBeTruthy();
    expect(within(dialog).getByText('errands')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Edit task' }));
    expect(onEditTask.mock.calls[0][0]).toMatchObject({
      id: 'ai-temp-task',
      priority: 'none',
      status: 'open',
      tagIds: ['ai_tag_0'],
      due: { kind: 'datetime', at: '2026-05-01T09:30:00.000Z' },
      revision: 1,
    });
  });

  it('shows a live routine, and a temporary one with the defaults', async () => {
    const onEditRoutine = vi.fn();
    const live = await draw(
      { type: 'routine', id: ROUTINE, title: 'x', snapshot: {} },
      { onEditRoutine },
    );
    expect(within(live.dialog).getByText('Stretch')).toBeTruthy();
    cleanup();
    const temp = await draw(
      { type: 'routine', id: 'r-9', title: 'Water plants', snapshot: {} },
      { onEditRoutine },
    );
    expect(within(temp.dialog).getByText('Water plants')).toBeTruthy();
    fireEvent.click(within(temp.dialog).getByRole('button', { name: /^Edit/ }));
    expect(onEditRoutine.mock.calls[0][0]).toMatchObject({
      id: 'r-9',
      frequency: 'daily',
      cron: '0 9 * * *',
      windowMinutes: 60,
      paused: false,
    });
  });
});
