// Keeps keystrokes in the order they were typed when the page gets them out of order with clicks:
// keys that reach the page after a click they were typed before go back into the field that had
// the focus when they were typed (an input, a number field, a select, a text area, a rich-text
// editor), and keys typed after a click that reach the page before it move into the field the
// click put the focus in.
//
// The web engine queues key events and pointer events apart and sends each queue's next event
// only once the page has answered the previous one, so while the page is busy either queue can
// overtake the other. Every event carries the time it was made at, so a key older than the last
// press was typed before it, and a key newer than a press that comes after it was typed after.
//
// A late key is applied as the field's own editing would apply it, with the field's handlers
// seeing it first; it never acts on what the click reached. A late key whose effect cannot be
// repeated (Tab, paste, a line move), or one whose field has changed or gone since the click, is
// dropped together with every later key typed into that field before the click: they would land
// at a place the field no longer has.
//
// A save started by a pointer must also wait for those keys before it reads the form: a submit
// by a pressed submit button, or a click on a pressed control marked with `AFTER_TYPING`, after
// a press that left a field is held until the late keys are in, then let through again, so that
// the form's latest render runs it with every value as it stands. Such a control pressed and
// released in place whose release the page saw elsewhere, because the page moved it meanwhile,
// counts as clicked.
//
// The desktop keeps keys and presses in order itself while the page answers it, and says so
// just before such a press (`KEYS_IN_EVENT` on the window): then every key typed before the
// press is in, and nothing waits.
import { EarlyKeys } from './early-keys';
import { composing, fieldTypist, noEffect, noteSelectKey, type Typist } from './late-key-fields';

/**
 * A text editor the page draws itself (a content-editable rich-text editor): late keys go through
 * its own editing commands, since the engine types into such an element only while it has the
 * focus.
 */
export interface LateKeyTaker {
  /** Takes one key as typing would; false when it is not text editing. */
  take(event: KeyboardEvent): boolean;
  /** Whether the editor takes typing now. */
  editable(): boolean;
  /** A check that the editor still holds what it holds now, its text and its selection. */
  mark?(): () => boolean;
}

const takers = new WeakMap<Element, LateKeyTaker>();

/** Lets the content-editable editor inside `element` take the keys typed into it late. */
export function acceptLateKeys(element: Element, taker: LateKeyTaker): () => void {
  takers.set(element, taker);
  return () => {
    if (takers.get(element) === taker) takers.delete(element);
  };
}

function typistOf(element: Element | null): Typist | null {
  const field = fieldTypist(element);
  if (field) return field;
  if (!(element instanceof HTMLElement) || !element.isContentEditable) return null;
  for (let node: Element | null = element; node; node = node.parentElement) {
    const taker = takers.get(node);
    if (taker) {
      return {
        element,
        dispatches: false,
        usable: () => element.isConnected && taker.editable(),
        take: (event) => {
          if (taker.take(event)) return 'taken';
          return noEffect(event) && !composing(event) ? 'ignored' : 'unreplayable';
        },
        mark: () => taker.mark?.() ?? (() => true),
      };
    }
  }
  return null;
}

// How far apart a late key and the press it lost to may be. Under load the engine was seen to
// deliver keys several seconds after a click that overtook them; a key typed long before the
// press, or arriving long after it, is left where the engine put it.
const LATE_KEY_MS = 15_000;

// How long the page must be idle with no late key before a held save may read its fields, when
// nothing shows for certain that the keys are in. Once the page is idle the engine hands over
// its queued keys at once; while the page is busy, or not running at all on a loaded machine, it
// holds them, so the time by which a check comes late does not count as quiet. Late keys that
// come slowly, as on a loaded machine, make the quiet longer: three times the longest gap seen
// between them, up to a bound. With no late key at all the wait ends after that bound; once late
// keys come, each shows the queue still moves, so the wait may last until keys typed that long
// before could no longer count as late.
const QUIET_MS = 300;
const LONGEST_QUIET_MS = 3_000;
const STEP_MS = 30;
const BUSY_MS = 100;
// The presses kept to tell which of them a late key lost its field to.
const PRESSES_KEPT = 8;
// How far a pointer may move between press and release and still count as released in place.
const IN_PLACE_PX = 4;
// The latest moment keys typed after a press that came before it are moved, when no later input
// comes first to move them.
const EARLY_KEYS_MS = 150;

