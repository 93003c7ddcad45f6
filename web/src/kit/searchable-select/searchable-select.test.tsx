// @vitest-environment happy-dom
// The select control: trigger texts, opening and closing, keyboard use, choosing, the create and
// manage footers, and where the panel goes.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  SearchableSelect,
  type SearchableSelectOption,
  type SearchableSelectProps,
} from './searchable-select';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const OPTIONS: SearchableSelectOption[] = [
  { value: 'all', label: 'All lists' },
  { value: 'work', label: 'Work', description: 'Office things' },
  { value: 'home', label: 'Home', disabled: true },
  { value: 'errands', label: 'Errands' },
  { value: 'garden', label: 'Garden' },
];

const trigger = () => screen.getByRole('button', { name: 'List' });
const panel = () => document.querySelector<HTMLElement>('.searchable-select-panel');
const searchInput = () => screen.getByRole('combobox', { name: 'Search: List' });
const highlightedLabel = () =>
  document.querySelector('.searchable-select-option[data-active] .searchable-select-label')
    ?.textContent;

function renderSingle(props: Partial<SearchableSelectProps> = {}) {
  const onChange = vi.fn();
  const view = render(
    <SearchableSelect
      label="List"
      value="all"
      options={OPTIONS}
      onChange={onChange}
      {...(props as Partial<{ multiple?: false }>)}
    />,
  );
  return { onChange, ...view };
}

describe('SearchableSelect trigger', () => {
  it.each([
    ['the placeholder for the empty value, though an option has it', 'all', 'Lists', 'Lists'],
    ['the chosen label', 'work', 'Lists', 'Work'],
    ['the label without a placeholder', 'all', undefined, 'List'],
  ])('shows %s', (_case, value, placeholder, text) => {
    render(
      <SearchableSelect
        label="List"
        value={value}
        emptyValue="all"
        placeholder={placeholder}
        options={OPTIONS}
        onChange={() => {}}
      />,
    );
    expect(trigger().querySelector('.searchable-select-value')?.textContent).toBe(text);
  });

  it('counts the chosen values in multiple mode and names them in an icon-only tooltip', () => {
    const { rerender } = render(
      <SearchableSelect
        multiple
        label="Tags"
        value={['work', 'garden']}
        options={OPTIONS}
        onChange={() => {}}
      />,
    );
    const button = screen.getByRole('button', { name: 'Tags' });
    expect(button.querySelector('.searchable-select-value')?.textContent).toBe('Work, Garden');
    // Each name keeps its direction to itself, away from the comma and the next name.
    expect(
      [...button.querySelectorAll('.searchable-select-value bdi')].map((name) => name.textContent),
    ).toEqual(['Work', 'Garden']);
    expect(button.querySelector('.searchable-select-count')?.textContent).toBe('2');
    rerender(
      <SearchableSelect
        multiple
        iconOnly
        active
        label="Tags"
        value={['work', 'garden']}
        options={OPTIONS}
        onChange={() => {}}
      />,
    );
    expect(button.getAttribute('title')).toBe('Tags: Work, Garden');
    expect(button.dataset.active).toBe('true');
  });

  it('shows no count in multiple mode while nothing is chosen', () => {
    render(
      <SearchableSelect multiple label="Tags" value={[]} options={OPTIONS} onChange={() => {}} />,
    );
    const button = screen.getByRole('button', { name: 'Tags' });
    expect(button.querySelector('.searchable-select-value')?.textContent).toBe('Tags');
    expect(button.querySelector('.searchable-select-count')).toBeNull();
  });
});

