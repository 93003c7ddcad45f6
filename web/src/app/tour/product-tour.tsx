// The guided tour of the open account: the one-time invitation, the overlay that walks through a
// guide's steps on the real screens, and the account's remembered decision about it.
import { Compass } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Config, Driver, DriveStep } from 'driver.js';
import { ProductTourState } from '../../model/preferences';
import type { ControlSlot } from '../../store/workspace-contract';
import { useLanguage } from '../../i18n/language';
import { tourCopy, tourSteps, type TourCopy, type TourStep } from '../../screens/guide/tour-steps';
import { loadTourDriver } from '../tour-driver';
import {
  createCompositeHighlight,
  hasComposite,
  waitForTarget,
  type CompositeHighlight,
} from './tour-target';
import './product-tour.css';

export interface TourRequest {
  serial: number;
  guide: string;
}

export interface ProductTourProps {
  storage: ControlSlot<ProductTourState> | null;
  request: TourRequest;
  dark: boolean;
  /** Shows a module; false when the shell refused (an editor kept unsaved changes). */
  navigate: (module: string) => Promise<boolean>;
  onFinish?: () => void;
}

type Status = ProductTourState['status'];
type MessageKey = 'closeForm' | 'readError' | 'writeError' | 'startError';

/** Why a start must wait: an open dialog, the assistant's panel, or a draft in its input. */
export function startBlocked(doc: Document = document): boolean {
  if (doc.querySelector('dialog[open]')) return true;
  if (doc.querySelector('.ai-slideover-panel[data-panel-open="true"]')) return true;
  return [...doc.querySelectorAll<HTMLTextAreaElement>('textarea.ai-bar-input')].some(
    (input) => input.value.trim() !== '',
  );
}

function reducedMotion(): boolean {
  return window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
}

function cornerRadius(element: Element): number {
  const radius = parseFloat(getComputedStyle(element).borderTopLeftRadius);
  return Math.min(Number.isFinite(radius) && radius > 0 ? radius : 8, 24);
}

