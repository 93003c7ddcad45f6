// @vitest-environment happy-dom
// The guided tour: the invitation once per account, starting and refusing to start, walking the
// steps on the overlay, and the keys it keeps from the page.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Config, DriveStep } from 'driver.js';
import type { ProductTourState } from '../../model/preferences';
import { ProductTour, type ProductTourProps } from './product-tour';

interface FakeDriver {
  config: Config;
  readonly steps: DriveStep[];
  drives: number[];
  destroyed: boolean;
}

const overlay = vi.hoisted(() => {
  const created: FakeDriver[] = [];
  const driver = (config: Config) => {
    const fake: FakeDriver = {
      config,
      get steps() {
        return fake.config.steps ?? [];
      },
      drives: [],
      destroyed: false,
    };
    created.push(fake);
    return {
      getConfig: () => fake.config,
      setConfig: (next: Config) => (fake.config = next),
      drive: (index: number) => fake.drives.push(index),
      destroy: () => (fake.destroyed = true),
    };
  };
  return { created, driver };
});
vi.mock('../tour-driver', () => ({ loadTourDriver: async () => ({ driver: overlay.driver }) }));

function storage(record: unknown = null) {
  return {
    read: vi.fn<() => Promise<ProductTourState | null>>(async () => record as ProductTourState),
    write: vi.fn<(value: ProductTourState) => Promise<unknown>>(async () => undefined),
  };
}

function renderTour(props: Partial<ProductTourProps> & { storage: ProductTourProps['storage'] }) {
  const base: ProductTourProps = {
    request: { serial: 0, guide: 'overview' },
    dark: false,
    navigate: async () => true,
    ...props,
  };
  const view = render(<ProductTour {...base} />);
  return {
    ...view,
    request: (serial: number, guide: string) =>
      view.rerender(<ProductTour {...base} request={{ serial, guide }} />),
  };
}

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const last = () => overlay.created[overlay.created.length - 1];
const writes = (slot: ReturnType<typeof storage>) =>
  slot.write.mock.calls.map(([value]) => value.status);

