// @vitest-environment happy-dom
// The panel host: widths and their handle, and the negotiation between docked editors.
import {
  act,
  cleanup,
  fireEvent,
  render,
  renderHook,
  screen,
  waitFor,
  within,
} from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { moveItem } from './card-drag';
import { useEditorLeaveGuard } from './editor-leave-guard';
import {
  EntityPanel,
  PanelHost,
  PanelHostProvider,
  useBeforeNavigate,
  usePanelCloseGuard,
} from './panel-host';
import {
  clampEntityPanelWidth,
  clampAssistantPanelWidth,
  usePanelWidth,
  type PanelWidthStorage,
} from './panel-width';

afterEach(cleanup);

describe('panel widths', () => {
  it.each([
    [80, 70],
    [10, 30],
    [42.5, 42.5],
    ['x', 50],
    [Number.NaN, 50],
    [Infinity, 50],
    [null, 50],
  ])('the entity panel reads a stored %s as %s', (stored, width) => {
    expect(clampEntityPanelWidth(stored)).toBe(width);
  });

  it('rounds and clamps the assistant panel width', () => {
    expect([
      clampAssistantPanelWidth(1000),
      clampAssistantPanelWidth(500.4),
      clampAssistantPanelWidth('a'),
    ]).toEqual([900, 500, 480]);
  });

  it('applies the stored width unless the user resized meanwhile', async () => {
    const storage = { read: async () => 80, write: vi.fn(async () => {}) };
    const loaded = renderHook(() =>
      usePanelWidth({ defaultWidth: 50, clamp: clampEntityPanelWidth, storage }),
    );
    await waitFor(() => expect(loaded.result.current.width).toBe(70));

    let release!: (value: number) => void;
    const slow = {
      read: () => new Promise<number>((resolve) => (release = resolve)),
      write: async () => {},
    };
    const racing = renderHook(() =>
      usePanelWidth({ defaultWidth: 50, clamp: clampEntityPanelWidth, storage: slow }),
    );
    await waitFor(() => expect(release).toBeTypeOf('function'));
    act(() => void racing.result.current.resize(36));
    await act(async () => release(60));
    expect(racing.result.current.width).toBe(36);
  });

  it('shows a failed write until a later write succeeds', async () => {
    const write = vi
      .fn<PanelWidthStorage['write']>(async () => {})
      .mockRejectedValueOnce(new Error('STORAGE_BUSY'));
    const storage: PanelWidthStorage = { read: async () => 50, write };
    const { result } = renderHook(() =>
      usePanelWidth({ defaultWidth: 50, clamp: clampEntityPanelWidth, storage }),
    );
    await act(async () => void result.current.commitWidth(90));
    await waitFor(() => expect(result.current.saveError).toBe(true));
    expect(result.current.width).toBe(70);
    expect(write).toHaveBeenLastCalledWith(70);
    await act(async () => void result.current.commitWidth(40));
    await waitFor(() => expect(result.current.saveError).toBe(false));
    expect(write).toHaveBeenCalledTimes(2);
  });
});

describe('panel resize handle', () => {
  it('moves by keys within the range and resets on double-click', async () => {
    const write = vi.fn(async () => {});
    const storage: PanelWidthStorage = { read: async () => 70, write };
    render(
      <PanelHostProvider presentation="dock" storage={storage}>
        <PanelHost />
      </PanelHostProvider>,
    );
    const handle = screen.getByRole('separator', { name: 'Resize editor panel' });
    await waitFor(() => expect(handle.getAttribute('aria-valuenow')).toBe('70'));
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    expect(handle.getAttribute('aria-valuenow')).toBe('70');
    fireEvent.keyDown(handle, { key: 'ArrowRight' });
    expect(handle.getAttribute('aria-valuetext')).toBe('68%');
    fireEvent.keyDown(handle, { key: 'Home' });
    expect(handle.getAttribute('aria-valuenow')).toBe('30');
    fireEvent.keyDown(handle, { key: 'End' });
    expect(handle.getAttribute('aria-valuenow')).toBe('70');
    fireEvent.doubleClick(handle);
    expect(handle.getAttribute('aria-valuenow')).toBe('50');
    await waitFor(() => expect(write).toHaveBeenLastCalledWith(50));
    const host = document.querySelector('.entity-panel-host')!;
    expect((host.parentElement as HTMLElement).style.getPropertyValue('--entity-panel-width')).toBe(
      '50vw',
    );
  });
});