/** Marks a control whose click acts on what was typed (a save, a close that asks first). */
export const AFTER_TYPING = 'data-after-typing';

/** Sent on the window by the desktop just before a press that comes after every key before it. */
export const KEYS_IN_EVENT = 'talvor-keys-in';
// The press the desktop vouched for follows its word at once, in the same dispatch.
const VOUCHED_MS = 50;

interface Press {
  /** What was pressed. */
  target: EventTarget | null;
  /** The press's own time stamp, in the clock key events are stamped in. */
  stamp: number;
  /** When the press reached the page. */
  at: number;
  x: number;
  y: number;
  /** Where the pointer was let go, once it was. */
  release: { x: number; y: number } | null;
  /** The field that had the focus when the press came, where keys typed before it belong. */
  typist: Typist | null;
  /** Whether that field is as the press (or the last late key put back) left it. */
  unchanged: () => boolean;
  /** A late key could not be put back: the later ones would land in the wrong place. */
  broken: boolean;
  /** A save after the press has already waited for its late keys. */
  settled: boolean;
  /** The desktop vouched that every key typed before the press reached the page before it. */
  inOrder: boolean;
}

// What the watcher saw last, for a save that must not read its fields before late keys are in.
interface Watched {
  target: Window;
  /** The last presses, oldest first. */
  presses: Press[];
  /** When a key typed before the last press last reached the page. */
  lastLateKey: number;
  /** The longest time between two late keys reaching the page since the last press. */
  lateKeyGap: number;
  /**
   * The newest stamp of any key event that reached the page. Each queue is delivered in order,
   * so once it passes the last press every key typed before that press is in.
   */
  lastKeyStamp: number;
  /** Keys pressed and not yet released, by code, with their press's stamp: a release will come. */
  down: Map<string, number>;
  /** A pointer button is down: its release, and the click, are still to come. */
  pressing: boolean;
}
let watched: Watched | null = null;

const lastPress = (state: Watched): Press | null => state.presses.at(-1) ?? null;

/** Whether keys typed before a recent press that left a field may still be on their way. */
function mayBeLate(state: Watched): boolean {
  const now = state.target.performance.now();
  return state.presses.some(
    (press) => press.typist && !press.settled && now - press.at <= LATE_KEY_MS,
  );
}

/** Every key typed before the last press is known to be in. */
function keysAllIn(state: Watched): boolean {
  const press = lastPress(state);
  return !press || press.inOrder || state.lastKeyStamp >= press.stamp;
}

// A key pressed this long before the press and still down is held on purpose (a modifier) or
// its release went elsewhere: it says nothing about keys in flight.
const KEY_HELD_MS = 1_000;

/** A key typed just before the last press is still down: its release has yet to come. */
function keyStillDown(state: Watched): boolean {
  const press = lastPress(state);
  return (
    !!press &&
    [...state.down.values()].some(
      (stamp) => stamp < press.stamp && press.stamp - stamp < KEY_HELD_MS,
    )
  );
}

/** A control whose click acts on what was typed: marked, or a form's submit button. */
function heldControl(target: EventTarget | null): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const control = target.closest(`[${AFTER_TYPING}], button, input`);
  if (!(control instanceof HTMLElement)) return null;
  if (control.hasAttribute(AFTER_TYPING)) return control;
  const submits =
    (control instanceof HTMLButtonElement || control instanceof HTMLInputElement) &&
    control.type === 'submit' &&
    !!control.form;
  return submits ? control : null;
}

const disabled = (control: HTMLElement) =>
  (control instanceof HTMLButtonElement || control instanceof HTMLInputElement) && control.disabled;

/**
 * Watches `target` (the page's window) for keys that arrive out of order with pointer presses and
 * hands them to the field they were typed in, and holds a save started by a press until the keys
 * typed before it are in. Answers the stop function.
 */