// happy-dom lays nothing out: elements marked with data-box get a size.
function layOut(html: string) {
  document.body.insertAdjacentHTML('afterbegin', html);
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return this.hasAttribute('data-box') ? new DOMRect(10, 10, 200, 40) : new DOMRect();
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  overlay.created.length = 0;
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('the invitation', () => {
  it('shows once for an undecided account; Later stores the dismissal', async () => {
    const slot = storage();
    const { unmount } = renderTour({ storage: slot });
    await settle();
    const invitation = screen.getByRole('complementary', {
      name: 'Get to know Talvor in 1 minute',
    });
    expect(invitation.className).toBe('product-tour-invitation');
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    await settle();
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(slot.write.mock.calls[0][0]).toMatchObject({ version: 1, status: 'dismissed' });
    unmount();

    renderTour({ storage: storage(slot.write.mock.calls[0][0]) });
    await settle();
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(document.querySelector('output')).toBeNull();
  });

  it.each([
    ['an unreadable record', () => Promise.reject(new Error('locked'))],
    ['an invalid record', async () => ({ version: 2, status: 'completed' }) as never],
  ])('says the preference could not be loaded for %s', async (_, read) => {
    renderTour({ storage: { read, write: vi.fn() } });
    await settle();
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(screen.getByRole('status').textContent).toContain(
      "Your guide preference couldn't be loaded.",
    );
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('offers Retry when storing the decision fails, and writes again', async () => {
    const slot = storage();
    slot.write.mockRejectedValueOnce(new Error('disk full'));
    renderTour({ storage: slot });
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    await settle();
    expect(screen.getByRole('status').textContent).toContain("couldn't be saved");
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await settle();
    expect(writes(slot)).toEqual(['dismissed', 'dismissed']);
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
  });

  it('lets a decision made meanwhile win over a read still in flight', async () => {
    let answer: (value: null) => void = () => {};
    const slot = storage();
    slot.read.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const tour = renderTour({ storage: slot });
    layOut('<div class="talvor-shell"></div>');
    tour.request(1, 'overview');
    await settle(3000);
    act(() => last().config.onCloseClick?.(undefined, {}, {} as never));
    answer(null);
    await settle();
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(writes(slot)).toEqual(['dismissed']);
  });
});

describe('starting', () => {
  it('refuses while the assistant input holds a draft, or a dialog is open', async () => {
    const slot = storage();
    const tour = renderTour({ storage: slot });
    await settle();
    document.body.insertAdjacentHTML('beforeend', '<textarea class="ai-bar-input"></textarea>');
    const input = document.querySelector('textarea')!;
    input.value = '  remind me  ';
    fireEvent.click(screen.getByRole('button', { name: 'Start guide' }));
    await settle();
    expect(screen.getByRole('status').textContent).toBe(
      'Save or finish your draft, then close any open form or Assistant before starting the guide.Close',
    );
    input.value = '';
    document.body.insertAdjacentHTML('beforeend', '<dialog open></dialog>');
    tour.request(1, 'tasks');
    await settle();
    expect(overlay.created).toHaveLength(0);
    expect(screen.getByRole('status')).toBeTruthy();
    expect(slot.write).not.toHaveBeenCalled();
  });

  it('ends with closeForm when the shell refuses to show the step module', async () => {
    const navigate = vi.fn(async () => false);
    const tour = renderTour({ storage: storage({}), navigate });
    await settle();
    tour.request(1, 'notes');
    await settle(100);
    expect(navigate).toHaveBeenCalledWith('notes');
    expect(last().destroyed).toBe(true);
    expect(screen.getByRole('status').textContent).toContain('Save or finish your draft');
  });

  it('reports a guide without steps as a failed start', async () => {
    const tour = renderTour({ storage: storage({}) });
    await settle();
    tour.request(1, 'lists');
    await settle();
    expect(screen.getByRole('status').textContent).toContain("The guide couldn't start.");
  });

  it('does not start on the first request of a shell', async () => {
    renderTour({ storage: storage(), request: { serial: 4, guide: 'overview' } });
    await settle(3000);
    expect(overlay.created).toHaveLength(0);
  });
});

describe('the overview tour', () => {
  const shell = `<div class="talvor-shell">
    <nav data-tour="feature-navigation" data-box></nav>
    <main id="content" data-guide-module="dashboard" data-box></main>
    <div hidden><button data-tour="notifications" data-box></button></div>
    <details data-tour="account" data-box></details></div>`;

  it('walks its steps with Next to Done, pointing at each shown target', async () => {
    const slot = storage();
    const navigate = vi.fn(async () => true);
    const finished = vi.fn();
    const tour = renderTour({ storage: slot, navigate, onFinish: finished, dark: true });
    layOut(shell);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Start guide' }));
    await settle(200);
    const driver = last();
    expect(driver.config).toMatchObject({
      duration: 160,
      stagePadding: 5,
      overlayColor: '#0f172a',
      overlayOpacity: 0.38,
      overlayClickBehavior: 'none',
      progressText: '{{current}}/{{total}}',
      nextBtnText: 'Next',
      prevBtnText: 'Back',
      doneBtnText: 'Done',
      closeBtnLabel: 'Skip',
      popoverClass: 'talvor-tour talvor-tour-dark',
    });
    expect(driver.drives).toEqual([0]);
    expect(driver.steps).toHaveLength(5);
    expect(driver.steps[0].element).toBe(document.querySelector('nav'));
    expect(driver.steps[1].element).toBeUndefined();
    expect(driver.steps[0].popover?.title).toBe('Your features');

    const next = () => act(() => driver.config.onNextClick?.(undefined, {}, {} as never));
    next();
    await settle(200);
    expect(driver.steps[1].element).toBe(document.getElementById('content'));
    // The notifications button is hidden: the step shows unattached once the search gives up.
    next();
    await settle(1000);
    expect(driver.drives).toEqual([0, 1]);
    await settle(2000);
    expect(driver.drives).toEqual([0, 1, 2]);
    expect(driver.steps.every((step) => step.element === undefined)).toBe(true);
    act(() => driver.config.onPrevClick?.(undefined, {}, {} as never));
    await settle(200);
    expect(driver.drives).toEqual([0, 1, 2, 1]);
    next();
    await settle(3000);
    next();
    await settle(200);
    expect(driver.steps[3].element).toBe(document.querySelector('details'));
    next();
    await settle(3000);
    expect(writes(slot)).toEqual([]);
    next();
    await settle();
    expect(writes(slot)).toEqual(['completed']);
    expect(driver.destroyed).toBe(true);
    expect(finished).toHaveBeenCalledOnce();
    // The overview stays on the shown module.
    expect(navigate).not.toHaveBeenCalled();

    // A later request starts it again, though the invitation is gone.
    tour.request(1, 'overview');
    await settle(200);
    expect(overlay.created).toHaveLength(2);
  });

  it('keeps shortcuts from the page and leaves on Escape', async () => {
    const slot = storage({});
    const tour = renderTour({ storage: slot });
    layOut(shell);
    await settle();
    tour.request(1, 'overview');
    await settle(200);
    const page = vi.fn();
    window.addEventListener('keydown', page);
    for (const init of [{ key: '2', ctrlKey: true }, { key: 'F5' }, { key: 'x', altKey: true }]) {
      const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    }
    fireEvent.keyDown(document.body, { key: 'ArrowRight' });
    expect(page).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await settle();
    expect(writes(slot)).toEqual(['dismissed']);
    expect(last().destroyed).toBe(true);
    // Once the tour is gone the page has its keys back.
    fireEvent.keyDown(document.body, { key: '2', ctrlKey: true });
    expect(page).toHaveBeenCalledTimes(2);
    window.removeEventListener('keydown', page);
  });
});
