// @vitest-environment happy-dom
// Dialog primitives: scroll lock, Escape, opening negotiation, confirmations and the leave guard.
import {
  act,
  cleanup,
  fireEvent,
  render,
  renderHook,
  screen,
  waitFor,
} from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmationProvider, useConfirmation, type Confirm } from './confirm-dialog';
import { useEditorLeaveGuard, type EditorLeaveGuard } from './editor-leave-guard';
import { ModalDialog } from './modal-dialog';
import { NativeDialog } from './native-dialog';

afterEach(cleanup);

const dialogs = () => [...document.querySelectorAll('dialog')];

describe('scroll lock', () => {
  it('keeps the page locked until the last of two modal dialogs closes', () => {
    document.body.style.overflow = 'auto';
    const view = (first: boolean, second: boolean) => (
      <>
        <ModalDialog isOpen={first} onClose={() => {}} title="First" />
        <ModalDialog isOpen={second} onClose={() => {}} title="Second" />
      </>
    );
    const { rerender, unmount } = render(view(true, true));
    expect(document.body.style.overflow).toBe('hidden');
    expect(document.documentElement.style.overflow).toBe('hidden');
    rerender(view(false, true));
    expect(document.body.style.overflow).toBe('hidden');
    rerender(view(false, false));
    expect(document.body.style.overflow).toBe('auto');
    expect(document.documentElement.style.overflow).toBe('');
    rerender(view(true, false));
    expect(document.body.style.overflow).toBe('hidden');
    unmount();
    expect(document.body.style.overflow).toBe('auto');
  });
});

describe('NativeDialog', () => {
  it.each([
    ['asks to close', false, true, 1],
    ['stays while busy', true, true, 0],
  ])('on Escape it %s', (_case, busy, prevented, requests) => {
    const onRequestClose = vi.fn();
    const onCancel = vi.fn();
    render(<NativeDialog isOpen busy={busy} onRequestClose={onRequestClose} onCancel={onCancel} />);
    const cancel = new Event('cancel', { cancelable: true });
    dialogs()[0].dispatchEvent(cancel);
    expect(cancel.defaultPrevented).toBe(prevented);
    expect(onRequestClose).toHaveBeenCalledTimes(requests);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('leaves to an input method the Escape that ends its composition in a non-modal dialog', () => {
    const onRequestClose = vi.fn();
    render(
      <NativeDialog isOpen modal={false} onRequestClose={onRequestClose}>
        <input aria-label="Title" />
      </NativeDialog>,
    );
    const field = screen.getByRole('textbox', { name: 'Title' });
    field.focus();
    const escape = (init: KeyboardEventInit, keyCode = 27) => {
      const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, ...init });
      Object.defineProperty(event, 'keyCode', { value: keyCode });
      field.dispatchEvent(event);
    };
    escape({ isComposing: true });
    escape({}, 229);
    expect(onRequestClose).not.toHaveBeenCalled();
    escape({});
    expect(onRequestClose).toHaveBeenCalledTimes(1);
  });

  it('opens only when beforeOpen allows it, and reports a refusal', async () => {
    const onOpenRejected = vi.fn();
    const onOpenChange = vi.fn();
    render(
      <>
        <NativeDialog
          isOpen
          beforeOpen={async () => false}
          onOpenRejected={onOpenRejected}
          onOpenChange={onOpenChange}
        />
        <NativeDialog isOpen beforeOpen={async () => true} />
        <NativeDialog
          isOpen
          beforeOpen={async () => {
            throw new Error('boom');
          }}
        />
      </>,
    );
    const [refused, allowed, failed] = dialogs();
    expect(allowed.open).toBe(false);
    await waitFor(() => expect(allowed.open).toBe(true));
    expect(refused.open).toBe(false);
    expect(failed.open).toBe(false);
    expect(onOpenRejected).toHaveBeenCalledTimes(1);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it('closes on a click outside its box only when asked to', () => {
    const onRequestClose = vi.fn();
    render(<NativeDialog isOpen closeOnBackdropClick onRequestClose={onRequestClose} />);
    const dialog = dialogs()[0];
    dialog.getBoundingClientRect = () =>
      ({ left: 10, right: 100, top: 10, bottom: 100 }) as DOMRect;
    fireEvent.click(dialog, { clientX: 50, clientY: 50 });
    expect(onRequestClose).not.toHaveBeenCalled();
    fireEvent.click(dialog, { clientX: 5, clientY: 50 });
    expect(onRequestClose).toHaveBeenCalledTimes(1);
  });
});

function withConfirm(children: ReactNode) {
  return <ConfirmationProvider>{children}</ConfirmationProvider>;
}

describe('ConfirmationProvider', () => {
  it('answers the user, and answers a second question at once with no', async () => {
    let confirm: Confirm = async () => true;
    function Grab() {
      confirm = useConfirmation();
      return null;
    }
    render(withConfirm(<Grab />));
    let first!: Promise<boolean>;
    act(() => {
      first = confirm({ title: 'Remove?', message: 'It goes away.' });
    });
    await expect(confirm('Another')).resolves.toBe(false);
    expect(screen.getByText('It goes away.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Cancel', hidden: true })).toBe(
      document.activeElement,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Delete', hidden: true }));
    await expect(first).resolves.toBe(true);
    let second!: Promise<boolean>;
    act(() => {
      second = confirm({ message: 'Sure?', variant: 'info' });
    });
    fireEvent.click(screen.getByRole('button', { name: 'Confirm', hidden: true }));
    await expect(second).resolves.toBe(true);
  });

  it('answers no when it goes away while a question waits', async () => {
    let confirm: Confirm = async () => true;
    function Grab() {
      confirm = useConfirmation();
      return null;
    }
    const { unmount } = render(withConfirm(<Grab />));
    let pending!: Promise<boolean>;
    act(() => {
      pending = confirm('Leave?');
    });
    unmount();
    await expect(pending).resolves.toBe(false);
  });

  it('is required by useConfirmation', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useConfirmation())).toThrow('ConfirmationProvider is required.');
    vi.restoreAllMocks();
  });
});

