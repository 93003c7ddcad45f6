// @vitest-environment happy-dom
// The first focus of a panel and of a dialog never lands on a toggle (a star, a switch), where the
// first Space would turn it without a word; a field, a plain button or a body that asks for the
// focus has it instead, whether the panel picks it or the platform's dialog does.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StarToggle, Switch } from './kit-pieces';
import { ModalDialog } from './modal-dialog';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const star = <StarToggle value={false} onChange={() => {}} />;

function openPanel(headerActions: ReactNode, children: ReactNode, bodyLabelledBy?: string) {
  render(
    <ModalDialog
      isOpen
      purpose="entity"
      title="Item"
      onClose={() => {}}
      headerActions={headerActions}
      bodyLabelledBy={bodyLabelledBy}
    >
      {children}
    </ModalDialog>,
  );
}

describe('the first focus of a panel', () => {
  it.each<[string, ReactNode, ReactNode, () => Promise<HTMLElement>]>([
    [
      'a field after a star, a switch and a check box',
      star,
      <>
        <Switch aria-label="Active" checked onChange={() => {}} />
        <input type="checkbox" aria-label="Done" />
        <input aria-label="Title" />
      </>,
      () => screen.findByRole('textbox', { name: 'Title' }),
    ],
    [
      'the close button after a star, with no field',
      star,
      <p>Read only</p>,
      () => screen.findByRole('button', { name: 'Close' }),
    ],
  ])('goes to %s', async (_case, header, body, expected) => {
    openPanel(header, body);
    // The panel opens a turn after it is drawn, once the host has let it.
    const target = await expected();
    await waitFor(() => expect(document.activeElement).toBe(target));
  });

  it('goes to a body that asks for it, named by its heading, before the fields', async () => {
    openPanel(
      star,
      <>
        <h2 id="item-name">Shopping list</h2>
        <input aria-label="Title" />
      </>,
      'item-name',
    );
    const body = await screen.findByRole('region', { name: 'Shopping list' });
    await waitFor(() => expect(document.activeElement).toBe(body));
  });
});

// The platform's dialog focusing steps: the element that asks for the focus, else the first one
// that can take it, in the order of the page.
function platformFocusing(this: HTMLDialogElement) {
  this.setAttribute('open', '');
  const candidates = this.querySelectorAll<HTMLElement>(
    '[autofocus], button:not(:disabled), input:not(:disabled), [tabindex]',
  );
  const asked = this.querySelector<HTMLElement>('[autofocus]');
  (asked ?? candidates[0])?.focus();
}

describe('the first focus of a dialog the platform opens', () => {
  it('moves off the star that the platform chose, to the first field', () => {
    vi.spyOn(HTMLDialogElement.prototype, 'showModal').mockImplementation(platformFocusing);
    render(
      <ModalDialog isOpen title="Item" onClose={() => {}} headerActions={star}>
        <input aria-label="Title" />
      </ModalDialog>,
    );
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Title' }));
  });

  it("keeps the platform's choice when it is no toggle, or a toggle that asked for it", () => {
    vi.spyOn(HTMLDialogElement.prototype, 'showModal').mockImplementation(platformFocusing);
    const view = render(
      <ModalDialog isOpen title="Item" onClose={() => {}}>
        <input aria-label="Title" />
      </ModalDialog>,
    );
    // Without a star, the platform's first choice is the header's close button.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
    view.unmount();

    const chosen = (button: HTMLButtonElement | null) => button?.setAttribute('autofocus', '');
    render(
      <ModalDialog isOpen title="Item" onClose={() => {}}>
        <button type="button" aria-pressed="false" ref={chosen}>
          Bold
        </button>
        <input aria-label="Title" />
      </ModalDialog>,
    );
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Bold' }));
  });
});