export function keepKeystrokeOrder(target: Window = window): () => void {
  const state: Watched = {
    target,
    presses: [],
    lastLateKey: -Infinity,
    lateKeyGap: 0,
    lastKeyStamp: -Infinity,
    down: new Map(),
    pressing: false,
  };
  watched = state;
  const clock = target.performance;
  const document = target.document;
  const early = new EarlyKeys(clock);
  let earlyTimer: number | undefined;
  let vouchedAt = -Infinity;
  const vouched = () => {
    vouchedAt = clock.now();
  };

  /** Moves keys that came before the last press into the field it focused, before any later key. */
  const moveEarlyKeys = (last: boolean) => {
    if (!early.waiting) return;
    if (early.flush(typistOf(document.activeElement), last)) {
      // The field the press left may have given those keys back: it is now as it was then.
      const press = lastPress(state);
      if (press?.typist) press.unchanged = press.typist.mark();
    }
    if (!early.waiting) target.clearTimeout(earlyTimer);
  };

  const pressed = (event: Event) => {
    moveEarlyKeys(true);
    const pointer = event as PointerEvent;
    const typist = typistOf(document.activeElement);
    const inOrder = clock.now() - vouchedAt < VOUCHED_MS;
    vouchedAt = -Infinity;
    // No key typed before this press, or before any earlier one, can come after it.
    if (inOrder) for (const press of state.presses) press.settled = true;
    state.presses.push({
      target: event.target,
      stamp: event.timeStamp,
      at: clock.now(),
      x: pointer.clientX ?? 0,
      y: pointer.clientY ?? 0,
      release: null,
      typist,
      unchanged: typist?.mark() ?? (() => true),
      broken: false,
      settled: inOrder,
      inOrder,
    });
    if (state.presses.length > PRESSES_KEPT) state.presses.shift();
    state.lateKeyGap = 0;
    state.pressing = true;
    early.pressed(event.timeStamp);
    if (early.waiting) {
      target.clearTimeout(earlyTimer);
      earlyTimer = target.setTimeout(() => moveEarlyKeys(true), EARLY_KEYS_MS);
    }
  };

  const released = (event: Event) => {
    state.pressing = false;
    const press = lastPress(state);
    const pointer = event as PointerEvent;
    if (press && !press.release)
      press.release = { x: pointer.clientX ?? 0, y: pointer.clientY ?? 0 };
    moveEarlyKeys(false);
  };

  const lateKeyCame = () => {
    const now = clock.now();
    if (state.lastLateKey > (lastPress(state)?.at ?? Infinity)) {
      state.lateKeyGap = Math.max(state.lateKeyGap, now - state.lastLateKey);
    }
    state.lastLateKey = now;
  };

  /** The first press after a key stamped `stamp`: the one that took the focus from its field. */
  const pressAfter = (stamp: number) => state.presses.find((press) => press.stamp > stamp);

  // While a late key is shown to its field's own handlers.
  let replaying = false;

  /** The late key as its field takes it: its handlers first, then its own editing. */
  const putBack = (typist: Typist, event: KeyboardEvent) => {
    const focused = document.activeElement;
    if (typist.dispatches) {
      const copy = new KeyboardEvent('keydown', {
        key: event.key,
        code: event.code,
        location: event.location,
        repeat: event.repeat,
        ctrlKey: event.ctrlKey,
        shiftKey: event.shiftKey,
        altKey: event.altKey,
        metaKey: event.metaKey,
        bubbles: true,
        cancelable: true,
      });
      replaying = true;
      try {
        typist.element.dispatchEvent(copy);
      } finally {
        replaying = false;
      }
      // The press came after the key: the focus stays where the press put it.
      if (document.activeElement !== focused && focused instanceof HTMLElement) {
        if (focused.isConnected) focused.focus({ preventScroll: true });
      }
      if (copy.defaultPrevented) return 'taken';
    }
    return typist.take(event);
  };

  const keyed = (event: KeyboardEvent) => {
    if (replaying) return;
    moveEarlyKeys(true);
    // A key typed after a held press shows every key typed before it is in: what the press
    // started goes first, then this key, in the order they were made.
    for (const entry of held.filter((waiting) => event.timeStamp > waiting.stamp)) letGo(entry);
    state.lastKeyStamp = Math.max(state.lastKeyStamp, event.timeStamp);
    if (event.type === 'keyup') state.down.delete(event.code);
    else state.down.set(event.code, event.timeStamp);
    const press = pressAfter(event.timeStamp);
    if (!press) {
      if (event.type !== 'keydown') return;
      if (event.target instanceof HTMLSelectElement) noteSelectKey(event.target, event);
      early.note(event, typistOf(document.activeElement));
      return;
    }
    // Any late key, even one that is not typing (Shift before a colon), means more may follow.
    lateKeyCame();
    const typist = press.typist;
    if (event.type !== 'keydown' || !typist) return;
    if (press.stamp - event.timeStamp > LATE_KEY_MS) return;
    if (clock.now() - press.at > LATE_KEY_MS) return;
    const focused = document.activeElement;
    if (focused && (focused === typist.element || typist.element.contains(focused))) return;
    // From here on the key belongs to the field the press left, never to what the press reached.
    event.preventDefault();
    event.stopImmediatePropagation();
    if (press.broken) return;
    if (!typist.usable() || !press.unchanged()) {
      press.broken = true;
      return;
    }
    if (putBack(typist, event) === 'unreplayable') press.broken = true;
    else press.unchanged = typist.mark();
    // After the key's own work: the quiet a save waits for starts once the page is free again.
    state.lastLateKey = clock.now();
  };

  // Held forms and controls, and the one being let through again.
  interface Held {
    element: Element;
    /** The press whose late keys it waits for. */
    stamp: number;
    release: () => void;
  }
  const held: Held[] = [];
  let releasing: Element | null = null;
  const letGo = (entry: Held) => {
    const index = held.indexOf(entry);
    if (index < 0) return;
    held.splice(index, 1);
    if (!entry.element.isConnected) return;
    releasing = entry.element;
    try {
      entry.release();
    } finally {
      releasing = null;
    }
  };
  const hold = (event: Event, element: Element, release: () => void) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    // A second press while the first waits asks for the same thing.
    if (held.some((entry) => entry.element === element)) return;
    const entry = { element, stamp: lastPress(state)?.stamp ?? -Infinity, release };
    held.push(entry);
    void lateKeysSettled().then(() => letGo(entry));
  };

  // Only what a person's press started waits: a submit by Enter or a click by a script goes at
  // once.
  const pressedLast = (element: Element) => {
    const pressed = lastPress(state)?.target;
    return pressed instanceof Node && element.contains(pressed);
  };
  const pressedSubmitOf = (form: HTMLFormElement) => {
    const pressed = lastPress(state)?.target;
    const control = pressed instanceof Element ? pressed.closest('button, input') : null;
    return (
      (control instanceof HTMLButtonElement || control instanceof HTMLInputElement) &&
      control.type === 'submit' &&
      control.form === form
    );
  };

  const submitted = (event: Event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement) || form === releasing || !mayBeLate(state)) return;
    if (!pressedSubmitOf(form)) return;
    const submitter = (event as SubmitEvent).submitter;
    hold(event, form, () => {
      const own =
        (submitter instanceof HTMLButtonElement || submitter instanceof HTMLInputElement) &&
        submitter.isConnected &&
        submitter.form === form;
      form.requestSubmit(own ? submitter : undefined);
    });
  };

  /**
   * The held control a person pressed and let go of in place, when the page moved it from under
   * the pointer in between (a message shown beside a field it left): the click then reaches an
   * element around it.
   */
  const movedFromUnder = (event: Event): HTMLElement | null => {
    const press = lastPress(state);
    if (!press?.release || !(event.target instanceof Element)) return null;
    const moved = Math.hypot(press.release.x - press.x, press.release.y - press.y);
    if (moved > IN_PLACE_PX) return null;
    const control = heldControl(press.target);
    if (!control || control === releasing || !control.isConnected || disabled(control)) return null;
    return event.target !== control && event.target.contains(control) ? control : null;
  };

  const clicked = (event: Event) => {
    const control =
      event.target instanceof Element ? event.target.closest(`[${AFTER_TYPING}]`) : null;
    if (!(control instanceof HTMLElement)) {
      const pressedControl = movedFromUnder(event);
      if (pressedControl) hold(event, pressedControl, () => pressedControl.click());
      return;
    }
    if (control === releasing || !pressedLast(control)) return;
    if (!mayBeLate(state)) return;
    hold(event, control, () => control.click());
  };

  target.addEventListener(KEYS_IN_EVENT, vouched);
  target.addEventListener('pointerdown', pressed, true);
  target.addEventListener('pointerup', released, true);
  target.addEventListener('pointercancel', released, true);
  target.addEventListener('keydown', keyed, true);
  target.addEventListener('keyup', keyed, true);
  target.addEventListener('submit', submitted, true);
  target.addEventListener('click', clicked, true);
  return () => {
    target.removeEventListener(KEYS_IN_EVENT, vouched);
    target.removeEventListener('pointerdown', pressed, true);
    target.removeEventListener('pointerup', released, true);
    target.removeEventListener('pointercancel', released, true);
    target.removeEventListener('keydown', keyed, true);
    target.removeEventListener('keyup', keyed, true);
    target.removeEventListener('submit', submitted, true);
    target.removeEventListener('click', clicked, true);
    target.clearTimeout(earlyTimer);
    if (watched === state) watched = null;
  };
}

