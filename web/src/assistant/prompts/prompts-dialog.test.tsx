// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PromptsDialog } from './prompts-dialog';
import { DEFAULT_PROMPTS, SUGGESTED_PROMPTS_KEY } from './suggested-prompts';

const EN = DEFAULT_PROMPTS.en;

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

function open(props: { isOpen?: boolean } = {}) {
  const onClose = vi.fn();
  const onSelectPrompt = vi.fn();
  const view = render(
    <PromptsDialog
      isOpen={props.isOpen ?? true}
      onClose={onClose}
      onSelectPrompt={onSelectPrompt}
    />,
  );
  return { ...view, onClose, onSelectPrompt };
}

// The prompts dialog itself, apart from the confirmation that shares some button names.
const button = (name: string | RegExp) =>
  within(document.querySelector<HTMLElement>('dialog.prompts-dialog')!).getByRole('button', {
    name,
    hidden: true,
  });
const stored = () =>
  JSON.parse(window.localStorage.getItem(SUGGESTED_PROMPTS_KEY) ?? 'null') as unknown;
const rows = () =>
  [...document.querySelectorAll('.prompts-dialog-row')].map(
    (row) =>
      row.querySelector<HTMLInputElement>('input')?.value ??
      row.querySelector('.prompts-dialog-text')?.textContent,
  );

function confirmDialog() {
  const message = screen.getByText(
    'Are you sure you want to delete this prompt suggestion?',
  ) as HTMLElement;
  return within(message.closest('dialog')!);
}

describe('PromptsDialog', () => {
  it('adds a prompt, counts the prompts and sends the chosen one', () => {
    const { onClose, onSelectPrompt } = open();
    expect(screen.getByText('4 prompts')).toBeTruthy();
    const field = screen.getByPlaceholderText('Enter a prompt suggestion...');
    expect((button('Add') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: '   ' } });
    expect((button('Add') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: ' Plan my week ' } });
    fireEvent.click(button('Add'));
    expect(rows()).toEqual([...EN, 'Plan my week']);
    expect(stored()).toEqual([...EN, 'Plan my week']);
    expect(screen.getByText('5 prompts')).toBeTruthy();
    expect((field as HTMLInputElement).value).toBe('');

    fireEvent.click(button(EN[1]!));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onSelectPrompt).toHaveBeenCalledWith(EN[1]);
  });

  it('counts a single prompt in the singular', () => {
    window.localStorage.setItem(SUGGESTED_PROMPTS_KEY, JSON.stringify(['Plan my week']));
    open();
    expect(rows()).toEqual(['Plan my week']);
    expect(screen.getByText('1 prompt')).toBeTruthy();
  });

  it('edits a row, saving only a non-blank text, and gives the focus back to its edit button', async () => {
    open();
    fireEvent.click(button(`Edit: ${EN[1]}`));
    const field = screen.getByDisplayValue(EN[1]!);
    fireEvent.change(field, { target: { value: '  ' } });
    expect((button('Save') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: ' Quarterly report ' } });
    fireEvent.click(button('Save'));
    expect(rows()).toEqual([EN[0], 'Quarterly report', EN[2], EN[3]]);
    await waitFor(() => expect(document.activeElement).toBe(button('Edit: Quarterly report')));

    fireEvent.click(button(`Edit: ${EN[2]}`));
    fireEvent.change(screen.getByDisplayValue(EN[2]!), { target: { value: 'discarded' } });
    fireEvent.click(button('Cancel'));
    expect(rows()).toEqual([EN[0], 'Quarterly report', EN[2], EN[3]]);
    await waitFor(() => expect(document.activeElement).toBe(button(`Edit: ${EN[2]}`)));
  });

  it('keeps an edit on its row when a row above is deleted, and stops it when its own row goes', () => {
    open();
    fireEvent.click(button(`Edit: ${EN[2]}`));
    fireEvent.change(screen.getByDisplayValue(EN[2]!), { target: { value: 'Morning run' } });

    // Declining changes nothing.
    fireEvent.click(button(`Delete: ${EN[0]}`));
    expect(confirmDialog().getByText(EN[0]!)).toBeTruthy();
    fireEvent.click(confirmDialog().getByRole('button', { name: 'Cancel', hidden: true }));
    expect(rows()).toEqual([EN[0], EN[1], 'Morning run', EN[3]]);

    fireEvent.click(button(`Delete: ${EN[0]}`));
    fireEvent.click(confirmDialog().getByRole('button', { name: 'Delete', hidden: true }));
    expect(rows()).toEqual([EN[1], 'Morning run', EN[3]]);
    fireEvent.click(button('Save'));
    expect(stored()).toEqual([EN[1], 'Morning run', EN[3]]);

    fireEvent.click(button(`Edit: ${EN[3]}`));
    fireEvent.click(button(`Delete: ${EN[1]}`));
    fireEvent.click(confirmDialog().getByRole('button', { name: 'Delete', hidden: true }));
    // The edited row moved up and is still the one being edited.
    expect(screen.getByDisplayValue(EN[3]!)).toBeTruthy();
    expect(rows()).toEqual(['Morning run', EN[3]]);
    fireEvent.click(button('Delete: Morning run'));
    fireEvent.click(confirmDialog().getByRole('button', { name: 'Delete', hidden: true }));
    expect(screen.getByDisplayValue(EN[3]!)).toBeTruthy();
    expect(rows()).toEqual([EN[3]]);
    fireEvent.click(button('Cancel'));

    // An edit begun on the row whose deletion is being asked ends with the row.
    fireEvent.click(button(`Delete: ${EN[3]}`));
    fireEvent.click(button(`Edit: ${EN[3]}`));
    fireEvent.click(confirmDialog().getByRole('button', { name: 'Delete', hidden: true }));
    expect(rows()).toEqual([]);
    expect(document.querySelector('.prompts-dialog-edit')).toBeNull();
  });

  it('resets to the defaults, ending the edit and focusing the add field', async () => {
    window.localStorage.setItem(SUGGESTED_PROMPTS_KEY, JSON.stringify(['mine']));
    open();
    fireEvent.click(button('Edit: mine'));
    fireEvent.click(button('Reset to Defaults'));
    expect(rows()).toEqual([...EN]);
    expect(window.localStorage.getItem(SUGGESTED_PROMPTS_KEY)).toBeNull();
    expect(document.querySelector('.prompts-dialog-edit')).toBeNull();
    await waitFor(() =>
      expect(document.activeElement).toBe(
        screen.getByPlaceholderText('Enter a prompt suggestion...'),
      ),
    );
  });

  it('ends editing and a pending deletion when closed', () => {
    const { rerender, onClose, onSelectPrompt } = open();
    fireEvent.click(button(`Edit: ${EN[0]}`));
    fireEvent.click(button(`Delete: ${EN[1]}`));
    fireEvent.click(
      document.querySelector<HTMLElement>(
        'dialog.prompts-dialog .editor-footer .editor-action-button',
      )!,
    );
    expect(onClose).toHaveBeenCalled();
    rerender(<PromptsDialog isOpen={false} onClose={onClose} onSelectPrompt={onSelectPrompt} />);
    rerender(<PromptsDialog isOpen onClose={onClose} onSelectPrompt={onSelectPrompt} />);
    expect(document.querySelector('.prompts-dialog-edit')).toBeNull();
    expect(
      screen.getByText('Are you sure you want to delete this prompt suggestion?').closest('dialog')!
        .open,
    ).toBe(false);
    expect(rows()).toEqual([...EN]);
  });
});