describe('SearchableSelect opening and closing', () => {
  it('opens as a plain panel where popovers are missing, and a second click closes it', () => {
    const { onChange } = renderSingle({ value: 'errands' });
    fireEvent.click(trigger());
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    expect(panel()?.classList.contains('searchable-select-fallback-open')).toBe(true);
    expect(panel()?.hasAttribute('popover')).toBe(false);
    expect(document.activeElement).toBe(searchInput());
    // The chosen option is the active one, without the keyboard highlight.
    expect(highlightedLabel()).toBeUndefined();
    fireEvent.keyDown(searchInput(), { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('errands');
    expect(panel()).toBeNull();
    fireEvent.click(trigger());
    expect(panel()).not.toBeNull();
    fireEvent.click(trigger());
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(trigger());
  });

  it('uses the browser popover where there is one and closes when the browser dismisses it', () => {
    const shown: HTMLElement[] = [];
    HTMLElement.prototype.showPopover = function (this: HTMLElement) {
      shown.push(this);
    };
    try {
      renderSingle();
      fireEvent.click(trigger());
      expect(panel()?.getAttribute('popover')).toBe('auto');
      expect(panel()?.classList.contains('searchable-select-fallback-open')).toBe(false);
      expect(shown).toEqual([panel()]);
      const dismissed = new Event('toggle');
      Object.assign(dismissed, { newState: 'closed' });
      act(() => {
        panel()!.dispatchEvent(dismissed);
      });
      expect(panel()).toBeNull();
    } finally {
      delete (HTMLElement.prototype as Partial<HTMLElement>).showPopover;
    }
  });

  it('closes on Escape (focus back on the trigger) and on a press outside', () => {
    render(
      <>
        <SearchableSelect label="List" value="all" options={OPTIONS} onChange={() => {}} />
        <button type="button">Elsewhere</button>
      </>,
    );
    fireEvent.click(trigger());
    fireEvent.keyDown(searchInput(), { key: 'Escape' });
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(trigger());
    fireEvent.click(trigger());
    fireEvent.pointerDown(searchInput());
    expect(panel()).not.toBeNull();
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Elsewhere' }));
    expect(panel()).toBeNull();
  });

  it('does not open while disabled', () => {
    renderSingle({ disabled: true });
    fireEvent.click(trigger());
    fireEvent.keyDown(trigger(), { key: 'ArrowDown' });
    expect(panel()).toBeNull();
  });
});

describe('SearchableSelect keyboard', () => {
  it('moves over the enabled matches with wrap-around and chooses with Enter', () => {
    const { onChange } = renderSingle();
    fireEvent.keyDown(trigger(), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(searchInput());
    expect(highlightedLabel()).toBe('All lists');
    fireEvent.keyDown(searchInput(), { key: 'ArrowUp' });
    expect(highlightedLabel()).toBe('Garden');
    fireEvent.keyDown(searchInput(), { key: 'ArrowDown' });
    expect(highlightedLabel()).toBe('All lists');
    fireEvent.keyDown(searchInput(), { key: 'ArrowDown' });
    fireEvent.keyDown(searchInput(), { key: 'ArrowDown' });
    // "Home" is disabled and skipped.
    expect(highlightedLabel()).toBe('Errands');
    expect(searchInput().getAttribute('aria-activedescendant')).toBe(
      document.querySelector('.searchable-select-option[data-active]')?.id,
    );
    fireEvent.keyDown(searchInput(), { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('errands');
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(trigger());
  });

  it('leaves Home and End to the caret unless Alt is held', () => {
    renderSingle();
    fireEvent.keyDown(trigger(), { key: 'ArrowDown' });
    fireEvent.keyDown(searchInput(), { key: 'ArrowDown' });
    expect(fireEvent.keyDown(searchInput(), { key: 'End' })).toBe(true);
    expect(highlightedLabel()).toBe('Work');
    expect(fireEvent.keyDown(searchInput(), { key: 'End', altKey: true })).toBe(false);
    expect(highlightedLabel()).toBe('Garden');
    expect(fireEvent.keyDown(searchInput(), { key: 'Home' })).toBe(true);
    expect(highlightedLabel()).toBe('Garden');
    fireEvent.keyDown(searchInput(), { key: 'Home', altKey: true });
    expect(highlightedLabel()).toBe('All lists');
  });

  it('filters by label, restarts at the first match, and says when nothing matches', () => {
    const { onChange } = renderSingle();
    fireEvent.click(trigger());
    fireEvent.change(searchInput(), { target: { value: '  RR ' } });
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual(['Errands']);
    expect(highlightedLabel()).toBe('Errands');
    fireEvent.keyDown(searchInput(), { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('errands');
    fireEvent.click(trigger());
    fireEvent.change(searchInput(), { target: { value: 'zzz' } });
    expect(screen.queryAllByRole('option')).toEqual([]);
    expect(screen.getByText('No results found.')).toBeTruthy();
    fireEvent.keyDown(searchInput(), { key: 'Enter' });
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('lets a panel without search take arrows, Home, End, Enter and Space itself', () => {
    const { onChange } = renderSingle({ searchable: false });
    fireEvent.click(trigger());
    const list = screen.getByRole('listbox', { name: 'List' });
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(document.activeElement).toBe(list);
    fireEvent.keyDown(list, { key: 'End' });
    expect(highlightedLabel()).toBe('Garden');
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(highlightedLabel()).toBe('All lists');
    fireEvent.keyDown(list, { key: 'ArrowUp' });
    fireEvent.keyDown(list, { key: 'ArrowUp' });
    expect(highlightedLabel()).toBe('Errands');
    fireEvent.keyDown(list, { key: 'Home' });
    fireEvent.keyDown(list, { key: ' ' });
    expect(onChange).toHaveBeenLastCalledWith('all');
    fireEvent.click(trigger());
    fireEvent.keyDown(screen.getByRole('listbox'), { key: 'ArrowDown' });
    fireEvent.keyDown(screen.getByRole('listbox'), { key: 'Enter' });
    expect(onChange).toHaveBeenLastCalledWith('work');
  });
});

describe('SearchableSelect choosing', () => {
  it('toggles values in multiple mode and stays open; ignores disabled options', () => {
    const changes: string[][] = [];
    function Tags() {
      const [value, setValue] = useState<string[]>(['work']);
      return (
        <SearchableSelect
          multiple
          label="List"
          value={value}
          options={OPTIONS}
          onChange={(next) => {
            changes.push(next);
            setValue(next);
          }}
        />
      );
    }
    render(<Tags />);
    fireEvent.click(trigger());
    expect(screen.getByRole('listbox').getAttribute('aria-multiselectable')).toBe('true');
    fireEvent.click(screen.getByRole('option', { name: /Garden/ }));
    fireEvent.click(screen.getByRole('option', { name: /Work/ }));
    fireEvent.click(screen.getByRole('option', { name: /Home/ }));
    expect(changes).toEqual([['work', 'garden'], ['garden']]);
    expect(panel()).not.toBeNull();
    expect(screen.getByRole('option', { name: /Garden/ }).getAttribute('aria-selected')).toBe(
      'true',
    );
    expect(trigger().querySelector('.searchable-select-count')?.textContent).toBe('1');
  });

  it('makes a pointed-at option active without the highlight', () => {
    renderSingle();
    fireEvent.keyDown(trigger(), { key: 'ArrowDown' });
    fireEvent.mouseMove(screen.getByRole('option', { name: /Errands/ }));
    expect(highlightedLabel()).toBeUndefined();
    fireEvent.keyDown(searchInput(), { key: 'ArrowDown' });
    expect(highlightedLabel()).toBe('Garden');
  });
});

describe('SearchableSelect footers', () => {
  const createFooter = () =>
    document.querySelector<HTMLButtonElement>(
      '.searchable-select-footer:not(.searchable-select-manage)',
    );

  it('offers to create only a label that no option has, in any case', () => {
    renderSingle({ onCreate: vi.fn() });
    fireEvent.click(trigger());
    fireEvent.change(searchInput(), { target: { value: 'wORK' } });
    expect(createFooter()).toBeNull();
    fireEvent.change(searchInput(), { target: { value: '   ' } });
    expect(createFooter()).toBeNull();
    fireEvent.change(searchInput(), { target: { value: '  Workshop ' } });
    expect(createFooter()?.textContent).toBe('Create: Workshop');
  });

  it('creates with the trimmed text and clears the search; a failure keeps it for a retry', async () => {
    let fail = true;
    const onCreate = vi.fn(async () => {
      if (fail) throw new Error('NETWORK');
    });
    renderSingle({ onCreate });
    fireEvent.click(trigger());
    fireEvent.change(searchInput(), { target: { value: ' Workshop ' } });
    await act(async () => {
      fireEvent.click(createFooter()!);
    });
    expect(onCreate).toHaveBeenLastCalledWith('Workshop');
    expect(screen.getByRole('alert').textContent).toBe('Could not create tag. Retry.');
    expect(searchInput()).toHaveProperty('value', ' Workshop ');
    expect(panel()).not.toBeNull();
    fail = false;
    await act(async () => {
      fireEvent.click(createFooter()!);
    });
    expect(onCreate).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(searchInput()).toHaveProperty('value', '');
  });

  it('keeps the panel and refuses a second create while one runs', async () => {
    let finish = () => {};
    const onCreate = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { onChange } = renderSingle({ onCreate });
    fireEvent.click(trigger());
    fireEvent.change(searchInput(), { target: { value: 'Wo' } });
    fireEvent.click(createFooter()!);
    expect(createFooter()?.textContent).toBe('Saving...');
    expect(trigger()).toHaveProperty('disabled', true);
    fireEvent.click(createFooter()!);
    fireEvent.keyDown(searchInput(), { key: 'Escape' });
    fireEvent.click(screen.getByRole('option', { name: /Work/ }));
    expect(onCreate).toHaveBeenCalledTimes(1);
    expect(onChange).not.toHaveBeenCalled();
    expect(panel()).not.toBeNull();
    await act(async () => finish());
    expect(trigger()).toHaveProperty('disabled', false);
  });

  it('closes before running the manage action', () => {
    const onManage = vi.fn(() => expect(panel()).not.toBeNull());
    renderSingle({ onManage, manageLabel: 'Manage Lists' });
    fireEvent.click(trigger());
    fireEvent.click(screen.getByRole('button', { name: 'Manage Lists' }));
    expect(onManage).toHaveBeenCalledTimes(1);
    expect(panel()).toBeNull();
    cleanup();
    renderSingle({ onManage: () => {} });
    fireEvent.click(trigger());
    expect(screen.getByRole('button', { name: 'Manage' })).toBeTruthy();
  });
});

describe('SearchableSelect placement', () => {
  function openAt(box: { top: number; bottom: number; left: number; width: number }, height = 800) {
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(height);
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(1000);
    renderSingle({ searchable: false });
    vi.spyOn(trigger(), 'getBoundingClientRect').mockReturnValue({
      ...box,
      right: box.left + box.width,
      height: box.bottom - box.top,
      x: box.left,
      y: box.top,
      toJSON: () => ({}),
    });
    fireEvent.click(trigger());
    return panel()!;
  }

  it('opens below with a 6 px gap when there is room', () => {
    const placed = openAt({ top: 100, bottom: 130, left: 990, width: 120 });
    expect(placed.dataset.placement).toBe('bottom');
    expect(placed.style.top).toBe('136px');
    expect(placed.style.maxHeight).toBe('360px');
    // At least 176 px wide without search, and kept 12 px inside the window.
    expect(placed.style.width).toBe('176px');
    expect(placed.style.left).toBe(`${1000 - 12 - 176}px`);
  });

  it('opens upwards near the bottom when there is more room above', () => {
    const placed = openAt({ top: 600, bottom: 630, left: 40, width: 300 });
    expect(placed.dataset.placement).toBe('top');
    expect(placed.style.bottom).toBe(`${800 - 600 + 6}px`);
    expect(placed.style.maxHeight).toBe('360px');
    expect(placed.style.width).toBe('300px');
  });

  it('is still 100 px high when neither side has that much room', () => {
    const placed = openAt({ top: 70, bottom: 100, left: 40, width: 100 }, 180);
    expect(placed.dataset.placement).toBe('bottom');
    expect(placed.style.maxHeight).toBe('100px');
  });
});