/** Resolves once the late keys are in, as `lateKeysSettled` says; `mark` settles the presses. */
function settle(state: Watched, mark: boolean): Promise<void> {
  const clock = state.target.performance;
  const started = clock.now();
  const pressedAt = lastPress(state)?.at ?? started;
  // With no late key at all the wait is short; while they come it lasts as long as they count.
  const until = () =>
    state.lastLateKey > pressedAt ? pressedAt + LATE_KEY_MS : started + LONGEST_QUIET_MS;
  let quietFrom = started;
  let due = started;
  return new Promise((resolve) => {
    const check = () => {
      const now = clock.now();
      if (now - due > BUSY_MS) quietFrom = Math.min(now, quietFrom + (now - due));
      quietFrom = Math.max(quietFrom, state.lastLateKey);
      if (keyStillDown(state)) quietFrom = now;
      const quiet = Math.min(LONGEST_QUIET_MS, Math.max(QUIET_MS, 3 * state.lateKeyGap));
      if (keysAllIn(state) || now - quietFrom >= quiet || now >= until()) {
        if (mark) for (const press of state.presses) press.settled = true;
        resolve();
        return;
      }
      due = now + STEP_MS;
      state.target.setTimeout(check, STEP_MS);
    };
    check();
  });
}

/**
 * Resolves once keys typed before the last pointer presses have reached their fields: at once
 * when no recent press left a field, else once a key typed after the press has come, or when no
 * key typed before it is still down and the page has been idle with no late key for a moment.
 * Submits and marked controls wait for it by themselves; another save started by a pointer
 * awaits it before reading what was typed.
 */
export function lateKeysSettled(): Promise<void> {
  const state = watched;
  if (!state || !mayBeLate(state)) return Promise.resolve();
  return settle(state, true);
}

/**
 * Runs `tidy` (a field's own rewrite or message when it is left) once the keys typed into fields
 * before the last press are in and the pointer is up again, or at once when nothing waits: so
 * that a half-typed value is not tidied or called wrong, and nothing moves under a click.
 */
export function afterLateKeys(tidy: () => void): void {
  const state = watched;
  if (!state || (!mayBeLate(state) && !state.pressing)) {
    tidy();
    return;
  }
  const clock = state.target.performance;
  const started = clock.now();
  void settle(state, false).then(() => {
    const released = () => {
      if (!state.pressing || clock.now() - started > LONGEST_QUIET_MS) tidy();
      else state.target.setTimeout(released, STEP_MS);
    };
    released();
  });
}