describe('useEditorLeaveGuard', () => {
  function setup(options: {
    dirty: boolean;
    busy?: boolean;
    save?: () => Promise<boolean>;
    discard?: () => Promise<boolean>;
  }) {
    const save = vi.fn(options.save ?? (async () => true));
    const discard = vi.fn(options.discard ?? (async () => true));
    let guard!: EditorLeaveGuard;
    function Host() {
      const [dirty] = useState(options.dirty);
      guard = useEditorLeaveGuard({ dirty, busy: options.busy, save, discard });
      return <>{guard.dialog}</>;
    }
    const view = render(<Host />);
    return { save, discard, guard: () => guard, view };
  }

  it('answers a clean form with what discard answers, and a busy one with no', async () => {
    const clean = setup({ dirty: false, discard: async () => false });
    await expect(clean.guard().requestClose()).resolves.toBe(false);
    expect(clean.discard).toHaveBeenCalledTimes(1);
    cleanup();
    const busy = setup({ dirty: true, busy: true });
    await expect(busy.guard().requestClose()).resolves.toBe(false);
    expect(document.querySelector('dialog')?.open).toBeFalsy();
  });

  it.each([
    ['Discard changes', 'discard', true],
    ['Save and continue', 'save', true],
  ] as const)('asks when dirty; "%s" runs %s', async (label, which, answer) => {
    const guard = setup({ dirty: true });
    let result!: Promise<boolean>;
    act(() => {
      result = guard.guard().requestClose();
    });
    expect(screen.getByText('Save your changes?')).toBeTruthy();
    await expect(guard.guard().requestClose()).resolves.toBe(false);
    fireEvent.click(screen.getByRole('button', { name: label, hidden: true }));
    await expect(result).resolves.toBe(answer);
    expect(guard[which]).toHaveBeenCalledTimes(1);
  });

  it('keeps the form when the save fails or the user presses Escape', async () => {
    const failing = setup({
      dirty: true,
      save: async () => Promise.reject(new Error('SYNC_CONFLICT')),
    });
    let result!: Promise<boolean>;
    act(() => {
      result = failing.guard().requestClose();
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save and continue', hidden: true }));
    await expect(result).resolves.toBe(false);

    act(() => {
      result = failing.guard().requestClose();
    });
    act(() => {
      document.querySelector('dialog')!.dispatchEvent(new Event('cancel', { cancelable: true }));
    });
    await expect(result).resolves.toBe(false);
    expect(failing.discard).not.toHaveBeenCalled();
  });

  it('runs the chosen action once the prompt has closed, so the focus it gives stays', async () => {
    // Closing a modal dialog gives the focus back to what had it, here the editor's close
    // button; a save that finds a field with a problem focuses that field after that.
    let promptOpenWhileSaving: boolean | undefined;
    const guard = setup({
      dirty: true,
      save: async () => {
        promptOpenWhileSaving = document.querySelector('dialog')?.open;
        document.getElementById('due')!.focus();
        return false;
      },
    });
    const host = document.createElement('div');
    host.innerHTML = '<button id="close">Close</button><input id="due">';
    document.body.append(host);
    document.getElementById('close')!.focus();
    let result!: Promise<boolean>;
    act(() => {
      result = guard.guard().requestClose();
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save and continue', hidden: true }));
    await expect(result).resolves.toBe(false);
    expect(promptOpenWhileSaving).toBe(false);
    expect(document.activeElement?.id).toBe('due');
    host.remove();
  });

  it('answers no when the editor goes away during the prompt', async () => {
    const guard = setup({ dirty: true });
    let result!: Promise<boolean>;
    act(() => {
      result = guard.guard().requestClose();
    });
    guard.view.unmount();
    await expect(result).resolves.toBe(false);
  });
});
