// @vitest-environment happy-dom
// Page header controls: when the search and the filters fold, focus hand-over, the filter badge
// and clear action, the priority filter's rule and the toolbar's parts.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { type ReactNode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Priority } from '../model';
import { EntityStatusFilter, PriorityFilter, togglePriority } from './filters';
import {
  CollectionToolbar,
  EntityTimestamp,
  NoteCardHeader,
  PageFilters,
  PageSearch,
} from './page-header';

// Elements report the width written in their `data-width`, 0 without one.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
    this: HTMLElement,
  ) {
    const width = Number(this.dataset.width ?? 0);
    return { x: 0, y: 0, left: 0, top: 0, right: width, bottom: 30, width, height: 30 } as DOMRect;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const resize = async () => {
  await act(async () => {
    window.dispatchEvent(new Event('resize'));
    // Filters are measured on the next animation frame.
    await new Promise((resolve) => setTimeout(resolve, 40));
  });
};

const header = () => document.querySelector<HTMLElement>('.page-header')!;
const searchRoot = () => document.querySelector<HTMLElement>('.page-actions-search')!;

function SearchHeader({ width, initial = '' }: { width: number; initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <div className="talvor-shell">
      <header className="page-header" data-width={width}>
        <PageSearch value={value} onChange={setValue} placeholder="Search tasks..." />
      </header>
    </div>
  );
}

describe('PageSearch', () => {
  it('folds under 920 px and unfolds only from 932 px', async () => {
    render(<SearchHeader width={1000} />);
    const steps: [number, boolean][] = [
      [920, false],
      [919, true],
      [925, true],
      [931, true],
      [932, false],
      [919, true],
    ];
    for (const [width, compact] of steps) {
      header().dataset.width = String(width);
      await resize();
      expect(searchRoot().classList.contains('is-compact'), `${width} px`).toBe(compact);
      expect(document.querySelector('.search-bar-inline')?.hasAttribute('hidden')).toBe(compact);
      expect(document.querySelector('.search-button-compact')?.hasAttribute('hidden')).toBe(
        !compact,
      );
    }
  });

  it('is compact at mount when narrow, and whenever the shell shows the quick assistant', async () => {
    const { unmount } = render(<SearchHeader width={600} />);
    expect(searchRoot().classList.contains('is-compact')).toBe(true);
    unmount();
    render(<SearchHeader width={1400} />);
    expect(searchRoot().classList.contains('is-compact')).toBe(false);
    await act(async () => {
      document.querySelector('.talvor-shell')!.classList.add('with-quick-assistant');
    });
    expect(searchRoot().classList.contains('is-compact')).toBe(true);
    await act(async () => {
      document.querySelector('.talvor-shell')!.classList.remove('with-quick-assistant');
    });
    expect(searchRoot().classList.contains('is-compact')).toBe(false);
  });

  it('hands the focus between the inline field and the popover as it folds and unfolds', async () => {
    render(<SearchHeader width={1000} />);
    const inline = screen.getByRole('textbox', { name: 'Search' });
    inline.focus();
    header().dataset.width = '900';
    await resize();
    const popover = screen.getByRole('dialog', { name: 'Search' });
    expect(popover.classList.contains('search-popover-dropdown')).toBe(true);
    expect(document.activeElement).toBe(popover.querySelector('input'));
    header().dataset.width = '1000';
    await resize();
    expect(document.activeElement).toBe(inline);
    expect(document.querySelector('.search-button-compact')?.getAttribute('aria-expanded')).toBe(
      'false',
    );
  });

  it('names the compact button by the text and closes its popover on Escape', async () => {
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    try {
      render(<SearchHeader width={600} initial="milk" />);
      const button = screen.getByRole('button', { name: 'Search: "milk"' });
      expect(button.getAttribute('aria-pressed')).toBe('true');
      expect(button.classList.contains('has-query')).toBe(true);
      expect(button.querySelector('.search-indicator-dot')).not.toBeNull();
      fireEvent.click(button);
      expect(button.classList.contains('is-open')).toBe(true);
      const field = screen.getByRole('dialog', { name: 'Search' }).querySelector('input')!;
      expect(document.activeElement).toBe(field);
      fireEvent.keyDown(field, { key: 'Escape' });
      expect(outside).not.toHaveBeenCalled();
      expect(button.getAttribute('aria-expanded')).toBe('false');
      expect(document.activeElement).toBe(button);
    } finally {
      document.removeEventListener('keydown', outside);
    }
  });

  it('clears the inline text on Escape', () => {
    render(<SearchHeader width={1000} initial="milk" />);
    const inline = screen.getByRole('textbox', { name: 'Search' });
    fireEvent.keyDown(inline, { key: 'Escape' });
    expect(inline).toHaveProperty('value', '');
  });
});

describe('PageFilters', () => {
  it('shows the clear action and the badge only while filters differ from their defaults', () => {
    const onClear = vi.fn();
    const { rerender } = render(
      <PageFilters activeCount={0} onClear={onClear}>
        <button type="button">List</button>
      </PageFilters>,
    );
    expect(screen.queryByRole('button', { name: 'Clear filters' })).toBeNull();
    rerender(
      <PageFilters activeCount={2} onClear={onClear} secondary={<span>Second row</span>}>
        <button type="button">List</button>
      </PageFilters>,
    );
    const filters = document.querySelector('[data-tour="filters"]')!;
    expect(filters.classList.contains('page-actions-filters')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    expect(onClear).toHaveBeenCalledTimes(1);
    expect(filters.nextElementSibling?.textContent).toBe('Second row');

    rerender(
      <PageFilters compact activeCount={3} onClear={onClear}>
        <button type="button">List</button>
      </PageFilters>,
    );
    const toggle = document.querySelector('.page-filters-toggle')!;
    expect(toggle.getAttribute('aria-label')).toBe('Filters');
    expect(toggle.querySelector('.page-filters-count')?.textContent).toBe('3');
    expect(document.querySelector('.page-filters-icons')?.textContent).toContain('Clear filters');
    rerender(
      <PageFilters compact activeCount={0} onClear={onClear}>
        <button type="button">List</button>
      </PageFilters>,
    );
    expect(toggle.querySelector('.page-filters-count')).toBeNull();
  });

  function FilterHeader({ extra }: { extra?: ReactNode }) {
    return (
      <header className="page-header" data-width={400}>
        <div className="page-actions">
          <div className="page-actions-primary" data-width={200} />
          <PageFilters compact activeCount={1}>
            <button type="button" data-width={80}>
              List
            </button>
            <button type="button" data-width={80}>
              Status
            </button>
            <button type="button" data-width={80}>
              View
            </button>
            {extra}
          </PageFilters>
        </div>
      </header>
    );
  }

  const slot = () => document.querySelector<HTMLElement>('.page-filters-slot')!;
  const toggle = () => document.querySelector<HTMLButtonElement>('.page-filters-toggle')!;
  const setFilterWidths = (width: number) => {
    for (const name of ['List', 'Status', 'View']) {
      screen.getByRole('button', { name, hidden: true }).dataset.width = String(width);
    }
  };

  it('folds into the toggle when the header lacks room, with a 12 px margin to unfold', async () => {
    render(<FilterHeader />);
    // 200 + 3 x 80 = 440 px needed in 400.
    expect(slot().classList.contains('is-narrow')).toBe(true);
    expect(toggle().dataset.visible).toBe('true');
    expect(slot().dataset.open).toBe('false');
    expect(slot().hasAttribute('inert')).toBe(true);
    fireEvent.click(toggle());
    expect(slot().dataset.open).toBe('true');
    expect(slot().hasAttribute('inert')).toBe(false);
    fireEvent.keyDown(screen.getByRole('button', { name: 'List' }), { key: 'Escape' });
    expect(slot().dataset.open).toBe('false');
    expect(document.activeElement).toBe(toggle());

    setFilterWidths(65); // 395 px: fits, but not with the margin
    await resize();
    expect(slot().classList.contains('is-narrow')).toBe(true);
    setFilterWidths(60); // 380 px
    await resize();
    expect(slot().classList.contains('is-narrow')).toBe(false);
    expect(toggle().hasAttribute('hidden')).toBe(true);
    // The toggle had the focus, so the first filter takes it.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'List' }));
    setFilterWidths(66); // 398 px: unfolded, so no margin
    await resize();
    expect(slot().classList.contains('is-narrow')).toBe(false);
    // Folding while a filter has the focus opens the popover around it.
    setFilterWidths(80);
    await resize();
    expect(slot().classList.contains('is-narrow')).toBe(true);
    expect(slot().dataset.open).toBe('true');
  });

  it('closes the open popover on a press outside it and on Escape from anywhere', () => {
    render(
      <>
        <FilterHeader />
        <button type="button">Week</button>
      </>,
    );
    fireEvent.click(toggle());
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Status' }));
    expect(slot().dataset.open).toBe('true');
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Week' }));
    expect(slot().dataset.open).toBe('false');

    fireEvent.click(toggle());
    (document.activeElement as HTMLElement | null)?.blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(slot().dataset.open).toBe('false');
    expect(document.activeElement).toBe(toggle());

    // A key that a control inside already handled leaves the popover open.
    fireEvent.click(toggle());
    const handled = new KeyboardEvent('keydown', {
      key: 'Escape',
      bubbles: true,
      cancelable: true,
    });
    handled.preventDefault();
    document.body.dispatchEvent(handled);
    expect(slot().dataset.open).toBe('true');
  });

  it('closes the open popover when the focus moves on to something outside it, or a filter leads elsewhere', () => {
    render(
      <>
        <FilterHeader
          extra={
            <button type="button" data-width={0} data-leaves-filters="">
              Manage Lists
            </button>
          }
        />
        <button type="button">Manager</button>
      </>,
    );
    fireEvent.click(toggle());
    act(() => screen.getByRole('button', { name: 'Status' }).focus());
    expect(slot().dataset.open).toBe('true');
    act(() => toggle().focus());
    expect(slot().dataset.open).toBe('true');
    // A panel that one of the filters opened takes the focus.
    act(() => screen.getByRole('button', { name: 'Manager' }).focus());
    expect(slot().dataset.open).toBe('false');
    // Or does not: the action that opened it is done with the filters all the same.
    fireEvent.click(toggle());
    fireEvent.click(screen.getByRole('button', { name: 'Status' }));
    expect(slot().dataset.open).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Manage Lists' }));
    expect(slot().dataset.open).toBe('false');
  });
});

describe('PriorityFilter', () => {
  const ALL: Priority[] = ['none', 'low', 'medium', 'high'];

  it.each<[string, Priority[], Priority, Priority[]]>([
    ['narrows "all" to the one pressed', ALL, 'high', ['high']],
    ['adds another', ['high'], 'low', ['low', 'high']],
    ['removes one of several', ['low', 'high'], 'high', ['low']],
    ['brings back all four instead of none', ['high'], 'high', ALL],
  ])('%s', (_case, selected, pressed, expected) => {
    expect(togglePriority(selected, pressed)).toEqual(expected);
  });

  it('presses "All" or the chosen priorities', () => {
    function Filter() {
      const [selected, setSelected] = useState<Priority[]>(ALL);
      return <PriorityFilter selected={selected} onChange={setSelected} />;
    }
    render(<Filter />);
    const pressed = () =>
      screen
        .getAllByRole('button')
        .filter((button) => button.getAttribute('aria-pressed') === 'true')
        .map((button) => button.getAttribute('aria-label') ?? button.textContent);
    expect(screen.getByRole('group', { name: 'Priority filter' })).toBeTruthy();
    expect(pressed()).toEqual(['All']);
    const high = screen.getByRole('button', { name: 'High' });
    expect(high.getAttribute('title')).toBe('High priority');
    expect(high.classList.contains('priority-high')).toBe(true);
    fireEvent.click(high);
    expect(pressed()).toEqual(['High']);
    fireEvent.click(high);
    expect(pressed()).toEqual(['All']);
  });
});

describe('collection parts', () => {
  it('lays out the toolbar and reports the layout, search and create', () => {
    const onModeChange = vi.fn();
    const onCreate = vi.fn();
    render(
      <CollectionToolbar
        mode="grid"
        onModeChange={onModeChange}
        layoutLabel="Note layout"
        query=""
        onQueryChange={() => {}}
        searchLabel="Search notes"
        primaryActions={<button type="button">Starred only</button>}
        filters={<span className="test-filters" />}
        createLabel="Create note"
        onCreate={onCreate}
      />,
    );
    const layout = screen.getByRole('group', { name: 'Note layout' });
    expect(screen.getByRole('button', { name: 'Grid' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'List' }));
    expect(onModeChange).toHaveBeenCalledWith('list');
    expect(layout.nextElementSibling?.getAttribute('data-tour')).toBe('search');
    const actions = document.querySelector('.page-actions')!;
    expect([...actions.children].map((child) => child.className)).toEqual([
      'page-actions-primary',
      'test-filters',
      'collection-star-action',
    ]);
    const create = screen.getByRole('button', { name: 'Create note' });
    expect(create.textContent).toBe('Create');
    fireEvent.click(create);
    expect(onCreate).toHaveBeenCalledTimes(1);
  });

  it('renders the card header and time stamp', () => {
    const onOpen = vi.fn();
    render(
      <>
        <NoteCardHeader title="Groceries" starred onOpen={onOpen} />
        <EntityTimestamp at="2026-03-10T02:00:00.000Z" label="Updated 10/03/2026" />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Groceries' }));
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.note-starred')).not.toBeNull();
    const time = document.querySelector('time.entity-timestamp')!;
    expect(time.getAttribute('datetime')).toBe('2026-03-10T02:00:00.000Z');
    expect(time.textContent).toBe('Updated 10/03/2026');
  });

  it('offers the status filter as a marked, non-searchable select', () => {
    const onChange = vi.fn();
    render(
      <EntityStatusFilter
        label="Status"
        value="paused"
        inactiveValue="paused"
        onChange={onChange}
      />,
    );
    const trigger = screen.getByRole('button', { name: 'Status' });
    expect(trigger.dataset.active).toBe('true');
    expect(trigger.getAttribute('title')).toBe('Status: Inactive');
    fireEvent.click(trigger);
    expect(screen.queryByRole('combobox')).toBeNull();
    fireEvent.click(screen.getByRole('option', { name: /Active/ }));
    expect(onChange).toHaveBeenCalledWith('active');
  });
});
