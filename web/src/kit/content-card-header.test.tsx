// @vitest-environment happy-dom
// The card heading row: heading level, tone, count with its spoken label, and passed-through state.
import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { ContentCardHeader } from './content-card-header';

afterEach(cleanup);

it('renders the heading at its level with the count, the hidden label and the actions', () => {
  const { container, rerender } = render(<ContentCardHeader title="Inbox" />);
  const header = container.querySelector('header.content-card-header')!;
  expect(header.getAttribute('data-tone')).toBe('neutral');
  expect(header.querySelector('h2.content-card-title')?.textContent).toBe('Inbox');
  expect(header.querySelector('.content-card-count')).toBeNull();

  rerender(
    <ContentCardHeader
      title="Inbox"
      level={3}
      tone="primary"
      count={0}
      countLabel="tasks"
      aria-current="true"
      leading={<i data-leading />}
      actions={<button type="button">More</button>}
    />,
  );
  expect(header.getAttribute('data-tone')).toBe('primary');
  const title = header.querySelector('h3.content-card-title')!;
  expect(title.getAttribute('aria-current')).toBe('true');
  expect(header.querySelector('.content-card-count')?.textContent).toBe('0');
  expect(header.querySelector('.content-card-count + .talvor-visually-hidden')?.textContent).toBe(
    'tasks',
  );
  expect(header.firstElementChild?.querySelector('[data-leading]')).not.toBeNull();
  expect(header.querySelector('.content-card-actions button')?.textContent).toBe('More');
});
