// @vitest-environment happy-dom
// The editor's formatting toolbar: one tab stop moved by the arrows, Home and End past disabled
// tools, the link panel (checked address, inserted or set link, Escape), the table panel with its
// size kept between openings, and the table actions shown inside a table.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MarkdownEditor } from '../markdown-editor';

vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

afterEach(cleanup);

async function mount(value: string) {
  const onChange = vi.fn();
  const onError = vi.fn();
  const view = render(
    <MarkdownEditor value={value} onChange={onChange} onError={onError} label="Content" />,
  );
  const editor = await waitFor(() => {
    const element = view.container.querySelector<HTMLElement & { editor?: Editor }>('.ProseMirror');
    expect(element?.editor).toBeTruthy();
    return element!.editor!;
  });
  await waitFor(() => expect(tool('Bold').disabled).toBe(false));
  return { editor, onChange, onError };
}

const tool = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const styleSelect = () => screen.getByRole('combobox', { name: 'Text style' });
const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });
const tabStops = () => [
  ...screen.getByRole('toolbar', { name: 'Text formatting' }).querySelectorAll('[tabindex="0"]'),
];

describe('toolbar keys', () => {
  it('keeps one tab stop that the arrows, Home and End move, past disabled tools', async () => {
    await mount('text');
    // Nothing to undo or redo yet: those two cannot take the focus.
    expect(tool('Undo').disabled).toBe(true);
    expect(tabStops()).toEqual([styleSelect()]);
    act(() => styleSelect().focus());
    press('ArrowRight');
    expect(document.activeElement).toBe(tool('Bold'));
    expect(tabStops()).toEqual([tool('Bold')]);
    press('ArrowLeft');
    press('ArrowLeft');
    // Round from the first to the last tool that can take the focus.
    expect(document.activeElement).toBe(tool('Insert table'));
    press('Home');
    expect(document.activeElement).toBe(styleSelect());
    press('End');
    expect(document.activeElement).toBe(tool('Insert table'));
  });
});

describe('link panel', () => {
  it('refuses an address that is not http, https or mailto', async () => {
    const { onError } = await mount('text');
    fireEvent.click(tool('Insert link'));
    const address = screen.getByRole('textbox', { name: 'Link URL' });
    fireEvent.change(address, { target: { value: 'javascript:alert(1)' } });
    fireEvent.keyDown(address, { key: 'Enter' });
    expect(onError).toHaveBeenCalledWith('Use an http, https or mailto link.');
    expect(screen.getByRole('textbox', { name: 'Link URL' })).toBeTruthy();
  });

  it('inserts the address as linked text, then offers it again to change or remove', async () => {
    const { editor } = await mount('See');
    act(() => void editor.commands.focus('end'));
    fireEvent.click(tool('Insert link'));
    const address = screen.getByRole('textbox', { name: 'Link URL' });
    fireEvent.change(address, { target: { value: ' https://example.com ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(screen.queryByRole('textbox', { name: 'Link URL' })).toBeNull();
    expect(editor.getHTML()).toContain('href="https://example.com">https://example.com</a>');
    expect(editor.getText()).toBe('Seehttps://example.com');

    // Inside the link, the panel starts from its address.
    act(() => void editor.commands.setTextSelection(5));
    fireEvent.click(tool('Insert link'));
    expect(screen.getByRole('textbox', { name: 'Link URL' })).toHaveProperty(
      'value',
      'https://example.com',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Remove link' }));
    expect(editor.getHTML()).not.toContain('<a');
    expect(editor.getText()).toBe('Seehttps://example.com');
  });

  it('closes on Escape without changing the text', async () => {
    const { editor } = await mount('text');
    fireEvent.click(tool('Insert link'));
    expect(tool('Insert link').getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Link URL' }), { key: 'Escape' });
    expect(screen.queryByRole('textbox', { name: 'Link URL' })).toBeNull();
    expect(editor.getHTML()).toBe('<p>text</p>');
  });
});

describe('tables', () => {
  it('inserts the chosen size with a header row, kept from one opening to the next', async () => {
    const { editor } = await mount('text');
    act(() => void editor.commands.focus('end'));
    fireEvent.click(tool('Insert table'));
    const panel = screen.getByRole('group', { name: 'Insert table' });
    fireEvent.change(within(panel).getByRole('combobox', { name: 'Data rows' }), {
      target: { value: '3' },
    });
    fireEvent.change(within(panel).getByRole('combobox', { name: 'Columns' }), {
      target: { value: '4' },
    });
    fireEvent.click(within(panel).getByRole('button', { name: 'Cancel' }));
    fireEvent.click(tool('Insert table'));
    fireEvent.click(screen.getByRole('button', { name: 'Insert' }));
    const table = document.querySelector('.ProseMirror table')!;
    expect(table.querySelectorAll('tr')).toHaveLength(4);
    expect(table.querySelectorAll('tr:first-child th')).toHaveLength(4);
    // Inside the table, the tool is off and the table's own actions are there.
    await waitFor(() => expect(tool('Insert table').disabled).toBe(true));
    const actions = screen.getByRole('group', { name: 'Table actions' });
    expect(
      within(actions)
        .getAllByRole('button')
        .map((button) => button.textContent),
    ).toEqual(['Add row', 'Add column', 'Delete row', 'Delete column', 'Delete table']);
    fireEvent.click(within(actions).getByRole('button', { name: 'Add row' }));
    expect(table.querySelectorAll('tr')).toHaveLength(5);
    fireEvent.click(within(actions).getByRole('button', { name: 'Delete table' }));
    expect(document.querySelector('.ProseMirror table')).toBeNull();
    expect(screen.queryByRole('group', { name: 'Table actions' })).toBeNull();
  });
});