export function ProductTour({ storage, request, dark, navigate, onFinish }: ProductTourProps) {
  const { locale } = useLanguage();
  const copy = tourCopy(locale);
  const [invitation, setInvitation] = useState(false);
  const [message, setMessage] = useState<MessageKey | null>(null);
  const [failedWrite, setFailedWrite] = useState<ProductTourState | null>(null);
  const [starting, setStarting] = useState(false);
  const startingRef = useRef(false);
  // A new storage (another account's) starts from nothing shown.
  const [storageFor, setStorageFor] = useState(storage);
  if (storageFor !== storage) {
    setStorageFor(storage);
    setInvitation(false);
    setMessage(null);
    setFailedWrite(null);
    setStarting(false);
  }

  // Everything the overlay's callbacks need, read at the moment they run.
  const live = useRef({ locale, dark, navigate, onFinish, storage });
  useEffect(() => {
    live.current = { locale, dark, navigate, onFinish, storage };
  });
  const tour = useRef({
    generation: 0,
    driver: null as Driver | null,
    steps: [] as TourStep[],
    index: -1,
    showing: false,
    busy: false,
    composite: null as CompositeHighlight | null,
    abort: null as AbortController | null,
    focus: null as Element | null,
    decided: false,
    writes: Promise.resolve() as Promise<unknown>,
    writeSerial: 0,
    resizeTimer: 0,
    mounted: true,
  });

  // ---- the stored decision ---------------------------------------------------------------------
  const write = useCallback((record: ProductTourState) => {
    const state = tour.current;
    const slot = live.current.storage;
    if (!slot) return;
    const serial = ++state.writeSerial;
    const generation = state.generation;
    state.writes = state.writes
      .catch(() => undefined)
      .then(() => slot.write(ProductTourState.parse(record)))
      .then(
        () => {
          if (generation === state.generation && serial === state.writeSerial) setFailedWrite(null);
        },
        () => {
          if (generation !== state.generation || serial !== state.writeSerial) return;
          setFailedWrite(record);
          setMessage('writeError');
        },
      );
  }, []);

  const store = useCallback(
    (status: Status) => {
      const state = tour.current;
      state.decided = true;
      setInvitation(false);
      setMessage(null);
      setFailedWrite(null);
      const record: ProductTourState = { version: 1, status, updatedAt: new Date().toISOString() };
      write(record);
    },
    [write],
  );

  const retry = () => {
    if (!failedWrite) return;
    setMessage(null);
    write(failedWrite);
  };

  // ---- finishing -------------------------------------------------------------------------------
  const removeComposite = () => {
    tour.current.composite?.remove();
    tour.current.composite = null;
  };

  const finish = useCallback(
    (status: Status | null, error?: MessageKey) => {
      const state = tour.current;
      state.generation++;
      state.abort?.abort();
      state.abort = null;
      state.busy = false;
      if (status) store(status);
      removeComposite();
      const driver = state.driver;
      state.driver = null;
      state.showing = false;
      state.index = -1;
      driver?.destroy();
      setStarting(false);
      if (error) setMessage(error);
      const previous = state.focus;
      state.focus = null;
      const back =
        previous instanceof HTMLElement && previous.isConnected
          ? previous
          : document.getElementById('content');
      back?.focus({ preventScroll: true });
      live.current.onFinish?.();
    },
    [store],
  );

  // ---- showing a step --------------------------------------------------------------------------
  const showStep = useCallback(
    async (index: number, previousModule: string | null) => {
      const state = tour.current;
      const driver = state.driver;
      const step = state.steps[index];
      if (!driver || !step || state.busy) return;
      state.busy = true;
      const generation = state.generation;
      state.abort?.abort();
      const abort = new AbortController();
      state.abort = abort;
      try {
        removeComposite();
        const workspace = step.scope === 'workspace';
        if (!workspace && !(await live.current.navigate(step.module))) {
          if (generation === state.generation) finish(null, 'closeForm');
          return;
        }
        if (generation !== state.generation) return;
        const animate = previousModule === step.module && !reducedMotion();
        const found = await waitForTarget(
          { module: step.module, target: step.target, workspace },
          { signal: abort.signal },
        );
        if (generation !== state.generation) return;
        let element: Element | undefined;
        let radius = 8;
        if (found) {
          found.scrollIntoView({ block: 'nearest', inline: 'nearest' });
          element = found;
          if (hasComposite(step.target)) {
            const composite = createCompositeHighlight(found, step.target);
            state.composite = composite;
            element = composite?.element;
          }
          if (element) radius = cornerRadius(element);
        }
        // The steps go in through the configuration: replacing them resets the overlay's state
        // and would leave the shown popover and stage behind.
        driver.setConfig({
          ...driver.getConfig(),
          animate,
          stageRadius: radius,
          steps: state.steps.map((each, at): DriveStep => ({
            ...(at === index && element ? { element } : {}),
            popover: { title: each.title, description: each.description },
          })),
        });
        driver.drive(index);
        state.index = index;
        state.showing = true;
      } catch {
        if (generation === state.generation) finish(null, 'startError');
      } finally {
        if (generation === state.generation) state.busy = false;
      }
    },
    [finish],
  );

  const move = useCallback(
    (delta: number) => {
      const state = tour.current;
      if (!state.showing || state.busy) return;
      const next = state.index + delta;
      if (next < 0) return;
      if (next >= state.steps.length) {
        finish('completed');
        return;
      }
      void showStep(next, state.steps[state.index]?.module ?? null);
    },
    [finish, showStep],
  );

  // ---- starting --------------------------------------------------------------------------------
  const startTour = useCallback(
    async (guide: string) => {
      const state = tour.current;
      if (state.driver || state.showing || startingRef.current) return;
      if (startBlocked()) {
        setMessage('closeForm');
        return;
      }
      state.focus = document.activeElement;
      startingRef.current = true;
      setStarting(true);
      setInvitation(false);
      setMessage(null);
      const generation = ++state.generation;
      try {
        const { driver } = await loadTourDriver();
        if (!state.mounted || generation !== state.generation) return;
        const { locale: language, dark: darkNow } = live.current;
        const steps = tourSteps(guide, language);
        const text = tourCopy(language);
        if (steps.length === 0) throw new Error('no steps');
        state.steps = steps;
        state.driver = driver(
          overlayConfig(text, darkNow, {
            next: () => move(1),
            back: () => move(-1),
            skip: () => finish('dismissed'),
          }),
        );
        await showStep(0, null);
      } catch {
        if (state.mounted && generation === state.generation) finish(null, 'startError');
      }
    },
    [finish, move, showStep],
  );
  useEffect(() => {
    if (!starting) startingRef.current = false;
  }, [starting]);

  // ---- mount: read the decision ----------------------------------------------------------------
  useEffect(() => {
    const state = tour.current;
    state.mounted = true;
    state.decided = false;
    state.writeSerial++;
    startingRef.current = false;
    let current = true;
    if (storage) {
      storage.read().then(
        (value) => {
          if (!current || state.decided) return;
          if (value === null || value === undefined) setInvitation(true);
          else if (!ProductTourState.safeParse(value).success) setMessage('readError');
        },
        () => {
          if (current && !state.decided) setMessage('readError');
        },
      );
    }
    return () => {
      current = false;
    };
  }, [storage]);

  // Keys under the overlay: Escape leaves, and no shortcut acts on the page behind it.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = tour.current;
      if (!state.showing && !startingRef.current) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopImmediatePropagation();
        if (event.type === 'keydown') finish('dismissed');
        return;
      }
      if (event.ctrlKey || event.metaKey || event.altKey || /^F\d+$/.test(event.key)) {
        event.preventDefault();
        event.stopImmediatePropagation();
      }
    };
    const onResize = () => {
      const state = tour.current;
      window.clearTimeout(state.resizeTimer);
      state.resizeTimer = window.setTimeout(() => {
        if (state.showing && !state.busy) {
          const module = state.steps[state.index]?.module ?? null;
          void showStep(state.index, module);
        }
      }, 100);
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('keyup', onKey, true);
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('keyup', onKey, true);
      window.removeEventListener('resize', onResize);
    };
  }, [finish, showStep]);

  // Unmount: the overlay goes and every pending result is ignored.
  useEffect(() => {
    const state = tour.current;
    return () => {
      state.mounted = false;
      state.generation++;
      state.writeSerial++;
      state.abort?.abort();
      window.clearTimeout(state.resizeTimer);
      state.composite?.remove();
      state.composite = null;
      state.driver?.destroy();
      state.driver = null;
      state.showing = false;
    };
  }, []);

  // A new request serial starts its guide; the first request of a shell is not a start.
  const seenSerial = useRef(request.serial);
  useEffect(() => {
    if (request.serial === seenSerial.current) return;
    seenSerial.current = request.serial;
    void startTour(request.guide);
  }, [request, startTour]);

  // The popover follows the theme while it shows.
  useEffect(() => {
    const driver = tour.current.driver;
    if (!driver) return;
    driver.setConfig({ ...driver.getConfig(), popoverClass: popoverClass(dark) });
  }, [dark]);

  const messageText = message ? copy[message] : '';
  return (
    <>
      {invitation ? (
        <aside className="product-tour-invitation" aria-label={copy.invitation}>
          <Compass className="product-tour-invitation-icon" aria-hidden="true" size={20} />
          <div className="product-tour-invitation-text">
            <strong>{copy.invitation}</strong>
            <span>{copy.subtitle}</span>
          </div>
          <div className="product-tour-invitation-actions">
            <button type="button" className="secondary-button" onClick={() => store('dismissed')}>
              {copy.later}
            </button>
            <button
              type="button"
              className="primary-button"
              disabled={starting}
              onClick={() => void startTour('overview')}
            >
              {copy.start}
            </button>
          </div>
        </aside>
      ) : null}
      {message ? (
        <output className="product-tour-message">
          <span>{messageText}</span>
          {failedWrite ? (
            <button type="button" className="secondary-button" onClick={retry}>
              {copy.retry}
            </button>
          ) : null}
          <button type="button" className="secondary-button" onClick={() => setMessage(null)}>
            {copy.close}
          </button>
        </output>
      ) : null}
    </>
  );
}

