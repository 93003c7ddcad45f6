// @vitest-environment happy-dom
// Page-header tooltips: titles move away, one tooltip shows on hover or focus and hides on demand.
import { fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyTitleLabels } from '../title-labels';
import { installHeaderTooltips, placeTooltip } from './header-tooltips';

let stop: (() => void) | null = null;

beforeEach(() => {
  document.body.innerHTML = `
    <div class="page-header">
      <button
        id="filter"
        title="Filter tasks"
        aria-describedby="hint"
        style="--surface: #102030; --text: #fafafa; --border: #445566"
      ></button>
      <button id="save">Save</button>
      <details><summary id="more" data-tooltip="More">…</summary></details>
    </div>
    <span id="hint">hint</span>
    <button id="outside" title="Outside">x</button>`;
});

afterEach(() => {
  stop?.();
  stop = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

const el = (id: string) => document.getElementById(id)!;
const tooltip = () => document.querySelector<HTMLElement>('.collection-tooltip')!;
const visible = () => !tooltip().hidden;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// The tooltips as the shell has them: the frame's title labels move the header's titles (applied
// to the header here, so the title outside it stays), the tooltips show them.
function install(): () => void {
  const stopLabels = applyTitleLabels(document.querySelector('.page-header')!);
  const stopTooltips = installHeaderTooltips(document);
  return () => {
    stopTooltips();
    stopLabels();
  };
}

// Focus as Tab gives it: a key first, then the focus.
function focusByKey(element: Element) {
  fireEvent.keyDown(document.body, { key: 'Tab' });
  fireEvent.focusIn(element);
}

function hover(element: Element, pointerType = 'mouse') {
  fireEvent.pointerOver(element, { pointerType });
}

describe('installHeaderTooltips', () => {
  it('moves header titles to the tooltip attribute, now and on later changes, and only there', async () => {
    stop = install();
    expect(el('filter').hasAttribute('title')).toBe(false);
    expect(el('filter').getAttribute('data-tooltip')).toBe('Filter tasks');
    // An icon-only button keeps its title as its name.
    expect(el('filter').getAttribute('aria-label')).toBe('Filter tasks');
    expect(el('outside').getAttribute('title')).toBe('Outside');

    el('save').setAttribute('title', 'Save the list');
    const added = document.createElement('button');
    added.setAttribute('title', 'Added later');
    document.querySelector('.page-header')!.append(added);
    await flush();
    expect(el('save').getAttribute('data-tooltip')).toBe('Save the list');
    expect(el('save').hasAttribute('aria-label')).toBe(false);
    expect(added.getAttribute('data-tooltip')).toBe('Added later');
    expect(document.querySelectorAll('.page-header [title]')).toHaveLength(0);
  });

  it('shows after 350 ms of mouse hover, never for touch, and at once on focus', () => {
    vi.useFakeTimers();
    stop = install();
    expect(tooltip().getAttribute('role')).toBe('tooltip');
    expect(tooltip().parentElement).toBe(document.body);

    hover(el('filter'), 'touch');
    vi.advanceTimersByTime(1000);
    expect(visible()).toBe(false);
    fireEvent.pointerOut(el('filter'), { pointerType: 'touch' });

    hover(el('filter'));
    vi.advanceTimersByTime(349);
    expect(visible()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(visible()).toBe(true);
    expect(tooltip().textContent).toBe('Filter tasks');
    expect(tooltip().style.getPropertyValue('--surface')).toBe('#102030');
    expect(el('filter').getAttribute('aria-describedby')).toBe(`hint ${tooltip().id}`);

    fireEvent.pointerOut(el('filter'), { pointerType: 'mouse' });
    expect(visible()).toBe(false);
    expect(el('filter').getAttribute('aria-describedby')).toBe('hint');

    // Leaving before the delay ends shows nothing.
    hover(el('save'));
    vi.advanceTimersByTime(200);
    fireEvent.pointerOut(el('save'), { pointerType: 'mouse' });
    vi.advanceTimersByTime(500);
    expect(visible()).toBe(false);

    focusByKey(el('save'));
    expect(visible()).toBe(true);
    expect(tooltip().textContent).toBe('Save');
    fireEvent.focusOut(el('save'));
    expect(visible()).toBe(false);
    expect(el('save').hasAttribute('aria-describedby')).toBe(false);
  });

  it('shows nothing for focus that follows a click or comes back from a panel closed by a click', () => {
    stop = install();
    fireEvent.pointerDown(el('filter'));
    fireEvent.focusIn(el('filter'));
    expect(visible()).toBe(false);
    // A panel opened by that click closes with a click on its own button and gives focus back.
    fireEvent.pointerDown(el('outside'));
    fireEvent.focusIn(el('filter'));
    expect(visible()).toBe(false);
    // Closed with Escape instead, the focus given back is the keyboard's.
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.focusIn(el('filter'));
    expect(visible()).toBe(true);
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
    ['Enter', () => fireEvent.keyDown(el('filter'), { key: 'Enter' })],
    ['Space', () => fireEvent.keyDown(el('filter'), { key: ' ' })],
    ['a scroll', () => fireEvent.scroll(document.body)],
    ['a pointer press', () => fireEvent.pointerDown(el('outside'))],
    ['a window resize', () => window.dispatchEvent(new Event('resize'))],
  ])('hides on %s', (_name, trigger) => {
    stop = install();
    focusByKey(el('filter'));
    expect(visible()).toBe(true);
    trigger();
    expect(visible()).toBe(false);
    expect(el('filter').getAttribute('aria-describedby')).toBe('hint');
  });

  it('hides when the element is removed or expanded, and never shows for an open summary', async () => {
    stop = install();
    focusByKey(el('filter'));
    el('filter').setAttribute('aria-expanded', 'true');
    await flush();
    expect(visible()).toBe(false);
    focusByKey(el('filter'));
    expect(visible()).toBe(false);

    focusByKey(el('save'));
    el('save').remove();
    await flush();
    expect(visible()).toBe(false);

    (el('more').parentElement as HTMLDetailsElement).open = true;
    focusByKey(el('more'));
    expect(visible()).toBe(false);
  });

  it.each([
    ['made inert', (panel: HTMLElement) => panel.setAttribute('inert', '')],
    ['hidden', (panel: HTMLElement) => (panel.hidden = true)],
    [
      'hidden from assistive technology',
      (panel: HTMLElement) => panel.setAttribute('aria-hidden', 'true'),
    ],
  ])(
    'hides when the popover around the element is %s while it stays in the page',
    async (_, close) => {
      const panel = document.createElement('div');
      panel.append(el('filter'));
      document.querySelector('.page-header')!.append(panel);
      stop = install();
      focusByKey(el('filter'));
      expect(visible()).toBe(true);
      close(panel);
      await flush();
      expect(visible()).toBe(false);
      focusByKey(el('filter'));
      expect(visible()).toBe(false);
    },
  );

  it("does no work on the screens' redraws unless a tooltip shows or is about to", async () => {
    // Every callback the tooltips' own observers of the document get, whatever they observe.
    const Platform = MutationObserver;
    let heard = 0;
    vi.stubGlobal(
      'MutationObserver',
      class extends Platform {
        constructor(callback: MutationCallback) {
          super((records, observer) => {
            heard += 1;
            callback(records, observer);
          });
        }
      },
    );
    const stopTooltips = installHeaderTooltips(document);
    vi.unstubAllGlobals();
    stop = stopTooltips;
    // A screen redraws: nodes come and go, classes, styles and states change, in and out of the
    // header.
    const redraw = async () => {
      const header = document.querySelector('.page-header')!;
      const row = document.createElement('div');
      row.className = 'row';
      header.append(row);
      row.setAttribute('style', 'color: red');
      row.setAttribute('aria-expanded', 'false');
      el('outside').classList.toggle('is-active');
      document.body.append(document.createElement('section'));
      row.remove();
      await flush();
    };
    const heardDuring = async (what: () => Promise<void>) => {
      const before = heard;
      await what();
      return heard - before;
    };

    expect(await heardDuring(redraw)).toBe(0);
    // Hovering: about to show, so a redraw is looked at (the button may go).
    hover(el('save'));
    expect(await heardDuring(redraw)).toBeGreaterThan(0);
    fireEvent.pointerOut(el('save'), { relatedTarget: document.body });
    expect(await heardDuring(redraw)).toBe(0);
    // Shown by a key: looked at while it shows, no more once it is hidden.
    focusByKey(el('save'));
    expect(visible()).toBe(true);
    expect(await heardDuring(redraw)).toBeGreaterThan(0);
    fireEvent.focusOut(el('save'));
    expect(visible()).toBe(false);
    expect(await heardDuring(redraw)).toBe(0);
  });

  it('uses a manual popover where the platform has one, and cleans up when stopped', () => {
    const proto = HTMLElement.prototype as Partial<HTMLElement>;
    const shown: string[] = [];
    proto.showPopover = function (this: HTMLElement) {
      shown.push('show');
    };
    proto.hidePopover = function (this: HTMLElement) {
      shown.push('hide');
    };
    try {
      stop = install();
      expect(tooltip().getAttribute('popover')).toBe('manual');
      focusByKey(el('filter'));
      focusByKey(el('save'));
      fireEvent.keyDown(document.body, { key: 'Escape' });
      expect(shown).toEqual(['show', 'hide', 'show', 'hide']);
      stop();
      stop = null;
      expect(document.querySelector('.collection-tooltip')).toBeNull();
    } finally {
      delete proto.showPopover;
      delete proto.hidePopover;
    }
  });
});

describe('placeTooltip', () => {
  const viewport = { width: 800, height: 600 };
  const tip = { width: 100, height: 30 };
  it.each([
    [
      'centred 8 px below',
      { top: 100, bottom: 130, left: 300, width: 40 },
      { top: 138, left: 270 },
    ],
    [
      'above near the bottom',
      { top: 540, bottom: 570, left: 300, width: 40 },
      { top: 502, left: 270 },
    ],
    [
      'kept 8 px from the left',
      { top: 100, bottom: 130, left: 0, width: 20 },
      { top: 138, left: 8 },
    ],
    [
      'kept 8 px from the right',
      { top: 100, bottom: 130, left: 780, width: 20 },
      { top: 138, left: 692 },
    ],
    [
      'kept 8 px from the top',
      { top: 10, bottom: 580, left: 300, width: 40 },
      { top: 8, left: 270 },
    ],
  ])('places it %s', (_case, anchor, expected) => {
    expect(placeTooltip(anchor, tip, viewport)).toEqual(expected);
  });
});
