// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ConversationSummary } from '../chat-types';
import { ConversationList, type ConversationListProps } from './conversation-list';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const rows: ConversationSummary[] = [
  { sessionId: 'a', title: 'Groceries', updatedAt: new Date().toISOString(), turnsCount: 2 },
  { sessionId: 'b', title: '', updatedAt: new Date().toISOString(), turnsCount: 1 },
  { sessionId: 'c', title: 'Trip', updatedAt: new Date().toISOString(), turnsCount: 5 },
];

function renderList(props: Partial<ConversationListProps> = {}) {
  const all: ConversationListProps = {
    sessions: rows,
    activeId: 'a',
    loading: false,
    pendingIds: new Set(),
    onSelect: vi.fn(),
    onDelete: vi.fn(async (ids: string[]) => ({ deletedIds: ids, failedIds: [] })),
    onSearch: vi.fn(async () => ['c']),
    ...props,
  };
  render(<ConversationList {...all} />);
  return all;
}

const titles = () =>
  [...document.querySelectorAll('.conversation-list-title')].map((title) => title.textContent);

describe('ConversationList', () => {
  it('shows titles, marks the current one and opens a row', () => {
    const props = renderList();
    expect(titles()).toEqual(['Groceries', 'New Conversation', 'Trip']);
    expect(document.querySelector('[aria-current="true"]')?.textContent).toContain('Groceries');
    fireEvent.click(screen.getByText('Trip'));
    expect(props.onSelect).toHaveBeenCalledWith('c');
  });

  it('searches 200 ms after the last change, aborting the older search', async () => {
    vi.useFakeTimers();
    const signals: AbortSignal[] = [];
    const props = renderList({
      onSearch: vi.fn(async (_query: string, signal: AbortSignal) => {
        signals.push(signal);
        return ['c'];
      }),
    });
    const field = screen.getByPlaceholderText('Search title or content...');
    fireEvent.change(field, { target: { value: 'tr' } });
    expect(screen.getByText('Searching conversations...')).toBeTruthy();
    expect(titles()).toEqual([]);
    await act(async () => vi.advanceTimersByTime(150));
    fireEvent.change(field, { target: { value: ' trip ' } });
    await act(async () => vi.advanceTimersByTime(199));
    expect(props.onSearch).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(props.onSearch).toHaveBeenCalledTimes(1);
    expect(props.onSearch).toHaveBeenCalledWith('trip', expect.anything());
    expect(titles()).toEqual(['Trip']);
  });

  it('offers Retry after a failed search and searches again', async () => {
    let fail = true;
    const onSearch = vi.fn(async () => {
      if (fail) throw new Error('down');
      return ['a'];
    });
    renderList({ onSearch });
    fireEvent.change(screen.getByPlaceholderText('Search title or content...'), {
      target: { value: 'gro' },
    });
    await waitFor(() => screen.getByText('Unable to search conversations.'));
    fail = false;
    fireEvent.click(screen.getByText('Retry'));
    await waitFor(() => expect(titles()).toEqual(['Groceries']));
    expect(onSearch).toHaveBeenCalledTimes(2);
  });

  it('deletes the selected conversations after confirming and reports failures', async () => {
    const onDelete = vi.fn(async () => ({ deletedIds: ['a'], failedIds: ['c'] }));
    renderList({ onDelete, pendingIds: new Set(['b']) });
    fireEvent.click(screen.getByText('Select conversations'));
    const busyBox = screen.getByLabelText('New Conversation') as HTMLInputElement;
    expect(busyBox.disabled).toBe(true);
    fireEvent.click(screen.getByText(/Select all/));
    expect(screen.getByText(/Select all/).textContent).toContain('(2)');
    fireEvent.click(screen.getByText('Delete selected conversations (2)'));
    expect(screen.getByText('Delete these conversations from your history? (2)')).toBeTruthy();
    fireEvent.click(screen.getByText('Delete (2)'));
    await waitFor(() =>
      screen.getByText(
        'Some conversations could not be deleted. Retry the remaining selection. (1)',
      ),
    );
    expect(onDelete).toHaveBeenCalledTimes(1);
    expect(onDelete).toHaveBeenCalledWith(['a', 'c']);
    expect(screen.getByText('Delete selected conversations (1)')).toBeTruthy();
  });

  it('deletes one conversation from its row', async () => {
    const props = renderList();
    fireEvent.click(screen.getByLabelText('Delete this conversation: Trip'));
    fireEvent.click(screen.getByText('Delete (1)'));
    await waitFor(() => expect(props.onDelete).toHaveBeenCalledWith(['c']));
  });

  it('says when there is nothing to show', () => {
    renderList({ sessions: [] });
    expect(screen.getByText('No conversations yet')).toBeTruthy();
  });
});
