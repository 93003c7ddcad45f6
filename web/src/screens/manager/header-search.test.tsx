// @vitest-environment happy-dom
// The header search: where its popover goes and what closes it.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { HeaderSearch, placeHeaderSearch } from './header-search';

afterEach(cleanup);

function Search({ disabled = false }: { disabled?: boolean }) {
  const [value, setValue] = useState('');
  return (
    <>
      <HeaderSearch value={value} onChange={setValue} disabled={disabled} />
      <button type="button">Elsewhere</button>
    </>
  );
}

const trigger = () => screen.getByRole('button', { name: 'Search' });
const field = () => screen.getByRole('textbox', { name: 'Search' }) as HTMLInputElement;

describe('HeaderSearch', () => {
  it('opens into a focused field, marks a text and closes on Escape with the focus back', () => {
    render(<Search />);
    fireEvent.click(trigger());
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    expect(document.activeElement).toBe(field());
    fireEvent.change(field(), { target: { value: 'plan' } });
    expect(trigger().classList.contains('is-active')).toBe(true);
    fireEvent.keyDown(field(), { key: 'Escape' });
    expect(trigger().getAttribute('aria-expanded')).toBe('false');
    expect(document.activeElement).toBe(trigger());
  });

  it('closes on a press or focus outside, but not inside', () => {
    render(<Search />);
    fireEvent.click(trigger());
    fireEvent.pointerDown(field());
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Elsewhere' }));
    expect(trigger().getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(trigger());
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    act(() => screen.getByRole('button', { name: 'Elsewhere' }).focus());
    expect(trigger().getAttribute('aria-expanded')).toBe('false');
  });

  it('closes when disabled and stays closed when enabled again', () => {
    const view = render(<Search />);
    fireEvent.click(trigger());
    view.rerender(<Search disabled />);
    expect(trigger().getAttribute('aria-expanded')).toBe('false');
    view.rerender(<Search />);
    expect(trigger().getAttribute('aria-expanded')).toBe('false');
  });

  it.each([
    ['right-aligned 8 px below the trigger', 1024, '', 300, { left: '100px', width: '200px' }],
    ['with the trigger’s search width', 1024, '320px', 400, { left: '80px', width: '320px' }],
    ['kept 12 px inside the window', 1024, '', 150, { left: '12px', width: '200px' }],
    ['no wider than the window allows', 150, '', 140, { left: '12px', width: '126px' }],
  ])('is placed %s', (_case, viewport, width, right, expected) => {
    window.innerWidth = viewport;
    const anchor = document.createElement('button');
    if (width) anchor.style.setProperty('--page-search-width', width);
    document.body.append(anchor);
    anchor.getBoundingClientRect = () =>
      ({ left: right - 32, right, top: 8, bottom: 40, width: 32, height: 32 }) as DOMRect;
    const popover = document.createElement('div');
    placeHeaderSearch(anchor, popover);
    expect({ left: popover.style.left, width: popover.style.width }).toEqual(expected);
    expect(popover.style.top).toBe('48px');
    anchor.remove();
  });
});