interface EditorProps {
  name: string;
  open: boolean;
  dirty: boolean;
  onClosed: () => void;
}

function DockedEditor({ name, open, dirty, onClosed }: EditorProps) {
  const inner = useRef<HTMLParagraphElement>(null);
  const guard = useEditorLeaveGuard({ dirty, save: async () => true, discard: async () => true });
  usePanelCloseGuard(inner, guard.requestClose);
  return (
    <>
      <EntityPanel isOpen={open} aria-label={name} onClose={onClosed}>
        <p ref={inner}>{name} body</p>
      </EntityPanel>
      {guard.dialog}
    </>
  );
}

function Workspace({ firstDirty }: { firstDirty: boolean }) {
  const [open, setOpen] = useState({ first: true, second: false });
  const navigate = useBeforeNavigate();
  const [navigated, setNavigated] = useState<string>('');
  return (
    <>
      <button type="button" onClick={() => setOpen((state) => ({ ...state, second: true }))}>
        open second
      </button>
      <button
        type="button"
        onClick={() => void navigate?.().then((ok) => setNavigated(String(ok)))}
      >
        navigate
      </button>
      <output>{navigated}</output>
      <DockedEditor
        name="First"
        open={open.first}
        dirty={firstDirty}
        onClosed={() => setOpen((s) => ({ ...s, first: false }))}
      />
      <DockedEditor
        name="Second"
        open={open.second}
        dirty={false}
        onClosed={() => setOpen((s) => ({ ...s, second: false }))}
      />
      <PanelHost />
    </>
  );
}

function renderWorkspace(firstDirty: boolean) {
  render(
    <PanelHostProvider presentation="dock">
      <Workspace firstDirty={firstDirty} />
    </PanelHostProvider>,
  );
  const panel = (name: string) =>
    document.querySelector<HTMLDialogElement>(`dialog[aria-label="${name}"]`)!;
  return panel;
}

const openPrompt = () =>
  document.querySelector<HTMLDialogElement>('dialog.unsaved-changes-dialog[open]');

describe('docked panels', () => {
  it('asks a dirty editor before another opens; Escape keeps it and the other stays shut', async () => {
    const panel = renderWorkspace(true);
    await waitFor(() => expect(panel('First').open).toBe(true));
    expect(panel('First').parentElement?.classList.contains('entity-panel-host')).toBe(true);
    fireEvent.click(screen.getByText('open second'));
    await waitFor(() => expect(openPrompt()).not.toBeNull());
    act(() => void openPrompt()!.dispatchEvent(new Event('cancel', { cancelable: true })));
    await waitFor(() => expect(panel('Second').dataset.panelActive).toBe('false'));
    expect(panel('First').open).toBe(true);
    expect(panel('Second').open).toBe(false);
  });

  it('closes the dirty editor and opens the other after "Discard changes"', async () => {
    const panel = renderWorkspace(true);
    await waitFor(() => expect(panel('First').open).toBe(true));
    fireEvent.click(screen.getByText('open second'));
    await waitFor(() => expect(openPrompt()).not.toBeNull());
    fireEvent.click(
      within(openPrompt()!).getByRole('button', { name: 'Discard changes', hidden: true }),
    );
    await waitFor(() => expect(panel('Second').open).toBe(true));
    expect(panel('First').open).toBe(false);
  });

  it('lets navigation close a clean editor without a prompt', async () => {
    const panel = renderWorkspace(false);
    await waitFor(() => expect(panel('First').open).toBe(true));
    fireEvent.click(screen.getByText('navigate'));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('true'));
    expect(panel('First').open).toBe(false);
    expect(openPrompt()).toBeNull();
  });
});

describe('moveItem', () => {
  it.each([
    [0, 2, ['b', 'c', 'a']],
    [2, 0, ['c', 'a', 'b']],
    [1, 1, ['a', 'b', 'c']],
    [-1, 1, ['a', 'b', 'c']],
    [0, 3, ['a', 'b', 'c']],
  ])('moves %s to %s', (from, to, expected) => {
    const list = ['a', 'b', 'c'];
    const moved = moveItem(list, from, to);
    expect(moved).toEqual(expected);
    expect(moved).not.toBe(list);
  });
});
