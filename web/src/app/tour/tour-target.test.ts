// @vitest-environment happy-dom
// Finding a step's element: only shown, sized elements inside the right module count, and a search
// that finds none in time gives up.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { findTarget, isShown, waitForTarget } from './tour-target';

// happy-dom lays nothing out: elements marked with data-box get a size.
function withLayout() {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const box = this.getAttribute('data-box');
    if (!box) return new DOMRect(0, 0, 0, 0);
    const [x, y, width, height] = box.split(' ').map(Number);
    return new DOMRect(x, y, width, height);
  });
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('findTarget', () => {
  it.each([
    ['hidden', '<div hidden><b data-tour="search" data-box="0 0 10 10"></b></div>'],
    ['inert', '<div inert><b data-tour="search" data-box="0 0 10 10"></b></div>'],
    [
      'aria-hidden',
      '<div aria-hidden="true"><b data-tour="search" data-box="0 0 10 10"></b></div>',
    ],
    ['invisible', '<b data-tour="search" style="visibility:hidden" data-box="0 0 10 10"></b>'],
    ['transparent', '<b data-tour="search" style="opacity:0" data-box="0 0 10 10"></b>'],
    ['zero-size', '<b data-tour="search" data-box="0 0 0 10"></b>'],
    ['unsized', '<b data-tour="search"></b>'],
  ])('skips a %s candidate for the next shown one', (_, skipped) => {
    withLayout();
    document.body.innerHTML = `<main data-guide-module="notes">${skipped}<i data-tour="search" data-box="5 5 20 20"></i></main>`;
    expect(findTarget({ module: 'notes', target: 'search', workspace: false })?.tagName).toBe('I');
  });

  it('looks only inside the content area of the step module', () => {
    withLayout();
    document.body.innerHTML =
      '<main data-guide-module="tasks"><b data-tour="create" data-box="0 0 10 10"></b></main>';
    expect(findTarget({ module: 'notes', target: 'create', workspace: false })).toBeNull();
    expect(findTarget({ module: 'tasks', target: 'create', workspace: false })).not.toBeNull();
  });

  it('takes the search root itself and selectors for workspace steps, inside the window only', () => {
    withLayout();
    document.body.innerHTML = `<div class="talvor-shell" data-box="0 0 800 600">
      <b data-tour="account" data-box="5000 10 20 20"></b>
      <main id="content" data-box="200 0 600 600"></main></div>`;
    expect(findTarget({ module: 'dashboard', target: '#content', workspace: true })?.id).toBe(
      'content',
    );
    expect(findTarget({ module: 'dashboard', target: 'account', workspace: true })).toBeNull();
    const shell = document.querySelector('.talvor-shell')!;
    shell.setAttribute('data-tour', 'whole');
    expect(findTarget({ module: 'dashboard', target: 'whole', workspace: true })).toBe(shell);
    expect(isShown(shell.querySelector('[data-tour="account"]')!, false)).toBe(true);
  });
});

describe('waitForTarget', () => {
  it('takes an element once it has stood still, and gives up when none appears', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    withLayout();
    document.body.innerHTML = '<main data-guide-module="notes"></main>';
    const main = document.querySelector('main')!;
    const found = waitForTarget({ module: 'notes', target: 'search', workspace: false });
    await vi.advanceTimersByTimeAsync(200);
    main.innerHTML = '<b data-tour="search" data-box="0 0 10 10"></b>';
    const element = main.firstElementChild!;
    await vi.advanceTimersByTimeAsync(80);
    element.setAttribute('data-box', '0 40 10 10'); // still moving
    await vi.advanceTimersByTimeAsync(80);
    let result: Element | null | undefined;
    void found.then((value) => (result = value));
    await vi.advanceTimersByTimeAsync(0);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(200);
    expect(result).toBe(element);

    const missing = waitForTarget({ module: 'notes', target: 'nothing', workspace: false });
    let none: Element | null | undefined;
    void missing.then((value) => (none = value));
    await vi.advanceTimersByTimeAsync(2400);
    expect(none).toBeUndefined();
    await vi.advanceTimersByTimeAsync(200);
    expect(none).toBeNull();
  });
});