function popoverClass(dark: boolean) {
  return dark ? 'talvor-tour talvor-tour-dark' : 'talvor-tour';
}

function overlayConfig(
  text: TourCopy,
  dark: boolean,
  actions: { next: () => void; back: () => void; skip: () => void },
): Config {
  return {
    animate: !reducedMotion(),
    duration: 160,
    smoothScroll: false,
    stagePadding: 5,
    stageRadius: 8,
    overlayColor: '#0f172a',
    overlayOpacity: 0.38,
    overlayClickBehavior: 'none',
    disableActiveInteraction: true,
    allowKeyboardControl: true,
    showProgress: true,
    progressText: '{{current}}/{{total}}',
    nextBtnText: text.next,
    prevBtnText: text.back,
    doneBtnText: text.done,
    closeBtnLabel: text.skip,
    popoverClass: popoverClass(dark),
    onNextClick: actions.next,
    onPrevClick: actions.back,
    onCloseClick: actions.skip,
    onDoneClick: actions.next,
    // Escape and other ways out of the overlay count as skipping it.
    onDestroyStarted: actions.skip,
    onPopoverRender: (popover, { config, index }) => {
      const step = index === undefined ? undefined : config.steps?.[index];
      popover.wrapper.setAttribute('aria-label', step?.popover?.title ?? '');
      popover.closeButton.textContent = text.skip;
      if (index === 0) popover.previousButton.style.display = 'none';
      // Right after this hook the overlay focuses the popover's first control, which is the
      // close control ("Skip"): Return would end the whole tour. Each step starts on Next
      // ("Done" on the last) instead, once the overlay is done.
      queueMicrotask(() => {
        if (popover.nextButton.isConnected) popover.nextButton.focus({ preventScroll: true });
      });
      // The popover lives outside the shell, whose root carries the account's accent colour.
      const shell = document.querySelector('.talvor-shell');
      if (shell) {
        const style = getComputedStyle(shell);
        for (const name of TOUR_ACCENT_VARIABLES) {
          popover.wrapper.style.setProperty(name, style.getPropertyValue(name));
        }
      }
    },
  };
}

const TOUR_ACCENT_VARIABLES = ['--primary', '--primary-hover', '--on-primary', '--focus'];
