// @vitest-environment happy-dom
// The source's text area keeps what is typed and takes a new text from outside.
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { SourceField } from './source-field';

afterEach(cleanup);

it('keeps what is typed and shows a new text from outside', () => {
  const onChange = vi.fn();
  const view = render(<SourceField value="one" onChange={onChange} aria-label="Source" />);
  const field = view.getByRole('textbox', { name: 'Source' }) as HTMLTextAreaElement;
  expect(field.value).toBe('one');

  fireEvent.change(field, { target: { value: 'one two' } });
  expect(onChange).toHaveBeenLastCalledWith('one two');
  field.setSelectionRange(3, 3);
  view.rerender(<SourceField value="one two" onChange={onChange} aria-label="Source" />);
  expect([field.value, field.selectionStart]).toEqual(['one two', 3]);

  view.rerender(<SourceField value="restored" onChange={onChange} aria-label="Source" />);
  expect(field.value).toBe('restored');
  expect(onChange).toHaveBeenCalledTimes(1);
});
