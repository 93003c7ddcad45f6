// @vitest-environment happy-dom
// The composer's sending rules, its counter and the quick actions.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AssistantComposer, type AssistantComposerProps } from './assistant-composer';

afterEach(cleanup);

function Harness(props: Partial<AssistantComposerProps> & { initial?: string }) {
  const { initial = '', ...rest } = props;
  const [value, setValue] = useState(initial);
  return <AssistantComposer value={value} onChange={setValue} onSubmit={() => {}} {...rest} />;
}

const input = () => screen.getByRole('textbox', { name: 'Ask Talvor Assistant...' });
const send = () => screen.getByRole('button', { name: 'Send' });
const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');

describe('AssistantComposer', () => {
  it('sends on Enter but not with Shift or during a composition', () => {
    const onSubmit = vi.fn();
    render(<Harness initial="hello" onSubmit={onSubmit} />);
    fireEvent.keyDown(input(), { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(input(), { key: 'Enter', isComposing: true });
    fireEvent.keyDown(input(), { key: 'Enter', keyCode: 229 });
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(onSubmit).toHaveBeenCalledTimes(1);
    fireEvent.click(send());
    expect(onSubmit).toHaveBeenCalledTimes(2);
  });

  it('does not send a blank text or while disabled', () => {
    const onSubmit = vi.fn();
    const { rerender } = render(<Harness initial="   " onSubmit={onSubmit} />);
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect((send() as HTMLButtonElement).disabled).toBe(true);
    rerender(<Harness initial="hi" onSubmit={onSubmit} disabled />);
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('blocks 201 words and says why', () => {
    const onSubmit = vi.fn();
    render(<Harness initial={words(201)} onSubmit={onSubmit} />);
    expect((send() as HTMLButtonElement).disabled).toBe(true);
    expect(send().getAttribute('title')).toBe('Instructions exceed 200 words');
    const counter = screen.getByText('201/200');
    expect(counter.classList.contains('is-blocked')).toBe(true);
    expect(counter.getAttribute('title')).toBe(
      'Instructions: 200 words; separated content: 10,000 characters',
    );
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('warns above 160 words and shows the content block of a note', () => {
    const { unmount } = render(<Harness initial={words(161)} />);
    expect(screen.getByText('161/200').classList.contains('is-warning')).toBe(true);
    unmount();
    render(<Harness initial={`create a note\n\n${'c'.repeat(10_001)}`} />);
    expect(screen.getByText('3/200 · 10001/10000').classList.contains('is-blocked')).toBe(true);
    expect(send().getAttribute('title')).toBe('Content exceeds 10,000 characters');
  });

  it('names the whole-message limit first', () => {
    render(<Harness initial={'a'.repeat(16_001)} />);
    expect(send().getAttribute('title')).toBe('Message exceeds 16,000 characters');
  });

  it('runs a quick action and closes the menu; without a runner the entries are disabled', () => {
    const onQuickAction = vi.fn();
    const { rerender } = render(<Harness onQuickAction={onQuickAction} />);
    const plus = screen.getByRole('button', { name: 'Actions' });
    fireEvent.click(plus);
    expect(plus.getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Create note' }));
    expect(onQuickAction).toHaveBeenCalledWith('create-note');
    expect(plus.getAttribute('aria-expanded')).toBe('false');

    fireEvent.click(plus);
    fireEvent.keyDown(screen.getByRole('menuitem', { name: 'Create task' }), { key: 'Escape' });
    expect(plus.getAttribute('aria-expanded')).toBe('false');

    rerender(<Harness />);
    fireEvent.click(plus);
    for (const item of screen.getAllByRole('menuitem'))
      expect((item as HTMLButtonElement).disabled).toBe(true);
  });
});
